// The page's one reading of date texts. Stored dates come in a few fixed forms
// ("YYYY-MM-DD", "YYYY-MM-DDTHH:MM", "YYYY-MM-DD HH:MM:SS", optionally with
// fractional seconds and a zone); each is read by the explicit parser below and
// never by `new Date(text)`, whose reading of these forms differs between engines.
//
// A text without a zone names a local calendar date (and time): "2024-03-05"
// is the fifth of March wherever the page runs. A text with a zone ("Z",
// "+08:00") names an instant, and its calendar date is the local date of that
// instant.

const DATE_TEXT =
  /^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{1,9}))?)?\s*(Z|[+-]\d{2}:?\d{2})?)?$/

const MS_PER_DAY = 86_400_000

function isLeapYear(year) {
  return (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0
}

function daysInMonth(year, month) {
  return [31, isLeapYear(year) ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31][month - 1]
}

// Splits a date text into its parts, or null when it is not one of the known
// forms or names an impossible date or time (2023-02-29, 24:00).
export function parseDateText(text) {
  if (typeof text !== 'string') return null
  const m = DATE_TEXT.exec(text.trim())
  if (!m) return null
  const year = Number(m[1])
  const month = Number(m[2])
  const day = Number(m[3])
  const hasTime = m[4] !== undefined
  const hour = hasTime ? Number(m[4]) : 0
  const minute = hasTime ? Number(m[5]) : 0
  const second = m[6] !== undefined ? Number(m[6]) : 0
  const millisecond = m[7] !== undefined ? Math.floor(Number(`0.${m[7]}`) * 1000) : 0
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return null
  if (hour > 23 || minute > 59 || second > 59) return null
  let offsetMinutes = null
  if (m[8] !== undefined) {
    if (m[8] === 'Z') {
      offsetMinutes = 0
    } else {
      const sign = m[8][0] === '-' ? -1 : 1
      const digits = m[8].slice(1).replace(':', '')
      const oh = Number(digits.slice(0, 2))
      const om = Number(digits.slice(2, 4))
      if (oh > 23 || om > 59) return null
      offsetMinutes = sign * (oh * 60 + om)
    }
  }
  return { year, month, day, hour, minute, second, millisecond, hasTime, offsetMinutes }
}

// The instant a date text names, as a Date: a zoned text at its instant, a
// zone-less text in local time (a date alone at local midnight). Null when
// the text is not a date.
export function parseInstant(text) {
  const p = parseDateText(text)
  if (!p) return null
  if (p.offsetMinutes !== null) {
    const utc = utcMillis(p.year, p.month, p.day, p.hour, p.minute, p.second, p.millisecond)
    return new Date(utc - p.offsetMinutes * 60_000)
  }
  const d = new Date(2000, 0, 1)
  d.setFullYear(p.year, p.month - 1, p.day)
  d.setHours(p.hour, p.minute, p.second, p.millisecond)
  return d
}

// The local calendar date of a Date, as { year, month, day }.
export function localCalendarDate(date) {
  return { year: date.getFullYear(), month: date.getMonth() + 1, day: date.getDate() }
}

// The calendar date a text names: the written date of a zone-less text, the
// local date of the instant of a zoned one. Null when the text is not a date.
export function calendarDateOf(text) {
  const p = parseDateText(text)
  if (!p) return null
  if (p.offsetMinutes === null) return { year: p.year, month: p.month, day: p.day }
  return localCalendarDate(parseInstant(text))
}

function pad(n, width = 2) {
  return String(n).padStart(width, '0')
}

// "YYYY-MM-DD" of a calendar date.
export function formatCalendarDate(date) {
  return `${pad(date.year, 4)}-${pad(date.month)}-${pad(date.day)}`
}

// The date shown for a stored text ("2024-03-05"), or the empty text when the
// text is missing or not a date.
export function displayDate(text) {
  const date = calendarDateOf(text)
  return date ? formatCalendarDate(date) : ''
}

// Date.UTC maps the years 0..99 to 1900..1999; setUTCFullYear does not.
function utcMillis(year, month, day, hour = 0, minute = 0, second = 0, ms = 0) {
  const d = new Date(0)
  d.setUTCFullYear(year, month - 1, day)
  d.setUTCHours(hour, minute, second, ms)
  return d.getTime()
}

function dayNumber(date) {
  return Math.round(utcMillis(date.year, date.month, date.day) / MS_PER_DAY)
}

// Whole calendar days from today's local date to the date the text names:
// 0 for today, 1 for tomorrow, -1 for yesterday. Counted on calendar dates, so
// a daylight-saving change in between does not shift it. Null when the text is
// missing or not a date.
export function dayCount(text, now = new Date()) {
  return dayCountFrom(text, localCalendarDate(now))
}

// The value of a local date-time input for a moment: "YYYY-MM-DDTHH:MM" in
// local time, to the minute.
export function formatLocalDateTimeInput(date = new Date()) {
  return `${localDateText(date)}T${pad(date.getHours())}:${pad(date.getMinutes())}`
}

// The moment a date text names for the relation scores, in milliseconds: a
// date alone at 00:00 UTC of that day, a date with a time of day in local time
// (or at its zone when it carries one). Null when the text is not a date.
export function relationMoment(text) {
  const p = parseDateText(text)
  if (!p) return null
  if (!p.hasTime) return utcMillis(p.year, p.month, p.day)
  return parseInstant(text).getTime()
}

// Today's local calendar date as "YYYY-MM-DD".
export function localDateText(now = new Date()) {
  return formatCalendarDate(localCalendarDate(now))
}

// Whole calendar days from the calendar date `from` ({ year, month, day }) to
// the date the text names. Null when the text is missing or not a date.
export function dayCountFrom(text, from) {
  const date = calendarDateOf(text)
  if (!date || !from) return null
  return dayNumber(date) - dayNumber(from)
}

// The weekday of a calendar date, 0 for Sunday to 6 for Saturday.
export function weekdayOf(date) {
  return (((dayNumber(date) + 4) % 7) + 7) % 7
}

// Milliseconds from `now` to the start of the next local calendar day (or to
// the first hour that exists on it, when a daylight-saving change skips its
// midnight).
export function msUntilNextLocalDay(now = new Date()) {
  const next = new Date(now.getTime())
  next.setHours(24, 0, 0, 0)
  return Math.max(0, next.getTime() - now.getTime())
}
