// The focus on a record of a windowed list, held by the record rather than by
// the element: a list hands its slots from record to record as it scrolls or
// reloads (components/common/WindowedList.vue), so the element that had the
// focus may show another record by the time the focus is given back. Where
// the list itself has gone (its last record left, and the view shows its
// empty state instead), what stands in its place now takes the focus.

import { LIST, SLOT, tabbableIn } from './tabOrder.js'
import { focusHolderAt, placeNow, trailOf } from './elementPlace.js'

// Where `el` stands: `{ list, trail }` for a windowed list itself or a row
// without a key; `{ list, trail, key, control, action }` for a control of a
// record's row (the record's key, the control's place among the row's
// controls and its `data-action`); null for an element outside windowed
// lists. `trail` keeps the list's own place in the page.
export function recordPlaceOf(el) {
  if (!el?.closest) return null
  if (el.matches(LIST)) return { list: el, trail: trailOf(el, document.body) }
  const slot = el.closest(SLOT)
  const list = slot?.parentElement
  if (!list?.matches(LIST)) return null
  const trail = trailOf(list, document.body)
  if (slot.dataset.key === undefined) return { list, trail }
  return { list, trail, key: slot.dataset.key, control: tabbableIn(slot).indexOf(el), action: el.dataset.action ?? null }
}

// The element to focus for `place` now: the same control of the same record
// where that record is drawn, else the list itself (never a row that shows
// another record). Where the list is gone: what took its place if it can hold
// the focus (an empty state with a tabindex), else the nearest element with a
// tabindex around that place; null when there is none.
export function elementAtRecordPlace(place) {
  if (!place?.list) return null
  if (!place.list.isConnected) return place.trail ? focusHolderAt(placeNow(place.trail, document.body), document.body) : null
  if (place.key === undefined) return place.list
  const slot = [...place.list.children].find((s) => s.matches(SLOT) && s.dataset.key === place.key)
  const control = slot ? tabbableIn(slot)[place.control] : undefined
  return control && (control.dataset.action ?? null) === place.action ? control : place.list
}
