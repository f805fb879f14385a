// The page's one way to the native side. Every call is a same-origin
// `POST /ipc/NAME` carrying this run's bridge key, in the desktop window and in
// the loopback door alike; the key and the window label come from the
// address fragment the shell opens the page with ("#key=KEY", "&label=main").
//
// Alerts and confirmation questions go through the dialog component
// ("plugin:dialog|message") in the window, and through the browser's own boxes
// in the door, which is served over plain http.

const fragment = new URLSearchParams(
  typeof location === 'undefined' ? '' : location.hash.replace(/^#/, '')
)
const bridgeKey = fragment.get('key') ?? ''

// The label of the window that shows the page; the window commands name it.
export const windowLabel = fragment.get('label') || 'main'

// True when the page runs in the loopback door (a browser) instead of the window.
export function inDoor() {
  return typeof location !== 'undefined' && (location.protocol === 'http:' || location.protocol === 'https:')
}

// Sends one command and settles with its reply: resolved with the JSON value,
// rejected with the error text (a plain string, never an Error object).
export async function invoke(name, args = {}) {
  let response
  try {
    response = await fetch(`/ipc/${encodeURIComponent(name)}`, {
      method: 'POST',
      headers: { 'X-Orvane-Key': bridgeKey, 'Content-Type': 'application/json' },
      body: JSON.stringify(args ?? {}),
    })
  } catch (err) {
    throw `Bridge request failed: ${err?.message ?? String(err)}`
  }
  // A reply is parsed straight from the bytes: lists can run to tens of megabytes.
  if (response.status === 200) return response.json()
  const body = await response.text()
  if (response.status === 400) {
    let text = body
    try {
      const parsed = JSON.parse(body)
      if (typeof parsed === 'string') text = parsed
    } catch {
      // not JSON: the body itself is the error text
    }
    throw text
  }
  throw `Bridge request refused (HTTP ${response.status})${body ? `: ${body}` : ''}`
}

// Shows an information box; the caller's script goes on at once.
export function showAlert(message, { title = 'Orvane', kind = 'info' } = {}) {
  if (inDoor()) {
    setTimeout(() => window.alert(message), 0)
    return
  }
  invoke('plugin:dialog|message', { message, title, kind }).catch((err) => {
    console.error('Alert failed:', err)
  })
}

// Asks a yes/no question and resolves with the answer (true for OK).
export async function askConfirm(message, { title = 'Orvane', kind = 'warning' } = {}) {
  if (inDoor()) return window.confirm(message)
  const answer = await invoke('plugin:dialog|message', { message, title, kind, confirm: true })
  return answer === true
}
