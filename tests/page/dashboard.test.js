import { afterEach, describe, expect, it, vi } from 'vitest'
import { parseInstant } from '../../frontend/src/lib/dates.js'
import { countRecentEvents, datePart, greetingLine, latestEvents, timeOfDay } from '../../frontend/src/lib/dashboard.js'
import { watchLocalDate } from '../../frontend/src/lib/localDateClock.js'
import { inZone, useZone } from './support/zone.js'

afterEach(() => {
  vi.useRealTimers()
})

describe('greetingLine', () => {
  it.each([
    ['2025-06-09', '2025年6月9日 周一'],
    ['2025-06-08', '2025年6月8日 周日'],
    ['2024-02-29', '2024年2月29日 周四'],
    ['2026-12-31', '2026年12月31日 周四'],
  ])('%s', (today, start) => {
    expect(greetingLine(today)).toBe(`${start} · 打开软件 30 秒，知道今天发生什么`)
  })
})

describe('countRecentEvents counts event times within the last 7 × 24 hours', () => {
  it.each(['UTC', 'America/New_York', 'Asia/Shanghai'])('in %s', (zone) => inZone(zone, () => {
    const now = parseInstant('2025-06-10T12:00')
    const events = [
      { event_time: '2025-06-03T12:00' }, // exactly 7 × 24 h before: counted
      { event_time: '2025-06-03T11:59' }, // a minute older
      { event_time: '2025-06-10T12:00' }, // now: counted
      { event_time: '2025-06-11T09:00' }, // tomorrow
      { event_time: '2025-06-08' }, // a date alone, local midnight: counted
      { event_time: ' 2025-06-09T08:00' }, // read despite the leading blank: counted
      { event_time: '2025-06-03T23:00:00-14:00' }, // 13:00 UTC on the 4th: within the week in every zone here
      { event_time: '2025-05-27T12:00' }, // two weeks old
      { event_time: 'soon' },
      { event_time: '' },
    ]
    expect(countRecentEvents(events, now)).toBe(5)
  }))
})

describe('latestEvents', () => {
  const at = (id, event_time) => ({ id, event_time })

  it('keeps the ten latest of fifteen, latest first', () => {
    const events = Array.from({ length: 15 }, (_, i) => at(i + 1, `2025-01-${String(i + 1).padStart(2, '0')}T10:00`))
    expect(latestEvents(events).map((e) => e.id)).toEqual([15, 14, 13, 12, 11, 10, 9, 8, 7, 6])
  })

  it('keeps equal times in list order and puts unreadable times last', () => {
    const events = [at(1, 'later'), at(2, '2025-01-02T10:00'), at(3, '2025-01-05'), at(4, '2025-01-02T10:00'), at(5, '2025-01-03')]
    expect(latestEvents(events).map((e) => e.id)).toEqual([3, 5, 2, 4, 1])
    expect(latestEvents(events, 3).map((e) => e.id)).toEqual([3, 5, 2])
    expect(latestEvents([])).toEqual([])
  })

  // A zoned time is its instant, which may fall on a later local date than the
  // one written; the two latest of three, in the zone each case is about.
  it.each([
    ['Asia/Shanghai', '23:00 on the 9th at -14:00 is 21:00 on the 10th here, the latest',
      ['2025-01-10T10:00', '2025-01-05T10:00', '2025-01-09T23:00:00-14:00'], [3, 1]],
    ['America/New_York', 'the same time is 08:00 on the 10th here, before 10:00',
      ['2025-01-10T10:00', '2025-01-05T10:00', '2025-01-09T23:00:00-14:00'], [1, 3]],
    ['Pacific/Kiritimati', '23:30 on the 9th at -12:00 is 01:30 on the 11th here, two days on, and still enters the top',
      ['2025-01-11T02:00', '2025-01-11T01:00', '2025-01-09T23:30:00-12:00'], [1, 3]],
  ])('in %s: %s', (zone, _, times, expected) => {
    inZone(zone, () => {
      const events = times.map((time, i) => at(i + 1, time))
      expect(latestEvents(events, 2).map((e) => e.id)).toEqual(expected)
    })
  })
})

describe('event time parts', () => {
  it.each([
    ['2025-06-10T09:30', '09:30', '2025-06-10'],
    ['2025-06-10', '', '2025-06-10'],
    ['2025-06-10 09:30', '', '2025-06-10 09:30'],
    [null, '', ''],
  ])('%s', (text, time, date) => {
    expect(timeOfDay(text)).toBe(time)
    expect(datePart(text)).toBe(date)
  })
})

describe('watchLocalDate in America/New_York', () => {
  useZone('America/New_York')

  it('checks the date just after local midnight and when the window regains focus', () => {
    vi.useFakeTimers()
    vi.setSystemTime(parseInstant('2025-06-10T23:59:30'))
    const seen = []
    const win = new EventTarget()
    const stop = watchLocalDate(() => seen.push(new Date().getDate()), { win, doc: null })
    vi.advanceTimersByTime(29_000)
    expect(seen).toEqual([])
    vi.advanceTimersByTime(2_000)
    expect(seen).toEqual([11])
    win.dispatchEvent(new Event('focus'))
    expect(seen).toEqual([11, 11])
    stop()
    win.dispatchEvent(new Event('focus'))
    vi.advanceTimersByTime(48 * 3600_000)
    expect(seen).toEqual([11, 11])
  })
})
