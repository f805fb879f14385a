// Writes the Excel export off the page's thread. The page sends the rows of
// each sheet in slices ({kind: 'rows', sheet: 'events' | 'assets', rows}) and
// then {kind: 'finish'}; the worker answers {kind: 'done', blob} with the
// .xlsx file as a Blob (made here, so the page never copies the bytes) or
// {kind: 'failed', message}. It says {kind: 'ready'} once loaded, so the page
// knows it runs.
import * as XLSX from 'xlsx'
import { XLSX_MEDIA_TYPE, writeWorkbook } from '../lib/exports.js'

const rows = { events: [], assets: [] }

self.onmessage = ({ data }) => {
  if (data?.kind === 'rows') {
    const target = rows[data.sheet]
    for (const row of data.rows) target.push(row)
    return
  }
  if (data?.kind === 'finish') {
    try {
      const bytes = writeWorkbook(XLSX, rows.events, rows.assets)
      rows.events = []
      rows.assets = []
      self.postMessage({ kind: 'done', blob: new Blob([bytes], { type: XLSX_MEDIA_TYPE }) })
    } catch (err) {
      self.postMessage({ kind: 'failed', message: err?.message ?? '' })
    }
  }
}

self.postMessage({ kind: 'ready' })
