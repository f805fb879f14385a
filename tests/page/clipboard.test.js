import { afterEach, describe, expect, it, vi } from 'vitest'
import { copyText } from '../../frontend/src/lib/clipboard.js'

// A document whose execCommand('copy') answers `copies`, recording what was selected.
function fakeDocument(copies) {
  const selected = []
  const doc = {
    body: document.body,
    activeElement: null,
    createElement: (tag) => document.createElement(tag),
    execCommand: vi.fn(() => {
      selected.push(document.querySelector('textarea')?.value)
      return copies
    }),
  }
  return { doc, selected }
}

afterEach(() => {
  vi.unstubAllGlobals()
})

describe('copying a text', () => {
  it.each([
    ['writeText works', { writeText: vi.fn(async () => {}) }, true, 'resolves', 0],
    ['writeText refused, the selection copies', { writeText: vi.fn(async () => Promise.reject(new Error('denied'))) }, true, 'resolves', 1],
    ['no clipboard, the selection copies', undefined, true, 'resolves', 1],
    ['nothing works', { writeText: vi.fn(async () => Promise.reject(new Error('denied'))) }, false, 'rejects', 1],
  ])('%s', async (_, clipboard, copies, outcome, selections) => {
    const { doc, selected } = fakeDocument(copies)
    const done = copyText('ABCD-EFGH-JKLM', { doc, nav: { clipboard } })
    if (outcome === 'resolves') await expect(done).resolves.toBeUndefined()
    else await expect(done).rejects.toThrow()
    expect(selected).toEqual(Array(selections).fill('ABCD-EFGH-JKLM'))
    expect(document.querySelector('textarea')).toBeNull()
  })

  it('a promised text goes to the clipboard within the click, as a promised item', async () => {
    const items = []
    vi.stubGlobal('ClipboardItem', function ClipboardItem(data) {
      this.data = data
    })
    const write = vi.fn(async (list) => {
      items.push(...list)
      const blob = await list[0].data['text/plain']
      return blob.text()
    })
    let release
    const key = new Promise((r) => (release = r))
    const done = copyText(key, { doc: fakeDocument(false).doc, nav: { clipboard: { write } } })
    expect(write).toHaveBeenCalledTimes(1) // before the text has arrived
    release('ABCD-EFGH-JKLM')
    await done
    expect(await (await items[0].data['text/plain']).text()).toBe('ABCD-EFGH-JKLM')
  })

  it('a failing promised text rejects with its own failure and writes nothing', async () => {
    vi.stubGlobal('ClipboardItem', function ClipboardItem(data) {
      this.data = data
    })
    const write = vi.fn(async (list) => {
      await list[0].data['text/plain']
    })
    const writeText = vi.fn()
    const failure = new Error('not found')
    await expect(copyText(Promise.reject(failure), { nav: { clipboard: { write, writeText } } })).rejects.toBe(failure)
    expect(writeText).not.toHaveBeenCalled()
  })

  it('without ClipboardItem a promised text is awaited, then written', async () => {
    const writeText = vi.fn(async () => {})
    await copyText(Promise.resolve('KEY'), { nav: { clipboard: { writeText } } })
    expect(writeText).toHaveBeenCalledWith('KEY')
  })
})
