import { afterEach, describe, expect, it, vi } from 'vitest'

// Loads a fresh copy of the bridge module as the page would at the given address.
async function loadBridge(url) {
  window.happyDOM.setURL(url)
  vi.resetModules()
  return import('../../frontend/src/bridge.js')
}

function reply(status, body) {
  return Promise.resolve(new Response(body, { status }))
}

afterEach(() => {
  vi.unstubAllGlobals()
})

describe('invoke', () => {
  it('posts the arguments to /ipc/NAME with the key from the address fragment', async () => {
    const fetchMock = vi.fn(() => reply(200, '[{"id":1}]'))
    vi.stubGlobal('fetch', fetchMock)
    const bridge = await loadBridge('http://127.0.0.1:4000/#key=abc123')
    await expect(bridge.invoke('plugin:window|minimize', { label: 'main' })).resolves.toEqual([{ id: 1 }])
    const [url, init] = fetchMock.mock.calls[0]
    expect(url).toBe('/ipc/plugin%3Awindow%7Cminimize')
    expect(init.method).toBe('POST')
    expect(init.headers).toEqual({ 'X-Orvane-Key': 'abc123', 'Content-Type': 'application/json' })
    expect(JSON.parse(init.body)).toEqual({ label: 'main' })
  })

  it.each([
    ['a JSON null', 200, 'null', { value: null }],
    ['a row id', 200, '42', { value: 42 }],
    ['an error text as a JSON string', 400, '"Failed to fetch company: no rows"', { error: 'Failed to fetch company: no rows' }],
    ['an error body that is not JSON', 400, 'plain failure', { error: 'plain failure' }],
    ['a refusal', 403, 'Forbidden', { error: 'Bridge request refused (HTTP 403): Forbidden' }],
  ])('settles %s', async (_, status, body, expected) => {
    vi.stubGlobal('fetch', () => reply(status, body))
    const bridge = await loadBridge('http://127.0.0.1:4000/#key=k')
    const settled = bridge.invoke('get_company', { id: 9 })
    if ('value' in expected) await expect(settled).resolves.toEqual(expected.value)
    else await expect(settled).rejects.toBe(expected.error)
  })

  it('rejects with a text when the request cannot be made', async () => {
    vi.stubGlobal('fetch', () => Promise.reject(new TypeError('Failed to fetch')))
    const bridge = await loadBridge('http://127.0.0.1:4000/#key=k')
    await expect(bridge.invoke('init_db')).rejects.toBe('Bridge request failed: Failed to fetch')
  })

  it('reads the window label from the fragment, "main" by default', async () => {
    expect((await loadBridge('orvane://app/index.html#key=k&label=second')).windowLabel).toBe('second')
    expect((await loadBridge('orvane://app/index.html#key=k')).windowLabel).toBe('main')
  })
})

describe('alerts and questions', () => {
  it('in the window go through the dialog component', async () => {
    const fetchMock = vi.fn((url, init) => reply(200, JSON.parse(init.body).confirm ? 'true' : 'null'))
    vi.stubGlobal('fetch', fetchMock)
    const bridge = await loadBridge('orvane://app/index.html#key=k')
    expect(bridge.inDoor()).toBe(false)
    bridge.showAlert('保存失败')
    await expect(bridge.askConfirm('确定删除？')).resolves.toBe(true)
    const sent = fetchMock.mock.calls.map(([url, init]) => [url, JSON.parse(init.body)])
    expect(sent).toEqual([
      ['/ipc/plugin%3Adialog%7Cmessage', { message: '保存失败', title: 'Orvane', kind: 'info' }],
      ['/ipc/plugin%3Adialog%7Cmessage', { message: '确定删除？', title: 'Orvane', kind: 'warning', confirm: true }],
    ])
  })

  it('in the door use the browser\'s own boxes, the alert after the caller goes on', async () => {
    vi.useFakeTimers()
    const alertMock = vi.fn()
    vi.stubGlobal('alert', alertMock)
    vi.stubGlobal('confirm', vi.fn(() => false))
    const bridge = await loadBridge('http://127.0.0.1:4000/#key=k')
    expect(bridge.inDoor()).toBe(true)
    bridge.showAlert('保存失败')
    expect(alertMock).not.toHaveBeenCalled()
    vi.runAllTimers()
    expect(alertMock).toHaveBeenCalledWith('保存失败')
    await expect(bridge.askConfirm('确定？')).resolves.toBe(false)
    vi.useRealTimers()
  })
})
