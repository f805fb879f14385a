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
import { READY_WITHIN_MS, exportThrough, startExportWorker } from './exportWorker.js'

// Rows per message to the worker: each message is copied on the page's
// thread, so it stays small.
const ROWS_PER_MESSAGE = 1000

function startWorker() {
  return new Worker(new URL('../workers/excelExport.worker.js', import.meta.url), { type: 'module' })
}

function inWorker(worker, events, assets) {
  return exportThrough(worker, async () => {
    const send = (sheet) => (rows) => worker.postMessage({ kind: 'rows', sheet, rows })
    await sheetRowsInSlices(events, EVENT_COLUMNS, send('events'), { batch: ROWS_PER_MESSAGE })
    await sheetRowsInSlices(assets, ASSET_COLUMNS, send('assets'), { batch: ROWS_PER_MESSAGE })
    worker.postMessage({ kind: 'finish' })
  })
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
  const worker = await startExportWorker(createWorker, readyWithinMs)
  return worker ? inWorker(worker, events, assets) : onPageThread(events, assets)
}
