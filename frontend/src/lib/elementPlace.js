// Where an element stood, kept so that it outlives the element: when the
// control that had the focus goes away (a step of a dialog replaced by the
// next, a list replaced by its empty state), the focus goes to what stands in
// its place now, or to the nearest part still there around it.

// The chain from `el` up to (not including) `root`, each with its place among
// its parent's elements, so that the place survives the element's removal.
export function trailOf(el, root) {
  const trail = []
  for (let node = el; node && node !== root; node = node.parentElement) {
    trail.push({ node, index: node.parentElement ? [...node.parentElement.children].indexOf(node) : -1 })
  }
  return trail
}

// Where the element of `trail` was: `at` is the element now standing there
// (the element itself where it is still in `root`, `stays` then true; null
// after its parent's last child), `parent` the deepest of its ancestors still
// in `root`. Null when nothing of the chain is left.
export function placeNow(trail, root) {
  for (let k = 0; k < trail.length; k++) {
    const { node } = trail[k]
    if (!node.isConnected || !root.contains(node)) continue
    if (k === 0) return { parent: node.parentElement, at: node, stays: true }
    return { parent: node, at: node.children[trail[k - 1].index] ?? null, stays: false }
  }
  return null
}

// Whether `el` stands at or after `place` in the document.
export function isAtOrAfter(el, place) {
  const following = (node) => Boolean(node.compareDocumentPosition(el) & Node.DOCUMENT_POSITION_FOLLOWING)
  if (place.at) return place.at.contains(el) || following(place.at)
  return !place.parent.contains(el) && following(place.parent)
}

// The element of `root` that takes the focus at `place` (from `placeNow`):
// the element that took the place where it can hold the focus (it has a
// tabindex: an empty state standing for a list), else the nearest element
// with a tabindex around the place; null where none.
export function focusHolderAt(place, root) {
  if (!place) return null
  const { at } = place
  if (at && !place.stays && at.matches('[tabindex]') && !at.closest('[inert], [hidden]')) return at
  const around = place.parent.closest('[tabindex]')
  return around && root.contains(around) ? around : null
}
