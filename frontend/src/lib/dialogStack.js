// The page's open dialogs, one stack for all of them. The top dialog holds the
// keyboard: it takes the focus when it opens, Tab and Shift+Tab go round its
// own controls, Escape reaches only it, and everything else on the page is
// `inert` (no focus, no clicks) until it closes. Closing gives the focus back
// to the control that had it when the dialog opened.
//
// A dialog is its whole layer (`root`: the dimmed area with the box in it),
// already in the document. The page's other key handlers ask `isDialogOpen()`
// before acting on the page behind.

import { tabStep, tabbableIn } from './tabOrder.js'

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

function moveTab(top, event) {
  event.preventDefault()
  const list = tabbableIn(top.root)
  if (list.length === 0) {
    top.box.focus({ preventScroll: true })
    return
  }
  const step = event.shiftKey ? -1 : 1
  const next = tabStep(list, document.activeElement, step, { wrap: true }) ?? (step > 0 ? list[0] : list.at(-1))
  // A move by script shows no focus ring in WebKit unless asked for: the
  // keyboard user would not see where Tab went.
  next.focus({ focusVisible: true })
}

// Tab is taken on the way down, before any control sees it.
function onTabKeydown(event) {
  const top = stack.at(-1)
  if (top && event.key === 'Tab' && !event.ctrlKey && !event.altKey && !event.metaKey) moveTab(top, event)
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
  document[method]('keydown', onTabKeydown, true)
  document[method]('keydown', onEscapeKeydown)
  document[method]('mousedown', onMousedown, true)
}

// Opens `root` as the top dialog and returns `{ close }`.
// - `box`: the dialog's own box (focusable with tabindex -1), focused when
//   nothing inside can take the focus; `root` by default.
// - `initialFocus()`: the element to focus first; else the first control.
// - `onEscape()`: what Escape does while this dialog is on top (nothing when
//   absent: a dialog that cannot be dismissed).
export function openDialog(root, { box = root, initialFocus = null, onEscape = null } = {}) {
  const active = document.activeElement
  const entry = { root, box, onEscape, opener: active && active !== document.body ? active : null }
  stack.push(entry)
  if (stack.length === 1) listen(true)
  applyInert()
  const first = initialFocus?.() ?? tabbableIn(root)[0] ?? box
  first.focus({ preventScroll: true })

  // A focused control that goes away (a step of the dialog replaced by the
  // next) would drop the focus to the page body: the box takes it instead.
  const keeper = new MutationObserver(() => {
    if (stack.at(-1) === entry && !root.contains(document.activeElement)) box.focus({ preventScroll: true })
  })
  keeper.observe(root, { childList: true, subtree: true })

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
      const back = entry.opener?.isConnected ? entry.opener : stack.at(-1)?.box
      back?.focus()
    },
  }
}
