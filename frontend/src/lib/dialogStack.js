// The page's open dialogs, one stack for all of them. The top dialog holds the
// keyboard: it takes the focus when it opens, Tab and Shift+Tab go round its
// own controls, Escape reaches only it, and everything else on the page is
// `inert` (no focus, no clicks) until it closes. Closing gives the focus back
// to the control that had it when the dialog opened; where that control was a
// record's in a windowed list, to the same control of the same record, or to
// the list where that record is not drawn (lib/recordFocus.js).
//
// The focus never rests outside the top dialog: where the focused control goes
// away or can no longer hold it, what took its place or the nearest part still
// open around it takes it (an element with a tabindex, at last the dialog's
// box: lib/elementPlace.js), so that Escape closes only that part, and Tab
// goes on from where the control was.
//
// A dialog is its whole layer (`root`: the dimmed area with the box in it),
// already in the document. The page's other key handlers ask `isDialogOpen()`
// before acting on the page behind.

import { LIST, isTabbable, tabStep, tabbableIn } from './tabOrder.js'
import { elementAtRecordPlace, recordPlaceOf } from './recordFocus.js'
import { focusHolderAt, isAtOrAfter, placeNow, trailOf } from './elementPlace.js'

const stack = []
// The elements this module made inert, so that closing never clears an
// `inert` that the page set itself.
let madeInert = []

export function isDialogOpen() {
  return stack.length > 0
}

// Makes every element beside the top dialog's layer, and beside each of its
// ancestors, inert; undoes what it did for the dialog below.
function applyInert() {
  for (const el of madeInert) el.removeAttribute('inert')
  madeInert = []
  const top = stack.at(-1)
  if (!top) return
  for (let node = top.root; node.parentElement && node !== document.body; node = node.parentElement) {
    for (const sibling of node.parentElement.children) {
      if (sibling === node || sibling.hasAttribute('inert') || sibling.tagName === 'SCRIPT') continue
      sibling.setAttribute('inert', '')
      madeInert.push(sibling)
    }
  }
}

// Gives the focus back to `entry`, which has lost it: to the control that had
// it if it can take it again, else to what took its place or the nearest
// element with a tabindex around the place where it was (the part still open
// there), at last to the box. Tab and Shift+Tab from there go on from that
// place. Returns the element now focused.
function regainFocus(entry) {
  const last = entry.trail[0]?.node
  if (last && entry.root.contains(last) && isTabbable(last)) {
    last.focus({ preventScroll: true })
    return last
  }
  const place = placeNow(entry.trail, entry.root)
  const target = focusHolderAt(place, entry.root) ?? entry.box
  entry.resume = place ? { target, place } : null
  target.focus({ preventScroll: true })
  return target
}

// Where Tab (`step` 1) or Shift+Tab (-1) goes from the element that took a
// lost focus: the first control at or after the place the focus was lost, or
// the last before it; undefined where the focus has moved on since.
function resumeStep(entry, order, step) {
  const resume = entry.resume
  if (!resume || resume.target !== document.activeElement || !resume.place.parent.isConnected) return undefined
  const after = (el) => isAtOrAfter(el, resume.place)
  const next = step > 0 ? order.find(after) : order.findLast((el) => !after(el))
  return next ?? (step > 0 ? order[0] : order.at(-1))
}

function moveTab(top, event) {
  event.preventDefault()
  const list = tabbableIn(top.root)
  if (list.length === 0) {
    top.box.focus({ preventScroll: true })
    return
  }
  const step = event.shiftKey ? -1 : 1
  const next =
    resumeStep(top, list, step) ??
    tabStep(list, document.activeElement, step, { wrap: true }) ??
    (step > 0 ? list[0] : list.at(-1))
  // A move by script shows no focus ring in WebKit unless asked for: the
  // keyboard user would not see where Tab went.
  next.focus({ focusVisible: true })
}

// Keys are taken on the way down, before any control sees them. A key that
// finds the focus outside the top dialog (dropped to the page body) first
// gives the dialog its focus back; an Escape then goes on from there, so it
// reaches the part that was open where the focus was. Tab goes round the
// dialog's own controls.
function onKeydownCapture(event) {
  const top = stack.at(-1)
  if (!top) return
  if (!top.root.contains(document.activeElement)) {
    const target = regainFocus(top)
    if (event.key === 'Escape') {
      event.preventDefault()
      event.stopImmediatePropagation()
      target.dispatchEvent(new KeyboardEvent('keydown', escapeInit(event)))
      return
    }
  }
  if (event.key === 'Tab' && !event.ctrlKey && !event.altKey && !event.metaKey) moveTab(top, event)
}

function escapeInit(event) {
  const { key, code, isComposing, shiftKey, ctrlKey, altKey, metaKey } = event
  return { key, code, isComposing, shiftKey, ctrlKey, altKey, metaKey, bubbles: true, cancelable: true, composed: true }
}

// What had the focus last inside the top dialog, and where it stood.
function onFocusin(event) {
  const top = stack.at(-1)
  if (!top || !top.root.contains(event.target) || top.resume?.target === event.target) return
  top.resume = null
  top.trail = trailOf(event.target, top.root)
}

// Escape is taken on the way up: a control inside the dialog that closes
// something of its own on Escape (a chooser's list) stops it there, and the
// dialog stays open. The page's own handlers above never see it.
function onEscapeKeydown(event) {
  const top = stack.at(-1)
  if (!top || event.key !== 'Escape' || event.isComposing) return
  event.stopPropagation()
  top.onEscape?.()
}

// A press on the dimmed area itself keeps the focus where it is (inside the
// dialog) instead of dropping it to the page body.
function onMousedown(event) {
  const top = stack.at(-1)
  if (top && event.target === top.root) event.preventDefault()
}

function listen(on) {
  const method = on ? 'addEventListener' : 'removeEventListener'
  document[method]('keydown', onKeydownCapture, true)
  document[method]('keydown', onEscapeKeydown)
  document[method]('mousedown', onMousedown, true)
  document[method]('focusin', onFocusin)
}

// Opens `root` as the top dialog and returns `{ close }`.
// - `box`: the dialog's own box (focusable with tabindex -1), focused when
//   nothing inside can take the focus; `root` by default.
// - `initialFocus()`: the element to focus first; else the first control.
// - `onEscape()`: what Escape does while this dialog is on top (nothing when
//   absent: a dialog that cannot be dismissed).
export function openDialog(root, { box = root, initialFocus = null, onEscape = null } = {}) {
  const active = document.activeElement
  const opener = active && active !== document.body ? active : null
  const entry = { root, box, onEscape, opener, openerPlace: recordPlaceOf(opener), trail: [], resume: null }
  stack.push(entry)
  if (stack.length === 1) listen(true)
  applyInert()
  const first = initialFocus?.() ?? tabbableIn(root)[0] ?? box
  first.focus({ preventScroll: true })

  // A focused control that goes away (a step of the dialog replaced by the
  // next, a part closed) or is made unable to hold the focus would drop it to
  // the page body: the dialog takes it back at once.
  const keeper = new MutationObserver(() => {
    if (stack.at(-1) === entry && !root.contains(document.activeElement)) regainFocus(entry)
  })
  keeper.observe(root, { childList: true, subtree: true, attributes: true, attributeFilter: ['disabled', 'hidden', 'inert'] })

  return {
    close() {
      const index = stack.indexOf(entry)
      if (index === -1) return
      keeper.disconnect()
      const wasTop = index === stack.length - 1
      stack.splice(index, 1)
      if (stack.length === 0) listen(false)
      applyInert()
      if (!wasTop) return
      const back =
        elementAtRecordPlace(entry.openerPlace) ?? (entry.opener?.isConnected ? entry.opener : stack.at(-1)?.box)
      // A list is taller than the view: focusing it must not scroll to its top.
      back?.focus(back.matches(LIST) ? { preventScroll: true } : undefined)
    },
  }
}
