import { describe, expect, it } from 'vitest'
import { fittingTagCount } from '../../frontend/src/lib/tagFit.js'

const pills = { gap: 6, moreWidth: 30 }

describe('fittingTagCount', () => {
  it.each([
    ['no tags', [], 100, {}, 0],
    ['all fit exactly', [40, 40, 40], 132, {}, 3],
    ['one pixel short: the last gives way to "+N"', [40, 40, 40], 131, {}, 2],
    ['room kept for "+N" pushes out one more', [40, 40, 40], 100, {}, 1],
    ['"+N" alone when the first tag does not fit beside it', [80, 20], 100, {}, 0],
    ['nothing when even "+N" does not fit', [20], 10, {}, 0],
    ['one wide tag fits alone', [140], 140, {}, 1],
    ['more tags than measured: "+N" is always kept', [40, 40, 40], 132, { total: 12 }, 2],
    ['more tags than measured, room for all measured and "+N"', [40, 40, 40], 168, { total: 12 }, 3],
    ['a later narrow tag never jumps the queue', [40, 90, 10], 110, {}, 1],
  ])('%s', (_, widths, available, extra, count) => {
    expect(fittingTagCount(widths, available, { ...pills, ...extra })).toBe(count)
  })
})
