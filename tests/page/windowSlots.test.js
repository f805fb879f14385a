import { describe, expect, it } from 'vitest'
import {
  anchoredViewTop,
  firstWindowRow,
  sameItem,
  slotEntries,
  slotRowCount,
  viewAnchor,
} from '../../frontend/src/lib/windowSlots.js'

// 100 px rows, a 450 px view: 5 rows in sight + 1 + 2 × 2 overscan = 10 slot rows.
const base = { itemCount: 1000, columns: 1, rowStride: 100, viewHeight: 450, overscan: 2 }
// What the list draws with the view at `viewTop`.
function at(viewTop, more = {}) {
  const { itemCount, columns, rowStride, viewHeight, overscan, heldRow } = { ...base, ...more }
  const slotRows = slotRowCount(viewHeight, rowStride, overscan)
  const rowCount = Math.ceil(itemCount / columns)
  const firstRow = firstWindowRow({ rowCount, slotRows, rowStride, viewTop, overscan, heldRow })
  return slotEntries({ itemCount, columns, firstRow, slotRows })
}
const indexes = (entries) => entries.map((e) => e.index).sort((a, b) => a - b)
const slotOfEach = (entries) => new Map(entries.map((e) => [e.index, e.slot]))

describe('window slots', () => {
  it('draws the rows in sight and the margins, always as many slots, each used once', () => {
    for (const [viewTop, first, last] of [
      [0, 0, 9], // at the top the margin goes below
      [150, 0, 9],
      [450, 2, 11],
      [5000, 48, 57],
      [99_550, 990, 999], // moved back from the end
      [200_000, 990, 999],
    ]) {
      const entries = at(viewTop)
      expect(indexes(entries), `view at ${viewTop}`).toEqual(Array.from({ length: 10 }, (_, i) => first + i))
      expect(entries.map((e) => e.slot)).toEqual([...Array(10).keys()])
      expect(last).toBe(first + 9)
    }
  })

  it('keeps every item that stays in the window in its slot, whatever the scroll', () => {
    for (const columns of [1, 3]) {
      let before = slotOfEach(at(0, { columns, itemCount: 3000 }))
      for (let viewTop = 37; viewTop < 6000; viewTop += 37) {
        const now = slotOfEach(at(viewTop, { columns, itemCount: 3000 }))
        for (const [index, slot] of now) if (before.has(index)) expect(slot).toBe(before.get(index))
        expect(now.size).toBe(30 / (3 / columns))
        before = now
      }
    }
  })

  it('draws a short list whole and an empty one not at all', () => {
    expect(indexes(at(0, { itemCount: 4 }))).toEqual([0, 1, 2, 3])
    expect(indexes(at(300, { itemCount: 4 }))).toEqual([0, 1, 2, 3])
    expect(at(0, { itemCount: 0 })).toEqual([])
    // a last row that is not full: rows 1 to 10 of 11
    expect(indexes(at(100_000, { itemCount: 31, columns: 3 }))).toEqual(Array.from({ length: 28 }, (_, i) => i + 3))
  })
})

describe('the window around the focused row', () => {
  // The focus moves the view at once; the list measures it a frame later. Till
  // then the window holds the focused row and the rows Tab and Shift+Tab reach
  // from it. [case, view top as last measured, focused row, first and last row drawn]
  const cases = [
    ['the focused row and its neighbours in the window already', 0, 5, 0, 9],
    ['Tab reached the last row drawn', 0, 9, 1, 10],
    ['held Tab went on for twenty rows within a frame', 0, 30, 22, 31],
    ['held Shift+Tab went back to the first row', 5000, 0, 0, 9],
    ['held Shift+Tab went back past the window', 5000, 40, 39, 48],
    ['Tab reached the last row of the list', 0, 999, 990, 999],
    ['no row holds the focus', 5000, null, 48, 57],
  ]
  it.each(cases)('%s', (_, viewTop, heldRow, first, last) => {
    expect(indexes(at(viewTop, { heldRow }))).toEqual(Array.from({ length: 10 }, (_, i) => first + i))
    expect(last).toBe(first + 9)
  })

  it('keeps the row after the focused one where the window is too short for both neighbours', () => {
    // 2 slot rows: one row in sight, one more, no margins.
    expect(indexes(at(0, { viewHeight: 100, overscan: 0, heldRow: 6 }))).toEqual([6, 7])
  })
})

describe('the first row in sight across a change of columns', () => {
  const rowStride = 216 // 200 px cards and a 16 px gap
  // [view top, columns before, columns after, the first item wholly in sight before and after]
  const cases = [
    [22_498 * rowStride + 30, 2, 1, 44_998],
    [14_999 * rowStride, 3, 2, 44_997],
    [15_000 * rowStride - 1, 3, 2, 45_000],
    [14_999 * rowStride + 1, 2, 3, 30_000],
    [1, 1, 3, 1],
  ]
  for (const [viewTop, before, after, index] of cases) {
    it(`keeps item ${index} first in sight, as far down, when ${before} columns become ${after}`, () => {
      const anchor = viewAnchor({ viewTop, rowStride, columns: before })
      expect(anchor.index).toBe(index)
      const top = anchoredViewTop(anchor, { rowStride, columns: after })
      const row = Math.ceil(top / rowStride) + 0 // not -0 where the list top comes into sight
      expect(row).toBe(Math.floor(index / after))
      expect(row * rowStride - top).toBe(Math.ceil(viewTop / rowStride) * rowStride - viewTop)
    })
  }

  it('holds nothing while the list top is in sight', () => {
    expect(viewAnchor({ viewTop: 0, rowStride, columns: 2 })).toBeNull()
    expect(viewAnchor({ viewTop: -120, rowStride, columns: 2 })).toBeNull()
  })
})

describe('the same record', () => {
  it.each([
    [{ id: 1 }, { id: 1 }, true],
    [{ id: 1 }, { id: 2 }, false],
    [{ id: null, label: '无' }, { id: null, label: '无' }, false],
    [undefined, { id: 1 }, false],
    ['a', 'a', true],
  ])('%j and %j: %s', (a, b, same) => {
    expect(sameItem(a, b)).toBe(same)
  })
})

