// The order in which Tab visits the page's controls. It is the document's
// order, except inside windowed lists: their slots stand in the document in
// slot order, not in the order the rows are seen (components/common/
// WindowedList.vue), so the controls of a list are visited by their item's
// place in the list (`data-index` of the slot), top to bottom.
//
// A list also draws rows out of sight (its margin above and below the view),
// so Tab entering a list lands on the first row in sight (Shift+Tab on the
// last), not on a row in the margin that would scroll the view back to it.
// A list that holds the focus itself (its focused row scrolled away) sends
// Tab on from the rows in sight too; where it took the focus from a row whose
// record left (removed by a reload), from that row's place: Tab goes to the
// first row in sight at or after it (the row now last where the record that
// left was the last), Shift+Tab to the last before it.

const TABBABLE = [
  'a[href]',
  'button',
  'input:not([type="hidden"])',
  'select',
  'textarea',
  'details > summary:first-of-type',
  '[tabindex]',
  '[contenteditable=""]',
  '[contenteditable="true"]',
].join(',')

// A windowed list and one of its slots (components/common/WindowedList.vue).
export const LIST = '.windowed-list'
export const SLOT = '.windowed-item'
const CLIPS = new Set(['auto', 'scroll', 'hidden', 'clip'])

function isRendered(el) {
  return typeof el.checkVisibility === 'function' ? el.checkVisibility({ visibilityProperty: true }) : true
}

// A summary is focusable though it has no tabindex of its own; some engines
// report -1 for it all the same.
function tabIndexOf(el) {
  return el.tagName === 'SUMMARY' && !el.hasAttribute('tabindex') ? 0 : el.tabIndex
}

function slotIndex(el) {
  return Number(el.closest(SLOT)?.dataset.index ?? -1)
}

// The windowed list whose row holds `el`, or null.
function listOf(el) {
  return el.closest(SLOT)?.parentElement ?? null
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
    const list = listOf(el)
    if (list !== runList) flush()
    runList = list
    if (list) run.push(el)
    else out.push(el)
  }
  flush()
  return out
}

function reachable(el) {
  return !el.disabled && tabIndexOf(el) >= 0 && !el.closest('[inert], [hidden]') && isRendered(el)
}

function inDocumentOrder(root) {
  return [...root.querySelectorAll(TABBABLE)].filter(reachable)
}

// Whether Tab can stop on `el`.
export function isTabbable(el) {
  return el.matches(TABBABLE) && reachable(el)
}

// The controls of `root` that Tab visits, in the order it visits them.
export function tabbableIn(root) {
  return inVisualOrder(inDocumentOrder(root))
}

// The part of the viewport through which `list` is seen: the viewport cut by
// each ancestor that clips its content.
function seenArea(list) {
  let top = 0
  let bottom = window.innerHeight
  for (let node = list.parentElement; node && node !== document.documentElement; node = node.parentElement) {
    if (!CLIPS.has(getComputedStyle(node).overflowY)) continue
    const rect = node.getBoundingClientRect()
    top = Math.max(top, rect.top)
    bottom = Math.min(bottom, rect.bottom)
  }
  return { top, bottom }
}

// The controls of `list`'s run in `order` whose rows stand wholly in sight;
// where no row does (rows taller than the view), those that stand in sight.
function inSight(order, list) {
  const area = seenArea(list)
  const within = (rect) => rect.top >= area.top - 1 && rect.bottom <= area.bottom + 1
  const run = order.filter((el) => listOf(el) === list)
  const inRows = run.filter((el) => within(el.closest(SLOT).getBoundingClientRect()))
  return inRows.length > 0 ? inRows : run.filter((el) => within(el.getBoundingClientRect()))
}

// The item place a list that took the focus from a row goes on from (set by
// the list as `data-resume`), NaN where none. Tab (`step` 1) goes on from the
// list's last item where the place is past it (`data-count`: the number of
// the list's items).
function resumeIndex(list, step) {
  if (list.dataset.resume === undefined) return NaN
  const place = Number(list.dataset.resume)
  if (step < 0 || list.dataset.count === undefined) return place
  return Math.min(place, Number(list.dataset.count) - 1)
}

// Where Tab (`step` 1) or Shift+Tab (`step` -1) takes the focus from `from`,
// given the controls in the order Tab visits them; `wrap` goes round from the
// last to the first (a dialog). Undefined where there is nowhere to go.
export function tabStep(order, from, step, { wrap = false } = {}) {
  const at = (index) => (wrap ? order[(index + order.length) % order.length] : order[index])
  if (from?.matches?.(LIST)) {
    const seen = inSight(order, from)
    const resume = resumeIndex(from, step)
    const resumed = step > 0 ? seen.find((el) => slotIndex(el) >= resume) : seen.findLast((el) => slotIndex(el) < resume)
    if (resumed) return resumed
    if (seen.length > 0) return step > 0 ? seen[0] : at(order.indexOf(seen[0]) - 1)
    const run = order.filter((el) => listOf(el) === from)
    if (run.length === 0) return undefined
    return step > 0 ? at(order.indexOf(run.at(-1)) + 1) : at(order.indexOf(run[0]) - 1)
  }
  const index = order.indexOf(from)
  if (index === -1) return undefined
  const next = at(index + step)
  const list = next ? listOf(next) : null
  if (!list || list === listOf(from)) return next
  const seen = inSight(order, list)
  if (seen.length === 0) return next
  return step > 0 ? seen[0] : seen.at(-1)
}

// Tab and Shift+Tab on the page itself: where the browser's own move (document
// order) would go elsewhere than the order above, the focus moves by script.
// Dialogs take Tab before it comes here.
function onPageTab(event) {
  if (event.key !== 'Tab' || event.defaultPrevented || event.ctrlKey || event.altKey || event.metaKey) return
  const from = document.activeElement
  const step = event.shiftKey ? -1 : 1
  const documentOrder = inDocumentOrder(document.body)
  const next = tabStep(inVisualOrder(documentOrder), from, step)
  if (!next) return
  const at = documentOrder.indexOf(from)
  if (at !== -1 && documentOrder[at + step] === next) return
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
