import { describe, expect, it, vi } from 'vitest'
import * as XLSX from 'xlsx'
import { buildExcelExport } from '../../frontend/src/lib/excelExport.js'
import { XLSX_MEDIA_TYPE, writeWorkbook } from '../../frontend/src/lib/exports.js'

const events = Array.from({ length: 2500 }, (_, i) => ({ title: `事件 ${i}`, event_type: '审批', status: 'pending', event_time: '2024-01-01T08:00' }))
const assets = [{ name: '设备', asset_type: '设备', status: 'active', valid_until: null }]

// Workers that speak the export protocol in this thread, each failing its own way.
function fakeWorker({ ready = true, startError = null, finishError = null } = {}) {
  return class {
    constructor() {
      this.rows = { events: [], assets: [] }
      setTimeout(() => {
        if (startError) this.onerror?.({ message: startError, preventDefault() {} })
        else if (ready) this.onmessage?.({ data: { kind: 'ready' } })
      }, 0)
    }
    postMessage(message) {
      if (message.kind === 'rows') this.rows[message.sheet].push(...message.rows)
      if (message.kind !== 'finish') return
      setTimeout(() => {
        if (finishError) return this.onmessage?.({ data: { kind: 'failed', message: finishError } })
        const bytes = writeWorkbook(XLSX, this.rows.events, this.rows.assets)
        this.onmessage?.({ data: { kind: 'done', blob: new Blob([bytes], { type: XLSX_MEDIA_TYPE }) } })
      }, 0)
    }
    terminate() {}
  }
}

async function sheetSizes(blob) {
  const book = XLSX.read(new Uint8Array(await blob.arrayBuffer()), { type: 'array' })
  return book.SheetNames.map((name) => [name, XLSX.utils.sheet_to_json(book.Sheets[name], { header: 1 }).length])
}

describe('the Excel export with and without its worker', () => {
  it.each([
    ['a working worker gets every row in slices', fakeWorker()],
    ['a worker that cannot load: written on the page instead', fakeWorker({ startError: 'script failed' })],
    ['a worker that never says ready: written on the page instead', fakeWorker({ ready: false })],
    ['no Worker at all: written on the page', undefined],
  ])('%s', async (_, WorkerClass) => {
    vi.stubGlobal('Worker', WorkerClass)
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    const blob = await buildExcelExport(events, assets, {
      createWorker: WorkerClass ? () => new WorkerClass() : undefined,
      readyWithinMs: 50,
    })
    expect(blob.type).toBe(XLSX_MEDIA_TYPE)
    expect(await sheetSizes(blob)).toEqual([
      ['事件', 2501],
      ['资产', 2],
    ])
    vi.unstubAllGlobals()
  })

  it('a workbook the worker cannot write rejects with the worker\'s message', async () => {
    const WorkerClass = fakeWorker({ finishError: 'out of memory' })
    vi.stubGlobal('Worker', WorkerClass)
    await expect(buildExcelExport(events, assets, { createWorker: () => new WorkerClass() })).rejects.toThrow('out of memory')
    vi.unstubAllGlobals()
  })
})
