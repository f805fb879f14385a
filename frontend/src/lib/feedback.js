// Feedback: the report sent to the maker's feedback service, the reading of
// its reply, the address the page sends to, and the local history of the
// reports the service accepted (local storage, newest first).

export const FEEDBACK_HISTORY_KEY = 'orvane_feedback_history'
export const FEEDBACK_TIMEOUT_MS = 20_000

export const FEEDBACK_TYPES = [
  { key: 'bug', label: 'Bug 报告', color: '#e53935' },
  { key: 'feature', label: '功能需求', color: '#1e88e5' },
  { key: 'suggestion', label: '优化建议', color: '#43a047' },
  { key: 'other', label: '其他反馈', color: '#757575' },
]

export function feedbackType(key) {
  return FEEDBACK_TYPES.find((t) => t.key === key) ?? null
}

const APP_NAME = 'Orvane Orvane (Orvane)'
const REPORT_VERSION = '2.0.0'

// The report, its keys in the order the service reads them. `content` is the
// description exactly as typed.
export function buildFeedbackReport({ type, content, counts, now = new Date(), platform }) {
  return {
    type,
    typeLabel: feedbackType(type)?.label ?? '',
    content,
    app: APP_NAME,
    version: REPORT_VERSION,
    time: now.toLocaleString('zh-CN'),
    os: platform ? platform : 'Unknown',
    stats: { events: counts.events, assets: counts.assets, persons: counts.persons },
  }
}

function isLoopbackHost(hostname) {
  return hostname === 'localhost' || hostname === '[::1]' || /^127(\.\d{1,3}){3}$/.test(hostname)
}

// The feedback address from its setting: an https address, or an http one on
// this machine's loopback. Anything else gives null (nothing is sent).
export function feedbackAddressFrom(text) {
  if (typeof text !== 'string' || text.trim() === '') return null
  let url
  try {
    url = new URL(text.trim())
  } catch {
    return null
  }
  if (url.protocol === 'https:') return url.href
  if (url.protocol === 'http:' && isLoopbackHost(url.hostname)) return url.href
  return null
}

// The address the page sends to: the build setting VITE_FEEDBACK_URL. A page
// served by the loopback door (a browser on 127.0.0.1, as in the browser
// tests) may name another loopback address in its address fragment
// ("&feedback=http://127.0.0.1:PORT/"); nowhere else is that read, and it can
// never point off this machine.
export function configuredFeedbackAddress({ setting = import.meta.env.VITE_FEEDBACK_URL, location = globalThis.location } = {}) {
  if (location && location.protocol === 'http:' && isLoopbackHost(location.hostname)) {
    const override = new URLSearchParams(String(location.hash ?? '').replace(/^#/, '')).get('feedback')
    if (override) {
      const address = feedbackAddressFrom(override)
      if (address && isLoopbackHost(new URL(address).hostname)) return address
    }
  }
  return feedbackAddressFrom(setting)
}

// Posts the report and reads the reply as JSON whatever its status. Resolves
// when the service accepted it ({success: true}); otherwise rejects with an
// Error whose message names the cause: the service's `error` text, "发送失败"
// for a refusal without one, the parse error for a body that is not JSON, the
// web view's network error, or the time-out after `timeoutMs`.
export async function sendFeedback(address, report, { fetchImpl = globalThis.fetch, timeoutMs = FEEDBACK_TIMEOUT_MS } = {}) {
  const controller = new AbortController()
  let timedOut = false
  const timer = setTimeout(() => {
    timedOut = true
    controller.abort()
  }, timeoutMs)
  let reply
  try {
    const response = await fetchImpl(address, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(report),
      signal: controller.signal,
    })
    reply = await response.json()
  } catch (err) {
    if (timedOut) throw new Error(`请求超时（${Math.round(timeoutMs / 1000)} 秒内没有回复）`)
    throw err instanceof Error ? err : new Error(String(err ?? ''))
  } finally {
    clearTimeout(timer)
  }
  if (reply && reply.success === true) return
  const error = reply && typeof reply.error === 'string' && reply.error !== '' ? reply.error : '发送失败'
  throw new Error(error)
}

// The alert text of a failed send.
export function feedbackFailureText(err) {
  const message = err && typeof err.message === 'string' ? err.message : ''
  return `发送失败：${message || '网络错误'}`
}

// ---- history ----------------------------------------------------------------
// The stored list, or null when the stored text is not a JSON array (then
// nothing is written over it). An absent key is an empty list.
function readStoredList(storage) {
  const text = storage.getItem(FEEDBACK_HISTORY_KEY)
  if (text === null) return []
  const list = JSON.parse(text)
  return Array.isArray(list) ? list : null
}

// The history to show: the stored list, or empty when it cannot be read.
export function readFeedbackHistory(storage) {
  try {
    return readStoredList(storage) ?? []
  } catch {
    return []
  }
}

export function historyEntry(type, content, now = new Date()) {
  return { id: now.getTime(), type, content, created_at: now.toISOString() }
}

// Puts the entry first in the stored list (read afresh) and gives the new list;
// when the stored text cannot be read or written, gives what is shown now.
export function addFeedbackHistory(storage, entry, shown = []) {
  try {
    const list = readStoredList(storage)
    if (list === null) return shown
    const next = [entry, ...list]
    storage.setItem(FEEDBACK_HISTORY_KEY, JSON.stringify(next))
    return next
  } catch {
    return shown
  }
}

// Drops every entry with that id from the stored list (read afresh).
export function deleteFeedbackHistory(storage, id, shown = []) {
  try {
    const list = readStoredList(storage)
    if (list === null) return shown
    const next = list.filter((entry) => entry?.id !== id)
    storage.setItem(FEEDBACK_HISTORY_KEY, JSON.stringify(next))
    return next
  } catch {
    return shown
  }
}

// Removes the key itself (not an empty list).
export function clearFeedbackHistory(storage) {
  try {
    storage.removeItem(FEEDBACK_HISTORY_KEY)
  } catch {
    // storage unavailable: nothing to clear
  }
  return []
}
