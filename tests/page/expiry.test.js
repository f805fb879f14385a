import { afterEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { localDateText, parseInstant } from '../../frontend/src/lib/dates.js'
import {
  REMINDER_TABS,
  assetCardBadge,
  dashboardBadge,
  expiryDays,
  groupAssetsByExpiry,
  reminderBadge,
  sortByExpiry,
} from '../../frontend/src/lib/expiry.js'
import { useEventsStore } from '../../frontend/src/stores/events.js'
import { inZone } from './support/zone.js'

afterEach(() => {
  vi.useRealTimers()
})

// The calendar date `days` after a "YYYY-MM-DD" text (zone-free arithmetic).
function addDays(dateText, days) {
  const [y, m, d] = dateText.split('-').map(Number)
  const t = new Date(Date.UTC(y, m - 1, d + days))
  return `${t.getUTCFullYear()}-${String(t.getUTCMonth() + 1).padStart(2, '0')}-${String(t.getUTCDate()).padStart(2, '0')}`
}

// Local wall-clock moments ("now") in zones east, at and west of UTC, late and
// early in the day (when the UTC date differs from the local one) and on both
// sides of daylight-saving changes.
const NOWS = [
  ['UTC', '2025-06-10T12:00'],
  ['Asia/Shanghai', '2025-06-10T07:30'], // still the 9th in UTC
  ['Asia/Shanghai', '2025-06-10T23:59'],
  ['America/New_York', '2025-06-10T20:00'], // already the 11th in UTC
  ['America/New_York', '2024-03-09T23:30'], // clocks go forward tomorrow
  ['America/New_York', '2024-03-10T03:30'], // the short day itself
  ['America/Los_Angeles', '2024-11-02T22:00'], // clocks go back tomorrow
  ['Europe/London', '2024-10-27T23:30'], // the last hour of the long day
]

// [what valid_until is, day offset or a fixed text, day count, card badge, dashboard badge, reminder class, tabs]
const CASES = [
  ['yesterday', -1, -1, '已过期1天', ['已过期1天', 'danger'], 'badge-danger', ['expired']],
  ['today', 0, 0, '今天到期', ['今天到期', 'warning'], 'badge-critical', ['30days', '7days', 'today']],
  ['tomorrow', 1, 1, '1天后到期', ['1天后', 'warning'], 'badge-warning', ['30days', '7days']],
  ['in 7 days', 7, 7, '7天后到期', ['7天后', 'warning'], 'badge-warning', ['30days', '7days']],
  ['in 8 days', 8, 8, '8天后到期', ['8天后', 'normal'], 'badge-normal', ['30days']],
  ['in 30 days', 30, 30, '30天后到期', ['30天后', 'normal'], 'badge-normal', ['30days']],
  ['in 31 days', 31, 31, '31天后到期', ['31天后', 'normal'], 'badge-normal', []],
  ['today with a late time', 'T23:59', 0, '今天到期', ['今天到期', 'warning'], 'badge-critical', ['30days', '7days', 'today']],
  ['empty', '', null, '长期有效', ['', 'normal'], 'badge-normal', []],
  ['unreadable', '30/06/2025', null, '有效期无法识别', ['', 'normal'], 'badge-normal', []],
  ['an impossible date', '2025-02-30', null, '有效期无法识别', ['', 'normal'], 'badge-normal', []],
]

const rows = NOWS.flatMap(([zone, now]) => CASES.map((c) => [zone, now, ...c]))

describe('badges, counters and tabs agree on the calendar day count', () => {
  it.each(rows)('%s at %s: valid_until %s', (zone, nowText, _what, given, days, card, short, reminder, tabs) => {
    inZone(zone, () => {
      const now = parseInstant(nowText)
      const today = localDateText(now)
      expect(today).toBe(nowText.slice(0, 10))
      const validUntil =
        typeof given === 'number' ? addDays(today, given) : given.startsWith('T') ? `${today}${given}` : given

      expect(expiryDays(validUntil, today)).toBe(days)
      expect(assetCardBadge(validUntil, today).text).toBe(card)
      const dash = dashboardBadge(validUntil, today)
      expect([dash.text, dash.tone]).toEqual(short)
      expect(reminderBadge(validUntil, today).tone).toBe(reminder)

      const groups = groupAssetsByExpiry([{ id: 1, valid_until: validUntil }], today)
      expect(REMINDER_TABS.filter((t) => groups[t.group].length === 1).map((t) => t.key)).toEqual(tabs)
      // The sidebar badge, the dashboard counter and the strip count within30 + expired.
      const counted = groups.within30.length + groups.expired.length
      expect(counted).toBe(tabs.length > 0 ? 1 : 0)
    })
  })

  it('colours the card badge by the day count', () => {
    const today = '2025-06-10'
    expect(assetCardBadge(addDays(today, 7), today).color).toBe('#ea580c')
    expect(assetCardBadge(addDays(today, 8), today).color).toBe('#2563eb')
    expect(assetCardBadge(addDays(today, 30), today).color).toBe('#2563eb')
    expect(assetCardBadge(addDays(today, 31), today).color).toBe('#16a34a')
    expect(assetCardBadge(addDays(today, -1), today).color).toBe('#dc2626')
    expect(assetCardBadge(null, today).color).toBe('#94a3b8')
  })
})

describe('expiry lists', () => {
  it('keep the order of the asset list and skip assets without a date', () => {
    const today = '2025-06-10'
    const assets = [
      { id: 1, valid_until: '2025-06-20' },
      { id: 2, valid_until: '2025-06-01' },
      { id: 3, valid_until: null },
      { id: 4, valid_until: '2025-06-12' },
      { id: 5 },
      { id: 6, valid_until: '2025-06-05' },
    ]
    const groups = groupAssetsByExpiry(assets, today)
    expect(groups.within30.map((a) => a.id)).toEqual([1, 4])
    expect(groups.within7.map((a) => a.id)).toEqual([4])
    expect(groups.expired.map((a) => a.id)).toEqual([2, 6])
  })

  it('sort a tab by expiry date, the longest expired first, ties in list order', () => {
    const assets = [
      { id: 1, valid_until: '2025-06-08' },
      { id: 2, valid_until: '2025-06-05' },
      { id: 3, valid_until: '2025-06-30' },
      { id: 4, valid_until: '2025-06-05' },
      { id: 5, valid_until: '2025-06-13' },
    ]
    expect(sortByExpiry(assets).map((a) => a.id)).toEqual([2, 4, 1, 5, 3])
  })
})

describe('the store follows the local date', () => {
  it('works the expiry lists out again when the date changes while the page stays open', () => {
    inZone('Asia/Shanghai', () => {
      vi.useFakeTimers({ toFake: ['Date'] })
      vi.setSystemTime(parseInstant('2025-06-10T23:50'))
      setActivePinia(createPinia())
      const store = useEventsStore()
      store.assets = [{ id: 1, valid_until: '2025-06-10' }, { id: 2, valid_until: '2025-06-11' }]
      expect(store.today).toBe('2025-06-10')
      expect(store.todaysExpiringAssets.map((a) => a.id)).toEqual([1])
      expect(store.expiredAssets).toEqual([])

      vi.setSystemTime(parseInstant('2025-06-11T00:01'))
      store.refreshToday()
      expect(store.today).toBe('2025-06-11')
      expect(store.todaysExpiringAssets.map((a) => a.id)).toEqual([2])
      expect(store.expiredAssets.map((a) => a.id)).toEqual([1])
      expect(store.expiringIn30Days.length + store.expiredAssets.length).toBe(2)
    })
  })
})
