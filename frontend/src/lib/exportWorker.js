// Starting an export worker and hearing its answer. An export worker says
// {kind: 'ready'} once its script has loaded; at the end it answers
// {kind: 'done', blob} with the finished file, or {kind: 'failed', message}.

// How long a new worker may take to say it is ready before the page writes
// the file itself.
export const READY_WITHIN_MS = 10_000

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

// A ready worker made by `create`, or null (the reason logged) where none can
// run: no Worker, a script that does not load, or no word from it in time.
export async function startExportWorker(create, readyWithinMs = READY_WITHIN_MS) {
  if (typeof Worker === 'undefined') return null
  try {
    return await readyWorker(create, readyWithinMs)
  } catch (err) {
    console.warn('导出线程无法启动，改在页面中生成:', err)
    return null
  }
}

// Runs `send(worker)` (which posts the work and then the finishing message)
// and resolves with the file the worker answers; rejects with its message
// when it fails. The worker is ended either way.
export async function exportThrough(worker, send) {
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
  finished.catch(() => {}) // awaited below; a failure while the work is still being sent is not "unhandled"
  try {
    await send(worker)
    return await finished
  } finally {
    worker.terminate()
  }
}
