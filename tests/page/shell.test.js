import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createApp, nextTick } from 'vue'
import { createPinia } from 'pinia'
import { createFakeBridge, deferred } from './support/fakeBridge.js'
import { mountApp, settle as settleRounds, unmount } from './support/mounting.js'

vi.mock('../../frontend/src/bridge.js', () => import('./support/bridgeMock.js'))

import { askConfirm, invoke } from '../../frontend/src/bridge.js'
import { useEventsStore } from '../../frontend/src/stores/events.js'
import { checkForUpdates, updateQuestion } from '../../frontend/src/lib/updateCheck.js'
import App from '../../frontend/src/App.vue'
import { STARTUP_COMMANDS } from './support/startupCommands.js'

let bridge
let mounted

const settle = () => settleRounds(100)

// Mounts the page shell over the fake bridge and waits for its start-up load.
async function mountShell() {
  const pinia = createPinia()
  mounted = mountApp(createApp(App).use(pinia), { id: 'app' })
  const store = useEventsStore(pinia)
  await settle()
  return { el: mounted.el, store }
}

const $ = (selector) => document.querySelector(selector)
const $$ = (selector) => [...document.querySelectorAll(selector)]

function navTo(label) {
  $$('.nav-item').find((n) => n.textContent.trim().startsWith(label)).click()
}

function type(text) {
  const input = $('.search-box input')
  input.value = text
  input.dispatchEvent(new Event('input', { bubbles: true }))
}

function key(type, name, extra = {}) {
  $('.search-box input').dispatchEvent(new KeyboardEvent(type, { key: name, bubbles: true, cancelable: true, ...extra }))
}

// Enter pressed and released in the search box.
function pressEnter() {
  key('keydown', 'Enter')
  key('keyup', 'Enter')
}

const heading = () => $('.search-title')?.textContent

beforeEach(() => {
  localStorage.clear()
  document.body.innerHTML = ''
  document.documentElement.className = ''
  bridge = createFakeBridge({ 'plugin:updater|check': null, 'plugin:window|is_maximized': false })
  invoke.mockImplementation(bridge.invoke)
  askConfirm.mockReset()
})

afterEach(() => {
  unmount(mounted)
  mounted = null
  vi.useRealTimers()
})

describe('start-up', () => {
  it('renders the loading screen first, then the layout', async () => {
    const el = document.createElement('div')
    document.body.appendChild(el)
    const app = createApp(App).use(createPinia())
    app.mount(el)
    mounted = { app, el }
    expect(el.querySelector('.loading-screen').textContent.trim()).toBe('正在启动…')
    await nextTick()
    expect(el.querySelector('.loading-screen')).toBe(null)
    expect(el.querySelector('.app-container .sidebar')).not.toBe(null)
  })

  it('shows the layout, then loads every list in order', async () => {
    const { el } = await mountShell()
    expect(el.querySelector('.loading-screen')).toBe(null)
    expect(el.querySelector('.app-container .header')).not.toBe(null)
    expect(bridge.names().filter((n) => !n.startsWith('plugin:'))).toEqual(STARTUP_COMMANDS)
  })

  it.each([
    ['no organisation', [], 'open'],
    ['an organisation', [{ id: 1, name: 'Acme', owner_id: null }], null],
  ])('with %s the onboarding flag is %s', async (_, companies, flag) => {
    bridge.set('get_companies', companies)
    const { el } = await mountShell()
    expect(el.querySelector('.app-container').getAttribute('data-onboarding')).toBe(flag)
  })

  it('a failing step logs one line, skips the rest, keeps onboarding away; the update check still runs', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    bridge.fail('init_db', 'Failed to create companies table: disk I/O error')
    const { el } = await mountShell()
    expect(bridge.names().filter((n) => !n.startsWith('plugin:'))).toEqual(['init_db'])
    expect(error).toHaveBeenCalledTimes(1)
    expect(error).toHaveBeenCalledWith('加载数据失败:', 'Failed to create companies table: disk I/O error')
    expect(el.querySelector('.app-container').getAttribute('data-onboarding')).toBe(null)
    expect(bridge.names()).not.toContain('plugin:updater|check')
    await vi.advanceTimersByTimeAsync(3000)
    expect(bridge.names()).toContain('plugin:updater|check')
  })
})

describe('the onboarding overlay holds the keyboard', () => {
  it('after a press on its dimmed area, Ctrl+K leaves the hidden search box alone', async () => {
    await mountShell()
    const overlay = $('[data-onboarding-overlay]')
    const press = new MouseEvent('mousedown', { bubbles: true, cancelable: true })
    overlay.dispatchEvent(press)
    expect(press.defaultPrevented).toBe(true) // the focus stays in the card
    document.activeElement.blur()
    const event = new KeyboardEvent('keydown', { key: 'k', ctrlKey: true, bubbles: true, cancelable: true })
    window.dispatchEvent(event)
    expect(document.activeElement).not.toBe($('.search-box input'))
    expect($('.header').closest('[inert]')).not.toBe(null)
    expect($('.main-content').closest('[inert]')).not.toBe(null)
    expect(overlay.closest('[inert]')).toBe(null)
  })

  it('gives the page back its keys once it is completed', async () => {
    bridge.set('initialize_organization', { company_id: 1, owner_id: 1, recovery_key: 'ABCD-EFGH-JKLM' })
    await mountShell()
    $('#onboarding-owner').value = '林岚'
    $('#onboarding-owner').dispatchEvent(new Event('input'))
    $('[data-action="create"]').click()
    await settle()
    $('.key-confirm input').click()
    await settle()
    $('[data-action="enter"]').click()
    await settle()
    expect($('[data-onboarding-overlay]')).toBe(null)
    expect($$('[inert]')).toEqual([])
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'k', ctrlKey: true, bubbles: true, cancelable: true }))
    expect(document.activeElement).toBe($('.search-box input'))
  })
})

describe('views', () => {
  it.each([
    ['仪表盘', 'dashboard', '企业今日动态'],
    ['事件', 'events', '事件管理'],
    ['资产', 'assets', '资产管理'],
    ['到期提醒', 'reminders', '⏰ 到期提醒中心'],
    ['人员', 'organization', '👥 人员管理'],
    ['时间轴', 'history', '时间轴'],
    ['设置', 'settings', '设置'],
  ])('the entry %s shows its view and is the one active entry', async (label, view, heading) => {
    await mountShell()
    if (view === 'dashboard') navTo('事件')
    navTo(label)
    await settle()
    const active = $$('.nav-item.active')
    expect(active.map((n) => n.dataset.view)).toEqual([view])
    expect($('.content-area h2').textContent).toBe(heading)
  })

  it('a change of view clears the search; the dashboard reloads today\'s events; the same view does nothing', async () => {
    const { store } = await mountShell()
    navTo('事件')
    await settle()
    store.searchQuery = 'abc'
    bridge.clear()
    navTo('事件')
    await settle()
    expect(store.searchQuery).toBe('abc')
    expect(bridge.calls).toEqual([])
    navTo('资产')
    await settle()
    expect(store.searchQuery).toBe('')
    expect(bridge.calls).toEqual([])
    navTo('仪表盘')
    await settle()
    expect(bridge.names()).toEqual(['get_today_events'])
  })

  it('a view opens at its top, whatever offset the previous one was left at', async () => {
    await mountShell()
    navTo('设置')
    await settle()
    const area = $('.content-area')
    for (const label of ['仪表盘', '事件', '设置']) {
      area.scrollTop = 600
      expect(area.scrollTop).toBe(600)
      navTo(label)
      await settle()
      expect(area.scrollTop).toBe(0)
    }
  })

  it('until the start-up load delivers a view\'s lists, the view shows that it is loading, never its empty state', async () => {
    const held = { events: deferred(), assets: deferred(), persons: deferred() }
    bridge.set('get_persons', () => held.persons.promise)
    bridge.set('get_events', () => held.events.promise)
    bridge.set('get_assets', () => held.assets.promise)
    bridge.set('get_companies', [{ id: 1, name: '星河科技' }])
    await mountShell()
    const expiryWaits = () => {
      expect($('.content-area').textContent).not.toContain('一切安好，没有到期提醒')
      expect($$('[data-role="expiry"] [data-role="loading"]')).toHaveLength(1)
      expect($$('[data-counter="expiry"] [data-role="value"]')).toHaveLength(0)
    }
    expiryWaits()
    expect($('.content-area').textContent).not.toContain('暂无事件记录')
    expect($$('.content-area [data-role="value"]')).toHaveLength(0)
    for (const [label, emptyText] of [['事件', '暂无事件记录'], ['资产', '暂无资产记录'], ['人员', '还没有添加人员']]) {
      navTo(label)
      await settle()
      expect($('.content-area [data-role="loading"]')).not.toBeNull()
      expect($('.content-area').textContent).not.toContain(emptyText)
    }
    held.persons.resolve([])
    held.events.resolve([])
    await settle()
    navTo('仪表盘')
    await settle()
    expiryWaits()
    expect($('[data-counter="total"] [data-role="value"]').textContent).toBe('0')
    held.assets.resolve([{ id: 1, name: '营业执照', asset_type: '营业执照', valid_until: '2000-01-01', status: 'active' }])
    await settle()
    expect($$('.content-area [data-role="loading"]')).toHaveLength(0)
    expect($('[data-counter="expiry"] [data-role="value"]').textContent).toBe('1')
    expect($('[data-role="expiry"]').textContent).toContain('营业执照')
  })

  it('after a start-up load that failed at the events, the views show which lists could not be loaded, never empty ones', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    bridge.set('get_companies', [{ id: 1, name: '星河科技' }])
    bridge.fail('get_events', 'no such table: events')
    await mountShell()
    const area = () => $('.content-area').textContent
    expect(area()).not.toContain('一切安好，没有到期提醒')
    expect(area()).not.toContain('今天还没有事件记录')
    expect($$('.content-area [data-role="loading"]')).toHaveLength(0)
    expect($$('[data-counter] [data-role="value"]')).toHaveLength(0)
    expect($$('[data-counter] [data-role="load-failed"]')).toHaveLength(4)
    expect($('[data-role="expiry"] [data-role="load-failed"]').textContent).toContain('资产未能加载')
    expect($('[data-role="today-events"] [data-role="load-failed"]').textContent).toContain('今日事件未能加载')
    for (const [label, list, emptyText] of [['事件', '事件', '暂无事件记录'], ['资产', '资产', '暂无资产记录']]) {
      navTo(label)
      await settle()
      expect($('.content-area [data-role="load-failed"]').textContent).toContain(`${list}未能加载`)
      expect(area()).not.toContain(emptyText)
    }
    // The people were read before the failure: their view shows them.
    navTo('人员')
    await settle()
    expect($('.content-area [data-role="load-failed"]')).toBeNull()
  })

  it('Ctrl+K and Cmd+K focus the search box, Ctrl+Shift+K does not', async () => {
    bridge.set('get_companies', [{ id: 1, name: 'Acme', owner_id: null }])
    await mountShell()
    const input = $('.search-box input')
    for (const [init, focused] of [
      [{ key: 'k', ctrlKey: true }, true],
      [{ key: 'k', metaKey: true }, true],
      [{ key: 'K', ctrlKey: true, shiftKey: true }, false],
      [{ key: 'k' }, false],
    ]) {
      input.blur()
      const event = new KeyboardEvent('keydown', { ...init, bubbles: true, cancelable: true })
      window.dispatchEvent(event)
      expect(document.activeElement === input).toBe(focused)
      expect(event.defaultPrevented).toBe(focused)
    }
  })

  it('the shortcut does nothing before the start-up load has ended', async () => {
    const held = deferred()
    bridge.set('init_db', () => held.promise)
    await mountShell()
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'k', ctrlKey: true, bubbles: true }))
    expect(document.activeElement).not.toBe($('.search-box input'))
    held.resolve(null)
  })
})

describe('header search', () => {
  const events = Array.from({ length: 12 }, (_, i) => ({
    id: i + 1,
    title: `合同评审 ${i + 1}`,
    event_type: i === 0 ? '合同签署' : 'unknown',
    event_time: '2024-03-05T10:00',
    company_id: 1,
    person_id: 10,
    status: 'active',
  }))
  const assets = Array.from({ length: 3 }, (_, i) => ({
    id: 100 + i,
    name: `合同 ${i}`,
    asset_type: '合同',
    valid_until: '2024-12-31',
    responsible_person_id: 10,
    company_id: 1,
    status: 'active',
  }))

  beforeEach(() => {
    bridge.set('get_companies', [{ id: 1, name: 'Acme', owner_id: 10 }])
    bridge.set('get_persons', [{ id: 10, name: 'Ann' }])
    bridge.set('get_events', events)
    bridge.set('get_assets', assets)
    bridge.set('search_events', events)
    bridge.set('search_assets', assets)
  })

  async function searchFor(text) {
    type(text)
    await vi.advanceTimersByTimeAsync(250)
    await settle()
  }

  it('waits 250 ms after the last keystroke and sends one search of each kind', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    await mountShell()
    bridge.clear()
    type('a')
    await vi.advanceTimersByTimeAsync(200)
    type('ab')
    await vi.advanceTimersByTimeAsync(249)
    expect(bridge.calls).toEqual([])
    await vi.advanceTimersByTimeAsync(1)
    await settle()
    expect(bridge.calls).toEqual([
      { name: 'search_events', args: { query: 'ab' } },
      { name: 'search_assets', args: { query: 'ab' } },
    ])
  })

  it('sends the text with its blanks; a blank text sends nothing and closes the dropdown', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    await mountShell()
    bridge.clear()
    await searchFor('  合同 ')
    expect(bridge.calls[0].args.query).toBe('  合同 ')
    expect($('.search-dropdown')).not.toBe(null)
    bridge.clear()
    await searchFor('   ')
    expect(bridge.calls).toEqual([])
    expect($('.search-dropdown')).toBe(null)
    expect($('.clear-search')).not.toBe(null)
  })

  it('shows five events, then the assets, and counts every hit in the footer', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    await mountShell()
    await searchFor('合同')
    const rows = $$('.dropdown-item')
    expect(rows.map((r) => r.querySelector('.di-kind').textContent)).toEqual([
      '事件', '事件', '事件', '事件', '事件', '资产', '资产', '资产',
    ])
    expect(rows[0].querySelector('.di-meta').textContent).toBe('Acme · Ann · 2024-03-05')
    expect(rows[5].querySelector('.di-meta').textContent).toBe('Acme · Ann · 至2024-12-31')
    expect(rows[0].querySelector('.di-type-tag').getAttribute('style')).toContain('#8b5cf6')
    expect(rows[1].querySelector('.di-type-tag').getAttribute('style')).toContain('#64748b')
    expect($('.dropdown-footer').textContent.trim()).toBe('查看全部 15 条搜索结果')
    expect($('.search-box').classList.contains('has-dropdown')).toBe(true)
  })

  it('moves the highlight with the arrow keys within the rows, and Enter opens the highlighted record', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    const { store } = await mountShell()
    await searchFor('合同')
    const active = () => $$('.dropdown-item').findIndex((r) => r.classList.contains('active'))
    key('keydown', 'ArrowUp')
    await nextTick()
    expect(active()).toBe(0)
    for (let i = 0; i < 10; i++) key('keydown', 'ArrowDown')
    await nextTick()
    expect(active()).toBe(7)
    pressEnter()
    await settle()
    expect(store.showAssetModal).toBe(true)
    expect(store.editingAsset).toEqual(assets[2])
    expect(store.editingAsset).not.toBe(store.assets[2])
    expect($('.search-dropdown')).toBe(null)
  })

  it('Enter without a highlighted row goes to the results view, which keeps the text and lists every hit', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    const { store } = await mountShell()
    await searchFor('合同')
    pressEnter()
    await settle()
    expect(store.searchQuery).toBe('合同')
    expect(heading()).toBe('搜索"合同"')
    expect($('.search-count').textContent).toBe('15 条结果')
    expect($$('.result-card').length).toBe(15)
    expect($$('.nav-item.active')).toEqual([])
    expect($$('.result-card .meta-item').slice(-3).map((m) => m.textContent)).toEqual(['Acme', 'Ann', '至 2024-12-31'])
    navTo('事件')
    await settle()
    expect(store.searchQuery).toBe('')
  })

  // The release of the Enter that closed an editor opened from here lands in
  // the box when it gets the focus back.
  it.each([
    ['no row highlighted', 0],
    ['a row highlighted', 1],
  ])('an Enter released in the box whose press went down elsewhere does nothing (%s)', async (_, arrows) => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    const { store } = await mountShell()
    await searchFor('合同')
    for (let i = 0; i < arrows; i++) key('keydown', 'ArrowDown')
    document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }))
    key('keyup', 'Enter')
    await settle()
    expect(heading()).toBe(undefined)
    expect([store.showEventModal, store.showAssetModal]).toEqual([false, false])
    expect($('.search-dropdown')).not.toBe(null)
  })

  it('Enter on a blank text shows the results view with the current lists and sends nothing', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    const { store } = await mountShell()
    bridge.clear()
    type('  ')
    await vi.advanceTimersByTimeAsync(250)
    pressEnter()
    await settle()
    expect(bridge.calls).toEqual([])
    expect(heading()).toBe('搜索"  "')
    expect($('.search-count').textContent).toBe('15 条结果')
    expect($$('.result-card').length).toBe(15)
    expect(store.searchQuery).toBe('  ')
  })

  it('clearing on the results view returns to the dashboard with the unfiltered lists', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    const { store } = await mountShell()
    bridge.set('search_events', [events[0]])
    await searchFor('合同')
    $('.search-btn').click()
    await settle()
    expect(heading()).toBe('搜索"合同"')
    $('.clear-search').click()
    await settle()
    expect(store.searchQuery).toBe('')
    expect(store.filteredEvents.length).toBe(12)
    expect($$('.nav-item.active').map((n) => n.dataset.view)).toEqual(['dashboard'])
  })

  // A search whose command failed says so wherever its hits would show, and
  // never shows the record list as its hits.
  // [failing commands, dropdown note, results note, event view, asset view, event hits, asset hits]
  const failedSearches = [
    [['search_events', 'search_assets'], '搜索失败，未能显示结果', '搜索失败，未能显示结果', 'failed', 'failed', 0, 0],
    [['search_events'], '事件搜索失败，未能显示事件结果', '事件搜索失败，未能显示事件结果', 'failed', 3, 0, 3],
    [['search_assets'], '资产搜索失败，未能显示资产结果', '资产搜索失败，未能显示资产结果', 12, 'failed', 12, 0],
  ]
  it.each(failedSearches)(
    'a failed search (%j) says so in the dropdown, the results and the list views, and shows no hits for it',
    async (failing, dropdownNote, resultsNote, eventView, assetView, eventHits, assetHits) => {
      vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
      const error = vi.spyOn(console, 'error').mockImplementation(() => {})
      const { store } = await mountShell()
      for (const name of failing) bridge.fail(name, 'Failed to search: locked')
      // A search typed on each list view (a change of view empties the box).
      for (const [label, shown, unit] of [['事件', eventView, '条事件'], ['资产', assetView, '项资产']]) {
        navTo(label)
        await settle()
        await searchFor('合同')
        expect(store.searchLoading).toBe(false)
        expect($('.search-dropdown [data-role="search-failed"]').textContent.trim()).toBe(dropdownNote)
        expect($$('.dropdown-item')).toHaveLength(Math.min(eventHits, 5) + Math.min(assetHits, 5))
        const count = $('.content-area [data-role="count"]').textContent.trim()
        if (shown === 'failed') {
          expect(count).toBe('搜索失败')
          expect($('.content-area [data-role="search-failed"]').textContent.trim()).toBe('搜索失败，未能显示结果')
          expect($('.content-area [data-role="empty"]')).toBeNull()
          expect($$('.content-area .record-card')).toHaveLength(0)
        } else {
          expect(count).toBe(`共 ${shown} ${unit}`)
          expect($('.content-area [data-role="search-failed"]')).toBeNull()
        }
        expect($('[data-role="search-marker"]').textContent).toContain('合同')
      }
      expect(error).toHaveBeenCalledWith('搜索失败:', 'Failed to search: locked')
      expect(store.filteredEvents).toHaveLength(eventHits)
      expect(store.filteredAssets).toHaveLength(assetHits)

      pressEnter()
      await settle()
      expect($('.search-count').textContent.trim()).toBe('搜索失败')
      expect($('.search-results [data-role="search-failed"]').textContent.trim()).toBe(resultsNote)
      expect($('.search-results').textContent).not.toContain('未找到相关结果')
      expect($$('.result-section[data-kind="event"] .result-card')).toHaveLength(eventHits)
      expect($$('.result-section[data-kind="asset"] .result-card')).toHaveLength(assetHits)
    }
  )

  it('a failed search stays failed across reloads of its list, and ends with the next reply or a reset', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const { store } = await mountShell()
    bridge.fail('search_events', 'Failed to search events: locked')
    navTo('事件')
    await settle()
    await searchFor('合同')
    // An edit elsewhere reloads the events: the failed search still shows no hits.
    await store.loadEvents()
    await settle()
    expect($('.content-area [data-role="search-failed"]')).not.toBeNull()
    expect($$('.content-area .record-card')).toHaveLength(0)
    // The same text searched again with success shows its hits.
    bridge.set('search_events', [events[0]])
    await searchFor('合同 ')
    await searchFor('合同')
    expect($('.content-area [data-role="search-failed"]')).toBeNull()
    expect($('.content-area [data-role="count"]').textContent.trim()).toBe('共 1 条事件')
    // A failure again, then the clear button: the whole list is back.
    bridge.fail('search_events', 'Failed to search events: locked')
    await searchFor('评审')
    expect($('.content-area [data-role="search-failed"]')).not.toBeNull()
    $('.clear-search').click()
    await settle()
    expect($('.content-area [data-role="search-failed"]')).toBeNull()
    expect($('.content-area [data-role="count"]').textContent.trim()).toBe('共 12 条事件')
  })

  // A search the user was typing when leaving for another view: the view
  // change empties the box, so the search must neither run (still waiting for
  // its pause) nor land (in flight) nor open the dropdown.
  it.each([
    ['waiting for its pause', 100],
    ['in flight', 250],
  ])('leaving the view drops a search %s', async (_, waited) => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    const { store } = await mountShell()
    const held = deferred()
    bridge.set('search_events', () => held.promise)
    bridge.set('search_assets', () => held.promise)
    bridge.clear()
    type('合同')
    await vi.advanceTimersByTimeAsync(waited)
    navTo('事件')
    await settle()
    await vi.advanceTimersByTimeAsync(500)
    held.resolve([events[0]])
    await settle()
    expect(bridge.names().filter((n) => n.startsWith('search_')).length).toBe(waited < 250 ? 0 : 2)
    expect(store.searchQuery).toBe('')
    expect($('.search-dropdown')).toBe(null)
    expect(store.searchLoading).toBe(false)
    expect(store.filteredEvents.length).toBe(12)
    $('.search-box input').dispatchEvent(new Event('focus'))
    await settle()
    expect($('.search-dropdown')).toBe(null)
  })

  it('Enter before the pause ends goes to the results view, where the search still runs', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    const { store } = await mountShell()
    bridge.set('search_events', [events[0]])
    bridge.set('search_assets', [])
    type('合同')
    pressEnter()
    await settle()
    await vi.advanceTimersByTimeAsync(250)
    await settle()
    expect(heading()).toBe('搜索"合同"')
    expect($$('.result-card').length).toBe(1)
    expect(store.searchQuery).toBe('合同')
  })

  it('a search typed during the start-up load keeps its results when the lists arrive', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    const heldEvents = deferred()
    bridge.set('get_events', () => heldEvents.promise)
    bridge.set('search_events', [events[0]])
    bridge.set('search_assets', [assets[1]])
    const { store } = await mountShell()
    await searchFor('合同')
    expect($$('.dropdown-item').length).toBe(2)
    heldEvents.resolve(events)
    await settle()
    expect(store.events.length).toBe(12)
    expect(store.filteredEvents.map((e) => e.id)).toEqual([1])
    expect(store.filteredAssets.map((a) => a.id)).toEqual([101])
    expect($('.dropdown-footer').textContent.trim()).toBe('查看全部 2 条搜索结果')
    $('.clear-search').click()
    await settle()
    expect(store.filteredEvents.length).toBe(12)
    expect(store.filteredAssets.length).toBe(3)
  })

  it('a late reply of an older search neither replaces the newer results nor ends the newer loading', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    const { store } = await mountShell()
    const slowA = deferred()
    const slowAB = deferred()
    bridge.set('search_events', (args) => (args.query === 'a' ? slowA.promise : slowAB.promise))
    bridge.set('search_assets', [])
    await searchFor('a')
    expect(store.searchLoading).toBe(true)
    await searchFor('ab')
    slowA.resolve([events[0]])
    await settle()
    expect(store.searchLoading).toBe(true)
    slowAB.resolve([events[1], events[2]])
    await settle()
    expect(store.searchLoading).toBe(false)
    expect(store.filteredEvents.map((e) => e.id)).toEqual([2, 3])
  })
})

describe('sidebar badge and window controls', () => {
  it('counts the assets due within 30 days plus the expired ones on the reminder entry', async () => {
    vi.useFakeTimers({ toFake: ['Date'] })
    vi.setSystemTime(new Date(2025, 5, 10, 12))
    bridge.set('get_assets', [
      { id: 1, valid_until: '2025-06-01' },
      { id: 2, valid_until: '2025-06-10' },
      { id: 3, valid_until: '2025-07-10' },
      { id: 4, valid_until: '2025-08-10' },
      { id: 5, valid_until: '' },
    ])
    await mountShell()
    const entry = $('.nav-item[data-view="reminders"]')
    expect(entry.querySelector('.nav-badge').textContent).toBe('3')
  })

  // A list that could not be loaded never reads as "nothing is due": the
  // badge warns and names it, also when an older list is still held.
  it.each([
    ['the start-up load', async () => {}],
    ['a reload', async (store) => {
      bridge.fail('get_assets', 'Failed to fetch assets: locked')
      await store.loadAssets().catch(() => {})
    }],
  ])('warns on the reminder entry when the assets failed to load in %s', async (when, fail) => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    vi.useFakeTimers({ toFake: ['Date'] })
    vi.setSystemTime(new Date(2025, 5, 10, 12))
    bridge.set('get_assets', [{ id: 1, valid_until: '2025-06-01' }])
    if (when === 'the start-up load') bridge.fail('get_assets', 'Failed to fetch assets: locked')
    const { store } = await mountShell()
    await fail(store)
    await settle()
    const badge = $('.nav-item[data-view="reminders"] .nav-badge')
    expect(badge.textContent).toBe('!')
    expect(badge.getAttribute('title')).toBe('资产未能加载，请重新打开应用后再试')
    expect(badge.getAttribute('aria-label')).toBe('资产未能加载，请重新打开应用后再试')
  })

  it('shows no badge when nothing is due', async () => {
    await mountShell()
    expect($('.nav-badge')).toBe(null)
  })

  const told = async (maximized) => {
    window.dispatchEvent(new CustomEvent('orvane-window-state', { detail: { maximized } }))
    await settle()
  }

  // The button asks; only the window's report changes it. Without a window
  // manager the request is never carried out and the button stays as it was.
  it.each([
    [true, '还原', 'plugin:window|unmaximize', '最大化'],
    [false, '最大化', 'plugin:window|maximize', '还原'],
  ])('maximised %s: titled %s, sends %s, titled %s once the window tells', async (start, title, command, after) => {
    bridge.set('plugin:window|is_maximized', start)
    await mountShell()
    const button = $('.wc-btn.maximize')
    expect(button.title).toBe(title)
    button.click()
    await settle()
    expect(bridge.calls.at(-1)).toEqual({ name: command, args: { label: 'main' } })
    expect(button.title).toBe(title)
    await told(!start)
    expect(button.title).toBe(after)
  })

  it('follows the window when it is maximised or restored another way', async () => {
    await mountShell()
    const button = $('.wc-btn.maximize')
    await told(true) // a double press on the title bar
    expect(button.title).toBe('还原')
    button.click()
    await settle()
    expect(bridge.calls.at(-1)).toEqual({ name: 'plugin:window|unmaximize', args: { label: 'main' } })
    await told(false)
    expect(button.title).toBe('最大化')
    button.click()
    await settle()
    await told(true)
    await told(false) // the window manager restores it
    expect(button.title).toBe('最大化')
    button.click()
    await settle()
    expect(bridge.calls.at(-1)).toEqual({ name: 'plugin:window|maximize', args: { label: 'main' } })
  })

  it('a change told while the query at mount is on its way outranks its reply', async () => {
    const reply = deferred()
    bridge.set('plugin:window|is_maximized', () => reply.promise)
    await mountShell()
    window.dispatchEvent(new CustomEvent('orvane-window-state', { detail: { maximized: true } }))
    reply.resolve(false)
    await settle()
    expect($('.wc-btn.maximize').title).toBe('还原')
  })

  it('a refused window command changes nothing and logs nothing', async () => {
    const error = vi.spyOn(console, 'error')
    bridge.fail('plugin:window|maximize', 'Command plugin:window|maximize not allowed by ACL')
    await mountShell()
    $('.wc-btn.maximize').click()
    $('.wc-btn.minimize').click()
    await settle()
    expect($('.wc-btn.maximize').title).toBe('最大化')
    expect(bridge.names()).toContain('plugin:window|minimize')
    expect(error).not.toHaveBeenCalled()
  })

  it('the theme button switches the palette and its own title', async () => {
    await mountShell()
    const button = $('.header-actions .btn-icon')
    expect(button.title).toBe('深色模式')
    button.click()
    await settle()
    expect(document.documentElement.classList.contains('dark')).toBe(true)
    expect(button.title).toBe('浅色模式')
  })
})

describe('update check', () => {
  const logSpy = () => vi.spyOn(console, 'log').mockImplementation(() => {})

  it.each([
    ['notes given', { version: '2.1.0', body: '新功能', rid: 3 }, '发现新版本 2.1.0，是否现在更新？\n\n新功能\n\n安装过程中应用将自动重启，数据不会丢失。'],
    ['empty notes', { version: '2.1.0', body: '', rid: 3 }, '发现新版本 2.1.0，是否现在更新？\n\n修复问题与性能优化\n\n安装过程中应用将自动重启，数据不会丢失。'],
    ['no notes', { version: '3.0.0', rid: 3 }, '发现新版本 3.0.0，是否现在更新？\n\n修复问题与性能优化\n\n安装过程中应用将自动重启，数据不会丢失。'],
  ])('asks with %s', (_, update, text) => {
    expect(updateQuestion(update)).toBe(text)
  })

  it.each([
    ['no update', null, undefined, ['plugin:updater|check'], null],
    ['a declined update', { version: '2.1.0', rid: 3 }, false, ['plugin:updater|check'], null],
    ['an accepted update', { version: '2.1.0', rid: 3 }, true, ['plugin:updater|check', 'plugin:updater|download_and_install', 'plugin:process|restart'], null],
  ])('with %s', async (_, update, answer, commands) => {
    const log = logSpy()
    bridge.set('plugin:updater|check', update)
    askConfirm.mockResolvedValue(answer)
    await checkForUpdates()
    expect(bridge.names()).toEqual(commands)
    expect(askConfirm).toHaveBeenCalledTimes(update ? 1 : 0)
    expect(log).not.toHaveBeenCalled()
  })

  it.each([
    ['a rejected text', () => Promise.reject('update endpoint not configured'), 'update endpoint not configured'],
    ['an error object', () => Promise.reject(new Error('network down')), 'network down'],
  ])('logs one line for %s and shows nothing', async (_, reply, text) => {
    const log = logSpy()
    bridge.set('plugin:updater|check', reply)
    await checkForUpdates()
    expect(log).toHaveBeenCalledTimes(1)
    expect(log).toHaveBeenCalledWith('更新检查:', text)
    expect(askConfirm).not.toHaveBeenCalled()
  })
})
