// How many of a row's tags show whole, in order, in `available` pixels: pills
// of the given `widths` with `gap` between them. When some are left out (or
// `total` counts more tags than were measured), the row ends in a "+N" pill
// of `moreWidth`, and the tags shown leave room for it.
export function fittingTagCount(widths, available, { gap, moreWidth, total = widths.length }) {
  if (total === widths.length) {
    let all = 0
    widths.forEach((width, i) => (all += (i > 0 ? gap : 0) + width))
    if (all <= available) return widths.length
  }
  let used = moreWidth
  let count = 0
  for (const width of widths) {
    if (used + gap + width > available) break
    used += gap + width
    count += 1
  }
  return count
}
