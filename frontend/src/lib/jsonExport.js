// Builds the JSON export's file without holding the page: the text is written
// in slices on the page's thread (`writeJsonExport`) and each piece is handed
// to a worker, which encodes it as UTF-8 and gathers the file. Where no worker
// can run (no Worker, or its script does not load) the page encodes the
// pieces itself. Either way the file holds the same bytes.
import { JSON_MEDIA_TYPE, writeJsonExport } from './exports.js'
import { createBlobWriter } from './download.js'
import { READY_WITHIN_MS, exportThrough, startExportWorker } from './exportWorker.js'

function startWorker() {
  return new Worker(new URL('../workers/jsonExport.worker.js', import.meta.url), { type: 'module' })
}

// The file of `lists` ({events, assets, persons}) exported at `exportTime`
// (ISO text) as a Blob. A failure rejects with an Error whose message says
// what failed. `pause` replaces the turn the page gets between slices.
export async function buildJsonExport(
  lists,
  exportTime,
  { createWorker = startWorker, readyWithinMs = READY_WITHIN_MS, pause } = {}
) {
  const slicing = pause ? { pause } : {}
  const worker = await startExportWorker(createWorker, readyWithinMs)
  if (worker) {
    return exportThrough(worker, async () => {
      await writeJsonExport(lists, exportTime, (text) => worker.postMessage({ kind: 'text', text }), slicing)
      worker.postMessage({ kind: 'finish' })
    })
  }
  const file = createBlobWriter()
  await writeJsonExport(lists, exportTime, file.write, slicing)
  return file.finish(JSON_MEDIA_TYPE)
}
