// What the dashboard works out from the store's lists: the greeting line, the
// count of events of the last seven days, the latest events and the parts of
// an event time it shows.
import { calendarDateOf, localDateText, parseInstant, weekdayOf } from './dates.js'

const WEEKDAYS = ['周日', '周一', '周二', '周三', '周四', '周五', '周六']
const DAY_MS = 24 * 60 * 60 * 1000
const WEEK_MS = 7 * DAY_MS

// The written date ("YYYY-MM-DD") at the start of a time text, or null. A
// zone-less text names that local date; a zoned one lies within a day of it,
// so comparing written dates with a margin of two days rules texts out
// without reading them whole.
function writtenDay(text) {
  return typeof text === 'string' && text.length >= 10 && text[4] === '-' && text[7] === '-' ? text.slice(0, 10) : null
}
export const LATEST_EVENT_COUNT = 10

// "2025年6月9日 周一 · 打开软件 30 秒，知道今天发生什么" for the date text "2025-06-09".
export function greetingLine(todayText) {
  const date = calendarDateOf(todayText)
  if (!date) return ''
  return `${date.year}年${date.month}月${date.day}日 ${WEEKDAYS[weekdayOf(date)]} · 打开软件 30 秒，知道今天发生什么`
}

// The number of events whose `event_time` moment lies in [now − 7 days, now].
export function countRecentEvents(events, now = new Date()) {
  const end = now.getTime()
  const start = end - WEEK_MS
  const firstDay = localDateText(new Date(start - 2 * DAY_MS))
  const lastDay = localDateText(new Date(end + 2 * DAY_MS))
  let count = 0
  for (const event of events) {
    const day = writtenDay(event?.event_time)
    if (day !== null && (day < firstDay || day > lastDay)) continue
    const instant = parseInstant(event?.event_time)
    if (!instant) continue
    const t = instant.getTime()
    if (t >= start && t <= end) count += 1
  }
  return count
}

// The `limit` events with the latest `event_time` moment, latest first; equal
// moments keep the order of `events`, and times that cannot be read come
// last. One pass over the list, each time read once.
export function latestEvents(events, limit = LATEST_EVENT_COUNT) {
  if (limit <= 0) return []
  const top = [] // { key, event }, sorted by key descending, stable
  let floorDay = '' // once the top is full, texts written before this day cannot enter it
  for (const event of events) {
    const day = writtenDay(event?.event_time)
    if (day !== null && day < floorDay) continue
    const instant = parseInstant(event?.event_time)
    const key = instant ? instant.getTime() : Number.NEGATIVE_INFINITY
    if (top.length === limit && key <= top[top.length - 1].key) continue
    let at = top.length
    while (at > 0 && top[at - 1].key < key) at -= 1
    top.splice(at, 0, { key, event })
    if (top.length > limit) top.pop()
    if (top.length === limit) {
      const lowest = top[limit - 1].key
      floorDay = Number.isFinite(lowest) ? localDateText(new Date(lowest - 2 * DAY_MS)) : ''
    }
  }
  return top.map((entry) => entry.event)
}

// The part of an event time after its first "T" ("" without one).
export function timeOfDay(eventTime) {
  const text = eventTime ?? ''
  const at = text.indexOf('T')
  return at < 0 ? '' : text.slice(at + 1)
}

// The part of an event time before its first "T" (the whole text without one).
export function datePart(eventTime) {
  const text = eventTime ?? ''
  const at = text.indexOf('T')
  return at < 0 ? text : text.slice(0, at)
}
