// Writes a text to the clipboard, in the desktop window and in a browser.
// `text` is a text or a promise of one (a text still being fetched when the
// user clicked). Resolves when the text was written; rejects with the
// promise's own failure when it fails, else with an Error when no way of
// writing worked.
//
// Web views keep the right to write the clipboard only during the click, so a
// promised text goes to the clipboard at once as a promised item where the
// platform has `ClipboardItem`; otherwise the text is awaited and written with
// `writeText`, and where that is missing or refused a hidden text area is
// selected and copied.
export async function copyText(text, { doc = globalThis.document, nav = globalThis.navigator } = {}) {
  const clipboard = nav?.clipboard
  const Item = globalThis.ClipboardItem
  if (typeof text !== 'string' && clipboard?.write && typeof Item === 'function') {
    const blob = Promise.resolve(text).then((t) => new Blob([t], { type: 'text/plain' }))
    try {
      await clipboard.write([new Item({ 'text/plain': blob })])
      return
    } catch {
      await blob // a failure of the text itself is the caller's failure
    }
  }
  const value = await text
  if (clipboard?.writeText) {
    try {
      await clipboard.writeText(value)
      return
    } catch {
      // refused: try the selection below
    }
  }
  if (!copyBySelection(value, doc)) throw new Error('clipboard unavailable')
}

function copyBySelection(text, doc) {
  if (!doc?.body || typeof doc.execCommand !== 'function') return false
  const area = doc.createElement('textarea')
  area.value = text
  area.setAttribute('readonly', '')
  area.style.position = 'fixed'
  area.style.top = '0'
  area.style.left = '0'
  area.style.opacity = '0'
  doc.body.appendChild(area)
  const focused = doc.activeElement
  try {
    area.select()
    return doc.execCommand('copy') === true
  } catch {
    return false
  } finally {
    area.remove()
    if (focused && typeof focused.focus === 'function') focused.focus()
  }
}
