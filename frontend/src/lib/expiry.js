// Expiry of assets: the day count of a `valid_until` against today's local
// calendar date, the lists an asset falls into, and the badge each view draws.
// Every place that counts days (asset cards, dashboard, reminder centre,
// sidebar badge) goes through `expiryDays`, so a badge, a counter and a tab
// never disagree.
import { calendarDateOf, dayCountFrom, parseInstant } from './dates.js'

export const URGENT_DAYS = 7
export const WARNING_DAYS = 30

// Calendar days from `today` (a "YYYY-MM-DD" text or { year, month, day }) to
// the date `validUntil` names: 0 on that day, negative once it has passed.
// Null for an absent, empty or unreadable value.
export function expiryDays(validUntil, today) {
  if (typeof validUntil !== 'string' || validUntil.trim() === '') return null
  const from = typeof today === 'string' ? calendarDateOf(today) : today
  return dayCountFrom(validUntil, from)
}

const hasExpiry = (validUntil) => typeof validUntil === 'string' && validUntil.trim() !== ''

// Sorts assets into the expiry lists, each in the order of `assets`:
// expired (d < 0), today (d = 0), within7 (0 ≤ d ≤ 7), within30 (0 ≤ d ≤ 30).
// Assets without a readable date fall in none. Day counts are computed once
// per distinct text.
export function groupAssetsByExpiry(assets, today) {
  const from = typeof today === 'string' ? calendarDateOf(today) : today
  const counts = new Map()
  const groups = { expired: [], today: [], within7: [], within30: [] }
  for (const asset of assets) {
    const text = asset?.valid_until
    if (!hasExpiry(text)) continue
    let d = counts.get(text)
    if (d === undefined) {
      d = dayCountFrom(text, from)
      counts.set(text, d)
    }
    if (d === null) continue
    if (d < 0) {
      groups.expired.push(asset)
      continue
    }
    if (d === 0) groups.today.push(asset)
    if (d <= URGENT_DAYS) groups.within7.push(asset)
    if (d <= WARNING_DAYS) groups.within30.push(asset)
  }
  return groups
}

// The reminder centre's tabs, in order, with the group each one lists.
export const REMINDER_TABS = [
  { key: '30days', label: '30天内', icon: '📅', group: 'within30' },
  { key: '7days', label: '7天内', icon: '⏰', group: 'within7' },
  { key: 'today', label: '今天到期', icon: '🔥', group: 'today' },
  { key: 'expired', label: '已过期', icon: '❌', group: 'expired' },
]

// A copy of `assets` sorted by the moment `valid_until` names, the earliest
// first; equal moments keep their order. Keys are read once per asset.
export function sortByExpiry(assets) {
  const keyed = assets.map((asset, index) => {
    const instant = parseInstant(asset?.valid_until)
    return { asset, index, key: instant ? instant.getTime() : Number.POSITIVE_INFINITY }
  })
  keyed.sort((a, b) => a.key - b.key || a.index - b.index)
  return keyed.map((k) => k.asset)
}

// Badge of an asset card: text and colours.
//   no date "长期有效" grey; d < 0 "已过期N天" red; d = 0 "今天到期" and 1..7 "N天后到期" orange;
//   8..30 blue; above 30 green. A text that names no date: "有效期无法识别", grey.
export function assetCardBadge(validUntil, today) {
  if (!hasExpiry(validUntil)) return { text: '长期有效', color: '#94a3b8', background: '#f1f5f9' }
  const d = expiryDays(validUntil, today)
  if (d === null) return { text: '有效期无法识别', color: '#94a3b8', background: '#f1f5f9' }
  if (d < 0) return { text: `已过期${-d}天`, color: '#dc2626', background: '#fef2f2' }
  if (d === 0) return { text: '今天到期', color: '#ea580c', background: '#fff7ed' }
  if (d <= URGENT_DAYS) return { text: `${d}天后到期`, color: '#ea580c', background: '#fff7ed' }
  if (d <= WARNING_DAYS) return { text: `${d}天后到期`, color: '#2563eb', background: '#eff6ff' }
  return { text: `${d}天后到期`, color: '#16a34a', background: '#f0fdf4' }
}

// Badge of the dashboard's expiry list: text and class (danger, warning, normal).
export function dashboardBadge(validUntil, today) {
  const d = expiryDays(validUntil, today)
  if (d === null) return { text: '', tone: 'normal' }
  if (d < 0) return { text: `已过期${-d}天`, tone: 'danger' }
  if (d === 0) return { text: '今天到期', tone: 'warning' }
  if (d <= URGENT_DAYS) return { text: `${d}天后`, tone: 'warning' }
  return { text: `${d}天后`, tone: 'normal' }
}

// Badge of a reminder card: text and class (badge-danger, badge-critical, badge-warning, badge-normal).
export function reminderBadge(validUntil, today) {
  const d = expiryDays(validUntil, today)
  if (d === null) return { text: '', tone: 'badge-normal' }
  if (d < 0) return { text: `已过期${-d}天`, tone: 'badge-danger' }
  if (d === 0) return { text: '今天到期', tone: 'badge-critical' }
  if (d <= URGENT_DAYS) return { text: `${d}天后到期`, tone: 'badge-warning' }
  return { text: `${d}天后到期`, tone: 'badge-normal' }
}
