// Builds the Excel export's bytes without holding the page: the rows are
// projected in slices on the page's thread and handed to a worker, which
// writes the workbook. Where no worker can run (no Worker, or its script does
// not load) the same workbook is written on the page's thread instead.
import { loadSpreadsheetLibrary } from './spreadsheet.js'
import {
  ASSET_COLUMNS,
  EVENT_COLUMNS,
  XLSX_MEDIA_TYPE,
  sheetRows,
  sheetRowsInSlices,
  writeWorkbook,
} from './exports.js'

// Rows per message to the worker: each message is copied on the page's
// thread, so it stays small.
const ROWS_PER_MESSAGE = 1000

function startWorker() {
  return new Worker(new URL('../workers/excelExport.worker.js', import.meta.url), { type: 'module' })
}

// How long a new worker may take to say it is ready before the page writes
// the workbook itself.
const READY_WITHIN_MS = 10_000

// Resolves with the worker once it has said it is ready; rejects when it
// cannot start, or does not say so within `readyWithinMs`.
function readyWorker(create, readyWithinMs) {
  return new Promise((resolve, reject) => {
    let worker
    try {
      worker = create()
    } catch (err) {
      reject(err)
      return
    }
    const fail = (message) => {
      clearTimeout(timer)
      worker.terminate()
      reject(new Error(message))
    }
    const timer = setTimeout(() => fail('导出线程没有及时启动'), readyWithinMs)
    worker.onmessage = ({ data }) => {
      if (data?.kind !== 'ready') return
      clearTimeout(timer)
      resolve(worker)
    }
    worker.onerror = (event) => {
      event?.preventDefault?.()
      fail(event?.message || '导出组件无法加载')
    }
  })
}

async function inWorker(worker, events, assets) {
  const finished = new Promise((resolve, reject) => {
    worker.onmessage = ({ data }) => {
      if (data?.kind === 'done') resolve(data.blob)
      else if (data?.kind === 'failed') reject(new Error(data.message || '导出失败'))
    }
    worker.onerror = (event) => {
      event?.preventDefault?.()
      reject(new Error(event?.message || '导出失败'))
    }
  })
  finished.catch(() => {}) // awaited below; a failure while rows are still being sent is not "unhandled"
  try {
    const send = (sheet) => (rows) => worker.postMessage({ kind: 'rows', sheet, rows })
    await sheetRowsInSlices(events, EVENT_COLUMNS, send('events'), { batch: ROWS_PER_MESSAGE })
    await sheetRowsInSlices(assets, ASSET_COLUMNS, send('assets'), { batch: ROWS_PER_MESSAGE })
    worker.postMessage({ kind: 'finish' })
    return await finished
  } finally {
    worker.terminate()
  }
}

async function onPageThread(events, assets) {
  const XLSX = await loadSpreadsheetLibrary()
  const bytes = writeWorkbook(XLSX, sheetRows(events, EVENT_COLUMNS), sheetRows(assets, ASSET_COLUMNS))
  return new Blob([bytes], { type: XLSX_MEDIA_TYPE })
}

// The .xlsx file of the given lists as a Blob. A failure rejects with
// an Error whose message says what failed.
export async function buildExcelExport(
  events,
  assets,
  { createWorker = startWorker, readyWithinMs = READY_WITHIN_MS } = {}
) {
  let worker = null
  if (typeof Worker !== 'undefined') {
    try {
      worker = await readyWorker(createWorker, readyWithinMs)
    } catch (err) {
      console.warn('导出线程无法启动，改在页面中生成:', err)
    }
  }
  return worker ? inWorker(worker, events, assets) : onPageThread(events, assets)
}
