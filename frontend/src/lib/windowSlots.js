// Which items a windowed list draws, and in which of its slots.
//
// The list has a fixed number of slots: the rows in sight, one more, and
// `overscan` rows on each side, times the columns. The window is always that
// many rows long (moved back from the list's end), an item keeps its slot
// (`index % slots`) for as long as it stays in the window, and the slot of an
// item that leaves goes to the one that comes in. So scrolling changes what
// the slots show and where they stand, never how many there are: WebKit holds
// up a scroll in progress for a frame or more each time elements are added to
// or removed from the scrolled content, while new text and places cost it
// nothing of the kind.

// The rows of slots for a view `viewHeight` high.
export function slotRowCount(viewHeight, rowStride, overscan) {
  return Math.ceil(viewHeight / rowStride) + 1 + 2 * overscan
}

// The window's first row for the view scrolled to `viewTop`. With `heldRow`
// (the row of the focused item) the window also holds that row and the rows
// on either side of it, where Tab and Shift+Tab go next: the focus moves the
// view at once, but the list learns of it only at the next frame, and a held
// Tab can move the focus by several rows before then.
export function firstWindowRow({ rowCount, slotRows, rowStride, viewTop, overscan, heldRow = null }) {
  let first = Math.floor(viewTop / rowStride) - overscan
  if (heldRow !== null) {
    first = Math.min(first, heldRow - 1)
    first = Math.max(first, Math.min(heldRow + 1, rowCount - 1) - slotRows + 1)
  }
  return Math.max(0, Math.min(rowCount - slotRows, first))
}

// The window's items as [{ slot, index }], in slot order (the order of the
// slots' elements).
export function slotEntries({ itemCount, columns, firstRow, slotRows }) {
  const slots = slotRows * columns
  const first = firstRow * columns
  const last = Math.min(itemCount, first + slots)
  const entries = []
  for (let slot = 0; slot < slots; slot++) {
    const index = first + ((slot - (first % slots) + slots) % slots)
    if (index < last) entries.push({ slot, index })
  }
  return entries
}

// Whether two items of one list are the same record: the same object, or,
// across a reload of the list, the same id.
export function sameItem(a, b) {
  if (a === b) return true
  return a != null && b != null && typeof a === 'object' && typeof b === 'object' && a.id != null && a.id === b.id
}

// The first row whose top is in sight in a view `viewTop` below the list's
// top, by its first item, and how far the view's top is from that row's top
// (at most 0); null while the list's top is in sight.
export function viewAnchor({ viewTop, rowStride, columns }) {
  if (!(viewTop > 0)) return null
  const row = Math.ceil(viewTop / rowStride)
  return { index: row * columns, offset: viewTop - row * rowStride }
}

// The view top that shows `anchor` where it was, with the items laid out in
// `columns`.
export function anchoredViewTop(anchor, { rowStride, columns }) {
  return Math.floor(anchor.index / columns) * rowStride + anchor.offset
}
