// The order in which Tab visits the page's controls. It is the document's
// order, except inside windowed lists: their slots stand in the document in
// slot order, not in the order the rows are seen (components/common/
// WindowedList.vue), so the controls of a list are visited by their item's
// place in the list (`data-index` of the slot), top to bottom.

const TABBABLE = [
  'a[href]',
  'button',
  'input:not([type="hidden"])',
  'select',
  'textarea',
  '[tabindex]',
  '[contenteditable=""]',
  '[contenteditable="true"]',
].join(',')

const SLOT = '.windowed-item'

function isRendered(el) {
  return typeof el.checkVisibility === 'function' ? el.checkVisibility({ visibilityProperty: true }) : true
}

function slotIndex(el) {
  return Number(el.closest(SLOT)?.dataset.index ?? -1)
}

// Puts each run of controls from one windowed list in the order of its rows;
// the sort is stable, so the controls of one row keep their own order.
function inVisualOrder(elements) {
  const out = []
  let run = []
  let runList = null
  const flush = () => {
    out.push(...run.sort((a, b) => slotIndex(a) - slotIndex(b)))
    run = []
  }
  for (const el of elements) {
    const list = el.closest(SLOT)?.parentElement ?? null
    if (list !== runList) flush()
    runList = list
    if (list) run.push(el)
    else out.push(el)
  }
  flush()
  return out
}

function inDocumentOrder(root) {
  return [...root.querySelectorAll(TABBABLE)].filter(
    (el) => !el.disabled && el.tabIndex >= 0 && !el.closest('[inert], [hidden]') && isRendered(el)
  )
}

// The controls of `root` that Tab visits, in the order it visits them.
export function tabbableIn(root) {
  return inVisualOrder(inDocumentOrder(root))
}

// Tab and Shift+Tab on the page itself: where the browser's own move (document
// order) would leave from or land in a windowed list, the focus moves in the
// order above instead. Dialogs take Tab before it comes here.
function onPageTab(event) {
  if (event.key !== 'Tab' || event.defaultPrevented || event.ctrlKey || event.altKey || event.metaKey) return
  const from = document.activeElement
  const step = event.shiftKey ? -1 : 1
  const documentOrder = inDocumentOrder(document.body)
  const order = inVisualOrder(documentOrder)
  const at = order.indexOf(from)
  const next = at === -1 ? undefined : order[at + step]
  if (!next || documentOrder[documentOrder.indexOf(from) + step] === next) return
  event.preventDefault()
  // A move by script shows no focus ring in WebKit unless asked for.
  next.focus({ focusVisible: true })
}

// Windowed lists hold this while they are on the page.
let holders = 0
export function holdPageTabOrder() {
  if (holders++ === 0) document.addEventListener('keydown', onPageTab)
  return () => {
    if (--holders === 0) document.removeEventListener('keydown', onPageTab)
  }
}
