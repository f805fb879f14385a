// The JSON export's file through the export worker (its real script, run in
// this thread behind a stand-in Worker) and without one: the same bytes as
// JSON.stringify(..., null, 2) of the lists encoded as UTF-8.
import { afterEach, describe, expect, it, vi } from 'vitest'
import { buildJsonExport } from '../../frontend/src/lib/jsonExport.js'

const noPause = () => Promise.resolve()

const lists = {
  events: Array.from({ length: 1234 }, (_, i) => ({
    id: i + 1,
    title: i % 2 ? `合同 "${i}"\n😀` : `事件 ${i}`,
    description: i % 3 ? null : '\\ 说明',
    status: 'pending',
  })),
  assets: [{ id: 1, name: '设备', valid_until: null, notes: 'é' }],
  persons: [{ id: 1, name: '张三', department: '法务', title: '法务' }],
}
const exportTime = '2026-12-16T14:05:09.123Z'
const expected = JSON.stringify({ ...lists, exportTime }, null, 2)

// A Worker whose script is the export worker itself, its messages passed on
// as the browser would (copied, one task later).
async function workerRunningScript() {
  let worker = null
  const early = []
  const deliver = (data) => setTimeout(() => worker.onmessage?.({ data }), 0)
  const scope = { postMessage: (data) => (worker ? deliver(data) : early.push(data)) }
  vi.stubGlobal('self', scope)
  vi.resetModules()
  await import('../../frontend/src/workers/jsonExport.worker.js') // `self` stays the scope until the test ends
  return class {
    constructor() {
      worker = this
      early.splice(0).forEach(deliver)
    }
    postMessage(message) {
      const copy = structuredClone(message)
      setTimeout(() => scope.onmessage({ data: copy }), 0)
    }
    terminate() {}
  }
}

function failingWorker({ startError = null, ready = true, failOnText = null } = {}) {
  return class {
    constructor() {
      setTimeout(() => {
        if (startError) this.onerror?.({ message: startError, preventDefault() {} })
        else if (ready) this.onmessage?.({ data: { kind: 'ready' } })
      }, 0)
    }
    postMessage(message) {
      if (message.kind === 'text' && failOnText) {
        setTimeout(() => this.onmessage?.({ data: { kind: 'failed', message: failOnText } }), 0)
      }
    }
    terminate() {}
  }
}

afterEach(() => {
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
})

// Whether the file holds exactly the UTF-8 bytes of `text`.
async function holdsBytesOf(blob, text) {
  return Buffer.from(await blob.arrayBuffer()).equals(Buffer.from(text, 'utf8'))
}

describe('the JSON export with and without its worker', () => {
  it.each([
    ['the export worker encodes it', () => workerRunningScript(), false],
    ['a worker that cannot load: encoded on the page', () => failingWorker({ startError: 'script failed' }), true],
    ['a worker that never says ready: encoded on the page', () => failingWorker({ ready: false }), true],
    ['no Worker at all: encoded on the page', () => undefined, false],
  ])('%s, byte for byte JSON.stringify with two-space indent', async (_, makeClass, warns) => {
    const WorkerClass = await makeClass()
    vi.stubGlobal('Worker', WorkerClass)
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    const blob = await buildJsonExport(lists, exportTime, {
      createWorker: WorkerClass ? () => new WorkerClass() : undefined,
      readyWithinMs: 50,
      pause: noPause,
    })
    expect(blob.type).toBe('application/json')
    expect(await holdsBytesOf(blob, expected)).toBe(true)
    expect(console.warn).toHaveBeenCalledTimes(warns ? 1 : 0)
  })

  it('a file the worker cannot gather rejects with the worker\'s message', async () => {
    const WorkerClass = failingWorker({ failOnText: 'out of memory' })
    vi.stubGlobal('Worker', WorkerClass)
    await expect(
      buildJsonExport(lists, exportTime, { createWorker: () => new WorkerClass(), pause: noPause })
    ).rejects.toThrow('out of memory')
  })
})
