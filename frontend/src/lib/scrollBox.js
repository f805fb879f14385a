// Whether a scrolling box has content beyond its edges, and a watch that
// tells when that changes. A box whose content fits needs no place in the Tab
// order; one that overflows does, or the keyboard could not scroll it.

// True when `box` (its scroll and client sizes) has content beyond its edges.
export function overflows(box) {
  return box.scrollHeight > box.clientHeight || box.scrollWidth > box.clientWidth
}

// Calls `onChange(overflows)` now and whenever the answer may have changed:
// the box or one of its children changed size (content added, a folded
// section opened, the window resized) or a child came or went. Returns the
// function that stops the watch.
export function watchOverflow(box, onChange) {
  const check = () => onChange(overflows(box))
  if (typeof ResizeObserver === 'undefined') {
    check()
    return () => {}
  }
  const sizes = new ResizeObserver(check)
  const observeAll = () => {
    sizes.disconnect()
    sizes.observe(box)
    for (const child of box.children) sizes.observe(child)
  }
  const children = new MutationObserver(() => {
    observeAll()
    check()
  })
  children.observe(box, { childList: true })
  observeAll()
  check()
  return () => {
    sizes.disconnect()
    children.disconnect()
  }
}
