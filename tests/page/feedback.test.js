import { afterEach, describe, expect, it, vi } from 'vitest'
import {
  FEEDBACK_HISTORY_KEY,
  addFeedbackHistory,
  buildFeedbackReport,
  clearFeedbackHistory,
  configuredFeedbackAddress,
  deleteFeedbackHistory,
  feedbackAddressFrom,
  feedbackFailureText,
  historyEntry,
  readFeedbackHistory,
  sendFeedback,
} from '../../frontend/src/lib/feedback.js'

const ADDRESS = 'https://feedback.example/api/report'
const report = { type: 'bug', content: 'x' }

// A fetch that answers with `body` (text) at `status`, as a browser would.
function answering(status, body, contentType = 'application/json') {
  return vi.fn(async () => new Response(body, { status, headers: { 'Content-Type': contentType } }))
}

async function outcome(fetchImpl, options = {}) {
  try {
    await sendFeedback(ADDRESS, report, { fetchImpl, ...options })
    return 'accepted'
  } catch (err) {
    return feedbackFailureText(err)
  }
}

describe('sending a report', () => {
  it.each([
    ['success at 200', answering(200, '{"success":true}'), 'accepted'],
    ['success at 500 (the body decides, not the status)', answering(500, '{"success":true}'), 'accepted'],
    ['refusal with an error text', answering(400, '{"success":false,"error":"内容过长"}'), '发送失败：内容过长'],
    ['refusal without an error text', answering(200, '{"success":false}'), '发送失败：发送失败'],
    ['a reply that is not an object', answering(200, 'null'), '发送失败：发送失败'],
    ['a network error', vi.fn(async () => Promise.reject(new TypeError('Failed to fetch'))), '发送失败：Failed to fetch'],
    ['a failure without a message', vi.fn(async () => Promise.reject(new Error(''))), '发送失败：网络错误'],
  ])('%s', async (_, fetchImpl, expected) => {
    expect(await outcome(fetchImpl)).toBe(expected)
  })

  it('an HTML error page ends in the parse error of its body', async () => {
    const text = await outcome(answering(502, '<html><body>Bad Gateway</body></html>', 'text/html'))
    expect(text).toMatch(/^发送失败：.+/)
    expect(text).not.toBe('发送失败：网络错误')
    expect(text).not.toBe('发送失败：发送失败')
  })

  it('posts the report as JSON to the address itself', async () => {
    const fetchImpl = answering(200, '{"success":true}')
    await sendFeedback(ADDRESS, report, { fetchImpl })
    const [url, init] = fetchImpl.mock.calls[0]
    expect(url).toBe(ADDRESS)
    expect(init.method).toBe('POST')
    expect(init.headers).toEqual({ 'Content-Type': 'application/json' })
    expect(init.body).toBe(JSON.stringify(report))
  })

  it('gives up after the time-out with its own reason, also while the body is still coming', async () => {
    vi.useFakeTimers()
    try {
      // One service never answers; the other sends its headers and then stalls.
      const silent = vi.fn(
        (_, init) =>
          new Promise((_, reject) => init.signal.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError'))))
      )
      const stalled = vi.fn(async (_, init) => ({
        json: () =>
          new Promise((_, reject) => init.signal.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')))),
      }))
      for (const fetchImpl of [silent, stalled]) {
        const pending = outcome(fetchImpl)
        await vi.advanceTimersByTimeAsync(19_999)
        expect(fetchImpl.mock.calls[0][1].signal.aborted).toBe(false)
        await vi.advanceTimersByTimeAsync(1)
        expect(await pending).toBe('发送失败：请求超时（20 秒内没有回复）')
      }
    } finally {
      vi.useRealTimers()
    }
  })
})

describe('the report', () => {
  it('holds its keys in order, the content as typed, and the counts', () => {
    const now = new Date(2026, 11, 16, 9, 5, 7)
    const body = buildFeedbackReport({
      type: 'feature',
      content: '  前后有空格  ',
      counts: { events: 3, assets: 2, persons: 1 },
      now,
      platform: 'Linux x86_64',
    })
    expect(Object.keys(body)).toEqual(['type', 'typeLabel', 'content', 'app', 'version', 'time', 'os', 'stats'])
    expect(body).toEqual({
      type: 'feature',
      typeLabel: '功能需求',
      content: '  前后有空格  ',
      app: 'Orvane Orvane (Orvane)',
      version: '2.0.0',
      time: now.toLocaleString('zh-CN'),
      os: 'Linux x86_64',
      stats: { events: 3, assets: 2, persons: 1 },
    })
    expect(buildFeedbackReport({ type: 'bug', content: 'x', counts: body.stats, platform: '' }).os).toBe('Unknown')
  })
})

describe('the feedback address', () => {
  it.each([
    ['https://feedback.example/api', 'https://feedback.example/api'],
    ['http://127.0.0.1:8123/report', 'http://127.0.0.1:8123/report'],
    ['http://localhost:9000/', 'http://localhost:9000/'],
    ['http://[::1]:9000/', 'http://[::1]:9000/'],
    ['http://feedback.example/api', null],
    ['http://10.0.0.5/api', null],
    ['ftp://feedback.example/', null],
    ['not an address', null],
    ['', null],
    [undefined, null],
  ])('setting %j gives %j', (setting, expected) => {
    expect(feedbackAddressFrom(setting)).toBe(expected)
  })

  const door = { protocol: 'http:', hostname: '127.0.0.1', hash: '#key=K&feedback=http://127.0.0.1:4567/fb' }
  it.each([
    ['the door may name a loopback address', door, undefined, 'http://127.0.0.1:4567/fb'],
    ['the door may not name another host', { ...door, hash: '#key=K&feedback=https://elsewhere.example/' }, undefined, null],
    ['the window ignores the fragment', { ...door, protocol: 'orvane:', hostname: 'app' }, ADDRESS, ADDRESS],
    ['a page on another host ignores it', { ...door, hostname: 'example.com' }, undefined, null],
    ['without a fragment the setting holds', { ...door, hash: '#key=K' }, ADDRESS, ADDRESS],
  ])('%s', (_, location, setting, expected) => {
    expect(configuredFeedbackAddress({ setting, location })).toBe(expected)
  })
})

describe('the local history', () => {
  afterEach(() => localStorage.clear())

  const entry = (id, type = 'bug') => ({ id, type, content: `第 ${id} 条`, created_at: new Date(id).toISOString() })
  const stored = () => localStorage.getItem(FEEDBACK_HISTORY_KEY)

  it('keeps the newest first, read afresh before each change', () => {
    expect(readFeedbackHistory(localStorage)).toEqual([])
    addFeedbackHistory(localStorage, entry(1))
    // Another view changed the stored list meanwhile: its change is kept.
    localStorage.setItem(FEEDBACK_HISTORY_KEY, JSON.stringify([entry(2), entry(1)]))
    const shown = addFeedbackHistory(localStorage, entry(3), [entry(1)])
    expect(shown.map((e) => e.id)).toEqual([3, 2, 1])
    expect(JSON.parse(stored()).map((e) => e.id)).toEqual([3, 2, 1])
  })

  it('deletes every entry with the id and keeps the others in order', () => {
    localStorage.setItem(FEEDBACK_HISTORY_KEY, JSON.stringify([entry(3), entry(2), entry(2), entry(1)]))
    expect(deleteFeedbackHistory(localStorage, 2).map((e) => e.id)).toEqual([3, 1])
    expect(JSON.parse(stored()).map((e) => e.id)).toEqual([3, 1])
  })

  it('clearing removes the key, not just the entries', () => {
    localStorage.setItem(FEEDBACK_HISTORY_KEY, JSON.stringify([entry(1)]))
    expect(clearFeedbackHistory(localStorage)).toEqual([])
    expect(stored()).toBeNull()
  })

  it.each(['{not json', '{"a":1}', '5'])('a stored text %j that is no list shows empty and is never overwritten', (text) => {
    localStorage.setItem(FEEDBACK_HISTORY_KEY, text)
    expect(readFeedbackHistory(localStorage)).toEqual([])
    expect(addFeedbackHistory(localStorage, entry(1), [])).toEqual([])
    expect(deleteFeedbackHistory(localStorage, 1, [])).toEqual([])
    expect(stored()).toBe(text)
    clearFeedbackHistory(localStorage)
    expect(stored()).toBeNull()
  })

  it('an entry carries the moment as a number and as ISO text', () => {
    const now = new Date(Date.UTC(2026, 11, 16, 14, 5, 9, 123))
    expect(historyEntry('other', ' 原文 ', now)).toEqual({
      id: now.getTime(),
      type: 'other',
      content: ' 原文 ',
      created_at: '2026-12-16T14:05:09.123Z',
    })
  })
})
