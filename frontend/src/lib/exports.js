// The two exports of the settings page, built from the store's lists.
//
// JSON: one object {events, assets, persons, exportTime}, written exactly as
// JSON.stringify(object, null, 2) would write it, but in slices of a few
// milliseconds with the page given back in between, so 200,000 records never
// hold the page still. Each piece goes to a writer as soon as it is made.
//
// Excel: sheets "事件" then "资产", the header row from the column names, one
// row per record, every cell a text cell (a missing text as ""). The rows are
// projected here; the workbook itself is written by `writeWorkbook`, which the
// export worker runs off the page's thread.

import { failedLists, listLabels } from './listStatus.js'

export const JSON_MEDIA_TYPE = 'application/json'
export const XLSX_MEDIA_TYPE = 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet'

export const EVENT_SHEET = '事件'
export const ASSET_SHEET = '资产'

// Column name and the record field it reads, in sheet order.
export const EVENT_COLUMNS = [
  ['标题', 'title'],
  ['类型', 'event_type'],
  ['状态', 'status'],
  ['时间', 'event_time'],
  ['描述', 'description'],
  ['创建时间', 'created_at'],
]
export const ASSET_COLUMNS = [
  ['名称', 'name'],
  ['类型', 'asset_type'],
  ['到期时间', 'valid_until'],
  ['状态', 'status'],
  ['备注', 'notes'],
  ['创建时间', 'created_at'],
]

// The store's lists each export writes.
export const JSON_EXPORT_LISTS = ['events', 'assets', 'persons']
export const EXCEL_EXPORT_LISTS = ['events', 'assets']

// Whether an export of the lists `names` can run, from each list's load state:
// 'waiting' while one of them is still loading; 'refused' with the message to
// show when one could not be loaded (the export then writes nothing: a file
// without that list would pass for a whole one); else 'ready'.
export function exportReadiness(names, status) {
  const failed = failedLists(names, status)
  if (failed.length > 0) {
    return { state: 'refused', message: `导出失败：${listLabels(failed)}未能加载，没有保存文件。请重新打开应用后再试。` }
  }
  if (names.some((name) => status[name] !== 'loaded')) return { state: 'waiting', message: null }
  return { state: 'ready', message: null }
}

export function jsonExportFileName(ms) {
  return `orvane-backup-${ms}.json`
}

export function excelExportFileName(ms) {
  return `Orvane-导出-${ms}.xlsx`
}

// How long one slice of work may hold the page before it gives way.
const SLICE_MS = 12

// Resolves on the next turn of the page's task queue (not clamped like nested
// timers), so input and painting run between two slices.
export function yieldToPage() {
  if (typeof MessageChannel === 'undefined') return new Promise((resolve) => setTimeout(resolve, 0))
  return new Promise((resolve) => {
    const channel = new MessageChannel()
    channel.port1.onmessage = () => {
      channel.port1.close()
      resolve()
    }
    channel.port2.postMessage(null)
  })
}

function now() {
  return typeof performance !== 'undefined' ? performance.now() : Date.now()
}

// Runs `step(from)` over [0, length) in slices; `step` handles records from
// `from` on and returns the index it stopped at. Gives the page a turn after
// each slice of about SLICE_MS.
async function inSlices(length, step, pause, sliceMs = SLICE_MS) {
  let from = 0
  while (from < length) {
    const started = now()
    do {
      from = step(from)
    } while (from < length && now() - started < sliceMs)
    if (from < length) await pause()
  }
}

// Records per JSON.stringify call: large enough to keep the per-call cost
// small, small enough to finish well inside one slice.
const JSON_BATCH = 500

// Writes the JSON text of one list as the value of `key` inside the top-level
// object (indented as JSON.stringify(..., null, 2) indents it there).
async function writeJsonList(key, list, write, pause, sliceMs) {
  if (list.length === 0) {
    write(`  ${JSON.stringify(key)}: []`)
    return
  }
  write(`  ${JSON.stringify(key)}: [\n`)
  // {"k":[...]} written with two-space indent puts every record at the depth it
  // has in the export; the wrapper's first and last lines are cut away.
  const head = `{\n  "k": [\n`.length
  const tail = `\n  ]\n}`.length
  await inSlices(
    list.length,
    (from) => {
      const to = Math.min(list.length, from + JSON_BATCH)
      const text = JSON.stringify({ k: list.slice(from, to) }, null, 2)
      write((from > 0 ? ',\n' : '') + text.slice(head, text.length - tail))
      return to
    },
    pause,
    sliceMs
  )
  write('\n  ]')
}

// Writes the JSON export through `write(text)`, piece by piece in order; the
// pieces concatenated equal JSON.stringify({events, assets, persons,
// exportTime}, null, 2). The records are written in slices with the page given
// a turn in between.
export async function writeJsonExport(
  { events, assets, persons },
  exportTime,
  write,
  { pause = yieldToPage, sliceMs = SLICE_MS } = {}
) {
  write('{\n')
  await writeJsonList('events', events, write, pause, sliceMs)
  write(',\n')
  await writeJsonList('assets', assets, write, pause, sliceMs)
  write(',\n')
  await writeJsonList('persons', persons, write, pause, sliceMs)
  write(`,\n  "exportTime": ${JSON.stringify(exportTime)}\n}`)
}

// The same pieces as a list of texts.
export async function buildJsonExportParts(lists, exportTime, options) {
  const parts = []
  await writeJsonExport(lists, exportTime, (text) => parts.push(text), options)
  return parts
}

function cellText(value) {
  if (value === null || value === undefined) return ''
  return typeof value === 'string' ? value : String(value)
}

// Rows of one sheet as arrays of texts, in column order (no header row).
export function sheetRows(records, columns, from = 0, to = records.length) {
  const rows = new Array(to - from)
  for (let i = from; i < to; i++) {
    const record = records[i]
    const row = new Array(columns.length)
    for (let c = 0; c < columns.length; c++) row[c] = cellText(record?.[columns[c][1]])
    rows[i - from] = row
  }
  return rows
}

// Rows of one sheet handed over in slices (`deliver(rows)` once per slice), so
// the projection never holds the page for long.
export async function sheetRowsInSlices(
  records,
  columns,
  deliver,
  { pause = yieldToPage, batch = 2000, sliceMs = SLICE_MS } = {}
) {
  await inSlices(
    records.length,
    (from) => {
      const to = Math.min(records.length, from + batch)
      deliver(sheetRows(records, columns, from, to))
      return to
    },
    pause,
    sliceMs
  )
}

// A sheet of text cells: the header row, then `rows`. An empty list gives an
// empty sheet, without even the header row.
export function textSheet(XLSX, columns, rows) {
  if (rows.length === 0) return XLSX.utils.aoa_to_sheet([])
  const header = columns.map(([name]) => name)
  return XLSX.utils.aoa_to_sheet([header, ...rows])
}

// The finished workbook's bytes (an ArrayBuffer of the .xlsx file).
export function writeWorkbook(XLSX, eventRows, assetRows) {
  const book = XLSX.utils.book_new()
  XLSX.utils.book_append_sheet(book, textSheet(XLSX, EVENT_COLUMNS, eventRows), EVENT_SHEET)
  XLSX.utils.book_append_sheet(book, textSheet(XLSX, ASSET_COLUMNS, assetRows), ASSET_SHEET)
  return XLSX.write(book, { type: 'array', bookType: 'xlsx' })
}
