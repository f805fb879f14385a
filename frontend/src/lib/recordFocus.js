// The focus on a record of a windowed list, held by the record rather than by
// the element: a list hands its slots from record to record as it scrolls or
// reloads (components/common/WindowedList.vue), so the element that had the
// focus may show another record by the time the focus is given back.

import { LIST, SLOT, tabbableIn } from './tabOrder.js'

// Where `el` stands: `{ list }` for a windowed list itself or a row without a
// key; `{ list, key, control, action }` for a control of a record's row (the
// record's key, the control's place among the row's controls and its
// `data-action`); null for an element outside windowed lists.
export function recordPlaceOf(el) {
  if (!el?.closest) return null
  if (el.matches(LIST)) return { list: el }
  const slot = el.closest(SLOT)
  const list = slot?.parentElement
  if (!list?.matches(LIST)) return null
  if (slot.dataset.key === undefined) return { list }
  return { list, key: slot.dataset.key, control: tabbableIn(slot).indexOf(el), action: el.dataset.action ?? null }
}

// The element to focus for `place` now: the same control of the same record
// where that record is drawn, else the list itself (never a row that shows
// another record); null when the list is gone.
export function elementAtRecordPlace(place) {
  if (!place?.list.isConnected) return null
  if (place.key === undefined) return place.list
  const slot = [...place.list.children].find((s) => s.matches(SLOT) && s.dataset.key === place.key)
  const control = slot ? tabbableIn(slot)[place.control] : undefined
  return control && (control.dataset.action ?? null) === place.action ? control : place.list
}
