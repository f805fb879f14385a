import { describe, expect, it } from 'vitest'
import { calendarDateOf, dayCount, displayDate, parseDateText, parseInstant } from '../../frontend/src/lib/dates.js'
import { inZone } from './support/zone.js'

const startZone = process.env.TZ
const offsets = () => [Date.UTC(2024, 0, 15), Date.UTC(2024, 6, 15)].map((t) => new Date(t).getTimezoneOffset())
const startOffsets = offsets()

const ZONE_OFFSETS_IN_JANUARY = [
  ['UTC', 0],
  ['Asia/Shanghai', -480],
  ['America/New_York', 300],
  ['Pacific/Kiritimati', -840],
  ['Pacific/Pago_Pago', 660],
]

describe('time zone switching in the test process', () => {
  it.each(ZONE_OFFSETS_IN_JANUARY)('%s is in force when set', (zone, offset) => {
    inZone(zone, () => expect(new Date(Date.UTC(2024, 0, 15)).getTimezoneOffset()).toBe(offset))
  })

  it('gives back the zone the run started in, also when the test throws', () => {
    inZone('Pacific/Kiritimati', () => {})
    expect(() => inZone('Pacific/Pago_Pago', () => { throw new Error('inside') })).toThrow('inside')
    expect(process.env.TZ).toBe(startZone)
    expect(offsets()).toEqual(startOffsets)
  })
})

describe('parseDateText', () => {
  it.each([
    ['2024-03-05', { year: 2024, month: 3, day: 5, hasTime: false, offsetMinutes: null }],
    ['2024-03-05T14:30', { hour: 14, minute: 30, second: 0, hasTime: true }],
    ['2024-03-05 14:30:59', { hour: 14, minute: 30, second: 59 }],
    ['2024-03-05T14:30:00.25Z', { millisecond: 250, offsetMinutes: 0 }],
    ['2024-03-05T14:30:00+08:00', { offsetMinutes: 480 }],
    ['2024-03-05T14:30:00-0530', { offsetMinutes: -330 }],
    ['2024-02-29', { month: 2, day: 29 }],
    ['2000-02-29', { year: 2000 }],
  ])('reads %j', (text, expected) => {
    expect(parseDateText(text)).toMatchObject(expected)
  })

  it.each([
    '', '   ', null, undefined, 42, 'not a date', '2024-3-5', '05/03/2024', '2024-03-05T1430',
    '2023-02-29', '1900-02-29', '2024-04-31', '2024-13-01', '2024-00-10', '2024-03-00',
    '2024-03-05T24:00', '2024-03-05T12:60', '2024-03-05T12:00:60', '2024-03-05T12:00+25:00', '2024-03-05Z',
  ])('refuses %j', (text) => {
    expect(parseDateText(text)).toBe(null)
    expect(displayDate(text)).toBe('')
    expect(dayCount(text)).toBe(null)
  })
})

describe('the date a text names, in every zone', () => {
  // [text, zone, date shown]
  it.each([
    ['2024-03-05', 'America/New_York', '2024-03-05'],
    ['2024-03-05', 'Asia/Shanghai', '2024-03-05'],
    ['2024-03-05', 'Pacific/Pago_Pago', '2024-03-05'],
    ['2024-03-05T23:30', 'Pacific/Kiritimati', '2024-03-05'],
    ['2024-03-05 00:00:00', 'America/New_York', '2024-03-05'],
    ['2024-03-05T23:30:00Z', 'Asia/Shanghai', '2024-03-06'],
    ['2024-03-05T23:30:00Z', 'America/New_York', '2024-03-05'],
    ['2024-03-05T02:00:00+08:00', 'UTC', '2024-03-04'],
    ['0099-12-31', 'UTC', '0099-12-31'],
  ])('%s in %s reads %s', (text, zone, shown) => {
    inZone(zone, () => expect(displayDate(text)).toBe(shown))
  })

  it.each(['UTC', 'Asia/Shanghai', 'America/New_York'])('a zone-less time is local time in %s', (zone) => {
    inZone(zone, () => {
      const d = parseInstant('2024-07-01T09:15')
      expect([d.getFullYear(), d.getMonth(), d.getDate(), d.getHours(), d.getMinutes()]).toEqual([2024, 6, 1, 9, 15])
    })
  })

  it('a zoned text is its instant', () => {
    expect(parseInstant('2024-07-01T09:15:00+08:00').getTime()).toBe(Date.UTC(2024, 6, 1, 1, 15))
  })

  it('reads the zone-less date the same in every zone', () => {
    const seen = ZONE_OFFSETS_IN_JANUARY.map(([zone]) => inZone(zone, () => calendarDateOf('2024-12-31')))
    expect(new Set(seen.map((d) => JSON.stringify(d))).size).toBe(1)
  })
})

describe('dayCount counts calendar days from today', () => {
  // [zone, now as a UTC instant, text, day count]
  it.each([
    ['Asia/Shanghai', Date.UTC(2025, 5, 9, 23, 30), '2025-06-10', 0], // 07:30 local on the 10th
    ['Asia/Shanghai', Date.UTC(2025, 5, 10, 15, 59), '2025-06-10', 0], // 23:59 local
    ['Asia/Shanghai', Date.UTC(2025, 5, 10, 16, 0), '2025-06-10', -1], // midnight local
    ['America/New_York', Date.UTC(2025, 5, 10, 23, 0), '2025-06-11', 1], // 19:00 local
    ['America/New_York', Date.UTC(2025, 5, 10, 23, 0), '2025-06-10T23:59', 0],
    ['UTC', Date.UTC(2024, 1, 28, 12), '2024-03-01', 2], // over a leap day
    ['UTC', Date.UTC(2024, 11, 31, 12), '2025-01-01', 1],
    ['UTC', Date.UTC(2025, 0, 1), '2024-01-01', -366],
    // Daylight-saving changes between today and the date.
    ['America/New_York', Date.UTC(2024, 2, 9, 17), '2024-03-11', 2], // spring forward on the 10th
    ['America/New_York', Date.UTC(2024, 2, 10, 5, 30), '2024-03-10', 0], // 00:30 on the short day
    ['America/New_York', Date.UTC(2024, 2, 11, 3, 30), '2024-03-10', 0], // 23:30 on the short day
    ['Europe/London', Date.UTC(2024, 9, 26, 22, 30), '2024-10-27', 1], // fall back on the 27th
    ['Europe/London', Date.UTC(2024, 9, 26, 22, 30), '2024-10-28', 2],
    ['Europe/London', Date.UTC(2024, 9, 27, 23, 30), '2024-10-27', 0], // 23:30 GMT, the long day's last hour
    ['Europe/London', Date.UTC(2024, 9, 28, 0, 30), '2024-10-27', -1],
    ['America/Sao_Paulo', Date.UTC(2018, 10, 4, 2), '2018-11-04', 1], // 23:00 before a midnight that never was
    ['America/Sao_Paulo', Date.UTC(2018, 10, 4, 3, 30), '2018-11-04', 0], // 01:30, the day's first hour
  ])('in %s', (zone, now, text, expected) => {
    inZone(zone, () => expect(dayCount(text, new Date(now))).toBe(expected))
  })
})
