import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createApp, nextTick } from 'vue'
import { createPinia, setActivePinia } from 'pinia'
import { createFakeBridge, deferred } from './support/fakeBridge.js'
import { mountApp, unmount } from './support/mounting.js'
import { markLoaded } from './support/loadedLists.js'

vi.mock('../../frontend/src/bridge.js', () => import('./support/bridgeMock.js'))

import { askConfirm, invoke, showAlert } from '../../frontend/src/bridge.js'
import { useEventsStore } from '../../frontend/src/stores/events.js'
import EventModal from '../../frontend/src/components/EventModal.vue'
import { seedTypeLabels } from '../../frontend/src/lib/onboarding.js'
import { isBusy } from '../../frontend/src/lib/busyButton.js'

let bridge
let pinia
let store
let mounted
let relationships
let nextId

// The fake native side keeps the links it is given, so reloads show them.
beforeEach(() => {
  localStorage.clear()
  relationships = []
  nextId = 100
  bridge = createFakeBridge({
    add_event: () => ++nextId,
    add_person: () => ++nextId,
    add_relationship: ({ relationship }) => {
      const id = ++nextId
      relationships.push({ id, person_id: null, attachment_id: null, ...relationship })
      return id
    },
    delete_relationship: ({ id }) => {
      relationships = relationships.filter((r) => r.id !== id)
      return null
    },
    get_all_relationships: () => structuredClone(relationships),
  })
  invoke.mockImplementation(bridge.invoke)
  pinia = createPinia()
  setActivePinia(pinia)
  store = useEventsStore()
  markLoaded(store)
})

afterEach(() => {
  unmount(mounted)
  mounted = null
  vi.useRealTimers()
})

function mount() {
  mounted = mountApp(createApp(EventModal).use(pinia))
  return mounted.el
}

const flush = async () => {
  for (let i = 0; i < 4; i++) {
    await nextTick()
    await new Promise((r) => setTimeout(r, 0))
  }
}
const buttons = (el) => [...el.querySelectorAll('button')]
const button = (el, text) => buttons(el).find((b) => b.textContent.trim() === text)
const saveButton = (el) => el.querySelector('[data-action="save"]')
const input = async (field, value) => {
  field.value = value
  field.dispatchEvent(new Event('input'))
  await nextTick()
}
const commandArgs = (name) => bridge.calls.filter((c) => c.name === name).map((c) => c.args)

async function openNew(el) {
  store.showEventModal = true
  await flush()
  return el.querySelector('#event-title')
}

const asset = (id, name, extra = {}) => ({ id, name, asset_type: '设备', status: 'active', ...extra })

describe('creating an event', () => {
  it('creates once on a double click when nothing is suggested, then resets the form', async () => {
    const el = mount()
    await input(await openNew(el), '季度例会')
    const held = deferred()
    bridge.set('add_event', () => held.promise)
    saveButton(el).click()
    saveButton(el).click()
    await flush()
    expect(isBusy(saveButton(el))).toBe(true)
    held.resolve(41)
    await flush()
    expect(commandArgs('add_event')).toHaveLength(1)
    expect(store.showEventModal).toBe(false)
    store.showEventModal = true
    await flush()
    expect(el.querySelector('#event-title').value).toBe('')
  })

  it('links the hand-picked assets in their order, then the ticked suggestions, with one reload', async () => {
    store.assets = [asset(3, '机柜'), asset(1, '服务器'), asset(2, '交换机')]
    const el = mount()
    await input(await openNew(el), '交换机上架')
    // pick 机柜 (3) then 服务器 (1) by hand
    const rows = () => [...el.querySelectorAll('.picker-row')]
    rows()[0].click()
    await nextTick()
    rows()[1].click()
    await nextTick()
    saveButton(el).click()
    await flush()
    // 交换机 is named in the title: 4 points, pre-ticked
    const table = el.querySelector('[aria-label="推荐资产"]')
    expect(table).not.toBeNull()
    expect(el.querySelector('[data-count="ticked"]').textContent).toBe('1')
    expect(table.textContent).toContain('中等相关 (4分)')
    expect(table.textContent).toContain('标题/描述包含资产名称"交换机"')
    bridge.clear()
    saveButton(el).click()
    await flush()
    expect(bridge.names()).toEqual([
      'add_event', 'get_events', 'get_today_events',
      'add_relationship', 'add_relationship', 'add_relationship', 'get_all_relationships',
    ])
    expect(commandArgs('add_relationship').map((a) => a.relationship)).toEqual(
      [3, 1, 2].map((assetId) => ({ event_id: 101, asset_id: assetId, relation_type: '关联资产' }))
    )
    expect(store.showEventModal).toBe(false)
  })

  it('keeps the order of the ticks as clicked, not the numeric order of the ids', async () => {
    store.assets = [asset(30, '甲设备'), asset(4, '乙设备'), asset(12, '丙设备')]
    const el = mount()
    await input(await openNew(el), '甲设备 乙设备 丙设备 检修')
    saveButton(el).click()
    await flush()
    button(el, '全部取消').click()
    await flush()
    const box = (id) => el.querySelector(`[data-asset-id="${id}"] input[type="checkbox"]`)
    for (const id of [12, 30, 4]) {
      box(id).checked = true
      box(id).dispatchEvent(new Event('change'))
      await flush()
    }
    saveButton(el).click()
    await flush()
    expect(commandArgs('add_relationship').map((a) => a.relationship.asset_id)).toEqual([12, 30, 4])
  })

  it('after a failed link, a second save adds only the missing links to the same event', async () => {
    store.assets = [asset(1, '服务器'), asset(2, '交换机'), asset(3, '机柜')]
    const el = mount()
    await input(await openNew(el), '服务器 交换机 机柜 上架')
    saveButton(el).click()
    await flush()
    let calls = 0
    bridge.set('add_relationship', ({ relationship }) => {
      calls += 1
      if (calls === 2) return Promise.reject('Failed to add relationship: database is locked')
      const id = ++nextId
      relationships.push({ id, ...relationship })
      return id
    })
    saveButton(el).click()
    await flush()
    expect(showAlert).toHaveBeenLastCalledWith('保存失败')
    expect(store.showEventModal).toBe(true)
    expect(el.textContent).toContain('事件已创建，再次保存只补建未完成的关联')
    expect(commandArgs('add_event')).toHaveLength(1)
    expect(commandArgs('add_relationship').map((a) => a.relationship.asset_id)).toEqual([1, 2])
    bridge.clear()
    saveButton(el).click()
    await flush()
    expect(bridge.names()).toEqual(['add_relationship', 'add_relationship', 'get_all_relationships'])
    expect(commandArgs('add_relationship').map((a) => a.relationship)).toEqual([
      { event_id: 101, asset_id: 2, relation_type: '关联资产' },
      { event_id: 101, asset_id: 3, relation_type: '关联资产' },
    ])
    expect(store.showEventModal).toBe(false)
  })

  it('sends a new event without an organisation, so "同公司" ticks no asset of the current one', async () => {
    store.companies = [{ id: 5, name: '星河科技' }]
    store.assets = [asset(1, '办公楼', { company_id: 5 }), asset(2, '检查', { company_id: 5 })]
    store.currentCompanyId = 5
    const el = mount()
    await input(await openNew(el), '年度检查')
    saveButton(el).click()
    await flush()
    const rows = [...el.querySelectorAll('.suggestion-step [data-asset-id]')]
    expect(rows.map((r) => Number(r.dataset.assetId))).toEqual([2])
    expect(el.textContent).not.toContain('同公司')
    saveButton(el).click()
    await flush()
    expect('company_id' in commandArgs('add_event')[0].event).toBe(false)
  })

  it('refreshes the time of an untouched form on opening, and keeps a touched draft after a cancel', async () => {
    vi.useFakeTimers({ toFake: ['Date'] })
    vi.setSystemTime(new Date(2024, 4, 1, 9, 30))
    const el = mount()
    await openNew(el)
    expect(el.querySelector('#event-time').value).toBe('2024-05-01T09:30')
    button(el, '取消').click()
    await flush()
    vi.setSystemTime(new Date(2024, 4, 1, 11, 5))
    const title = await openNew(el)
    expect(el.querySelector('#event-time').value).toBe('2024-05-01T11:05')
    await input(title, '草稿')
    button(el, '取消').click()
    await flush()
    vi.setSystemTime(new Date(2024, 4, 2, 8, 0))
    await openNew(el)
    expect(el.querySelector('#event-title').value).toBe('草稿')
    expect(el.querySelector('#event-time').value).toBe('2024-05-01T11:05')
  })

  it('refuses a blank title and asks before saving the type "其他" without a label', async () => {
    const el = mount()
    const title = await openNew(el)
    await input(title, '   ')
    saveButton(el).click()
    await flush()
    expect(showAlert).toHaveBeenLastCalledWith('请输入事件标题')
    await input(title, '杂项')
    button(el, '其他').click()
    await flush()
    askConfirm.mockResolvedValueOnce(false)
    saveButton(el).click()
    await flush()
    expect(askConfirm).toHaveBeenLastCalledWith('当前事件类型是"其他"，建议在下方输入自定义标签。是否仍然保存？')
    expect(bridge.names()).not.toContain('add_event')
    expect(isBusy(saveButton(el))).toBe(false)
  })

  it('saves a typed custom label as the type and remembers it', async () => {
    const el = mount()
    await input(await openNew(el), '融资签约')
    button(el, '其他').click()
    await flush()
    await input(el.querySelector('.custom-row input'), ' 融资 ')
    saveButton(el).click()
    await flush()
    expect(commandArgs('add_event')[0].event.event_type).toBe('融资')
    expect(JSON.parse(localStorage.getItem('orvane_custom_event_types'))).toEqual(['融资'])
  })

  it('offers the labels the onboarding stored after the page started, and adding one of its own keeps them', async () => {
    const el = mount()
    seedTypeLabels(localStorage, 'enterprise')
    await openNew(el)
    const chips = () => [...el.querySelectorAll('.tag-chip')].map((c) => c.textContent.trim())
    expect(chips()).toEqual(expect.arrayContaining(['签署', '采购', '审批', '维修']))
    button(el, '其他').click()
    await flush()
    localStorage.setItem('orvane_custom_event_types', JSON.stringify([...JSON.parse(localStorage.getItem('orvane_custom_event_types')), '复核']))
    await input(el.querySelector('.custom-row input'), '融资')
    button(el, '+ 作为新标签').click()
    await flush()
    expect(JSON.parse(localStorage.getItem('orvane_custom_event_types'))).toEqual(['签署', '采购', '审批', '维修', '会议', '复核', '融资'])
  })

  it('the asset picker shows the loading state, not its empty text, until the assets have arrived', async () => {
    store.listStatus.assets = 'loading'
    store.searchQuery = '合同'
    const el = mount()
    await openNew(el)
    const picker = el.querySelector('.asset-picker')
    expect(picker.querySelector('[data-role="loading"]').textContent.trim()).toBe('正在加载…')
    expect(picker.querySelector('[data-role="picker-empty"]')).toBeNull()
    store.assets = [asset(1, '合同扫描件')]
    store.listStatus.assets = 'loaded'
    await flush()
    expect(picker.querySelector('[data-role="loading"]')).toBeNull()
    expect([...picker.querySelectorAll('.picker-row .name')].map((n) => n.textContent)).toEqual(['合同扫描件'])
  })

  it('after a failed reload of the assets the asset picker says so and shows none of the older list', async () => {
    store.assets = [asset(1, '服务器'), asset(2, '交换机')]
    const el = mount()
    await openNew(el)
    const picker = el.querySelector('.asset-picker')
    expect(picker.querySelectorAll('.picker-row')).toHaveLength(2)
    bridge.fail('get_assets', 'Failed to fetch assets: locked')
    await expect(store.loadAssets()).rejects.toBe('Failed to fetch assets: locked')
    await flush()
    expect(store.assets).toHaveLength(2)
    expect(picker.querySelectorAll('.picker-row')).toHaveLength(0)
    expect(picker.querySelector('[data-role="load-failed"]').textContent.trim()).toBe('资产未能加载，请重新打开应用后再试')
  })

  it('the asset picker says when assets exist but none matches the header search', async () => {
    store.listStatus.assets = 'loaded'
    store.assets = [asset(1, '服务器机柜')]
    store.searchQuery = '合同'
    const el = mount()
    await openNew(el)
    expect(el.querySelector('[data-role="picker-empty"]').textContent).toBe('没有名称包含"合同"的资产（按顶部搜索筛选）')
    store.assets = []
    await flush()
    expect(el.querySelector('[data-role="picker-empty"]').textContent).toBe('暂无资产，请先到"资产"页面添加')
  })

  it('adds a person on the spot and selects it; a failed add keeps the box and its input', async () => {
    bridge.set('get_persons', () => [{ id: 101, name: '周航', department: '法务', role: '', company_id: null }])
    const el = mount()
    await openNew(el)
    button(el, '+ 新人').click()
    await flush()
    expect(document.activeElement).toBe(el.querySelector('[aria-label="姓名"]'))
    await input(el.querySelector('[aria-label="姓名"]'), '周航')
    await input(el.querySelector('[aria-label="部门"]'), '法务')
    bridge.fail('add_person', 'Failed to add person: locked')
    button(el, '添加并选中').click()
    await flush()
    expect(showAlert).toHaveBeenLastCalledWith('添加失败')
    expect(el.querySelector('[aria-label="姓名"]').value).toBe('周航')
    bridge.set('add_person', () => ++nextId)
    button(el, '添加并选中').click()
    await flush()
    expect(commandArgs('add_person')[1].person).toEqual({ name: '周航', department: '法务', role: '', phone: '', email: '' })
    const chooser = el.querySelector('#event-person')
    expect(chooser.dataset.value).toBe(String(nextId))
    expect(chooser.textContent.trim()).toBe('周航（法务）')
    expect(el.querySelector('.quick-add')).toBeNull()
    expect(document.activeElement).toBe(chooser)
    button(el, '+ 新人').click()
    await flush()
    button(el, '取消').click()
    await flush()
    expect(document.activeElement.textContent).toBe('+ 新人')
  })

  // A slow add: what the user does with the box before its reply lands, and
  // what the box then holds (name and department; null: closed). The stored
  // person is chosen in every case and never left in the box.
  const meanwhile = [
    ['nothing', async () => {}, null],
    ['closes the box', async (el) => button(el, '收起').click(), null],
    [
      'closes the box and opens it again with another name',
      async (el) => {
        button(el, '收起').click()
        await flush()
        button(el, '+ 新人').click()
        await flush()
        await input(el.querySelector('[aria-label="姓名"]'), '顾远')
      },
      ['顾远', ''],
    ],
    ['types another name in the same box', (el) => input(el.querySelector('[aria-label="姓名"]'), '顾远'), ['顾远', '']],
    ['types a department in the same box', (el) => input(el.querySelector('[aria-label="部门"]'), '法务'), ['', '法务']],
  ]
  it.each(meanwhile)('a slow add whose box the user %s', async (_, act, kept) => {
    const held = deferred()
    bridge.set('add_person', () => held.promise)
    bridge.set('get_persons', () => [{ id: 101, name: '周航', department: '', role: '', company_id: null }])
    const el = mount()
    await openNew(el)
    button(el, '+ 新人').click()
    await flush()
    await input(el.querySelector('[aria-label="姓名"]'), '周航')
    button(el, '添加并选中').click()
    await flush()
    await act(el)
    await flush()
    held.resolve(101)
    await flush()
    expect(el.querySelector('#event-person').dataset.value).toBe('101')
    const box = el.querySelector('.quick-add')
    expect(box && ['姓名', '部门'].map((field) => box.querySelector(`[aria-label="${field}"]`).value)).toEqual(kept)
  })

  it('a person added while the people list fails to reload is shown by the chooser until the list is back', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    bridge.fail('get_persons', 'Failed to fetch persons: locked')
    const el = mount()
    await openNew(el)
    button(el, '+ 新人').click()
    await flush()
    await input(el.querySelector('[aria-label="姓名"]'), '周航')
    await input(el.querySelector('[aria-label="部门"]'), '法务')
    button(el, '添加并选中').click()
    await flush()
    expect(store.listStatus.persons).toBe('failed')
    const chooser = el.querySelector('#event-person')
    expect(chooser.dataset.value).toBe(String(nextId))
    expect(chooser.textContent.trim()).toBe('周航（法务）')
    // Opened, it lists that person alone, under the note that the list failed.
    chooser.click()
    await flush()
    expect([...el.querySelectorAll('#event-person-list [role="option"]')].map((o) => o.textContent.trim())).toEqual([
      '选择负责人（可选）',
      '周航（法务）',
    ])
    expect(el.querySelector('.chooser-unloaded')).not.toBeNull()
    el.querySelector('.chooser-search').dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))
    await flush()
    // The list once back names everyone.
    store.persons = [{ id: nextId, name: '周航', department: '法务', role: '' }, { id: 5, name: '林岚', department: '', role: '' }]
    store.listStatus.persons = 'loaded'
    await flush()
    expect(chooser.textContent.trim()).toBe('周航（法务）')
    chooser.click()
    await flush()
    expect(el.querySelectorAll('#event-person-list [role="option"]')).toHaveLength(3)
  })

  it('Escape in the quick-add box or on its toggle closes the box only and gives the focus back to the toggle', async () => {
    const el = mount()
    await openNew(el)
    const places = [
      () => el.querySelector('[aria-label="姓名"]'),
      () => el.querySelector('[aria-label="部门"]'),
      () => button(el, '收起'),
    ]
    for (const place of places) {
      button(el, '+ 新人').click()
      await flush()
      const target = place()
      target.focus()
      target.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }))
      await flush()
      expect(el.querySelector('.quick-add')).toBeNull()
      expect(store.showEventModal).toBe(true)
      expect(document.activeElement.textContent).toBe('+ 新人')
    }
    // Outside the box Escape still closes the editor.
    document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }))
    await flush()
    expect(store.showEventModal).toBe(false)
  })
})

describe('editing an event', () => {
  it('adds the newly chosen asset, removes every link to the dropped one and leaves the kept one', async () => {
    store.assets = [asset(1, 'A'), asset(2, 'B'), asset(3, 'C')]
    relationships = [
      { id: 11, event_id: 7, asset_id: 1, relation_type: '关联资产' },
      { id: 12, event_id: 7, asset_id: 2, relation_type: '关联资产' },
      { id: 13, event_id: 7, asset_id: 1, relation_type: '其他' },
    ]
    store.relationships = structuredClone(relationships)
    const el = mount()
    store.setEditingEvent({ id: 7, title: '签约', event_type: '合同', status: 'pending', event_time: '2024-01-01T09:00' })
    await flush()
    expect(bridge.calls.find((c) => c.name === 'get_object_history').args).toEqual({ objectType: 'event', objectId: 7 })
    const rows = () => [...el.querySelectorAll('.picker-row')]
    expect(rows().map((r) => r.classList.contains('chosen'))).toEqual([true, true, false])
    rows()[0].click()
    await nextTick()
    rows()[2].click()
    await nextTick()
    bridge.clear()
    button(el, '保存修改').click()
    await flush()
    expect(bridge.names()).toEqual([
      'update_event', 'get_events', 'get_today_events',
      'delete_relationship', 'get_all_relationships', 'delete_relationship', 'get_all_relationships',
      'add_relationship', 'get_all_relationships',
    ])
    expect(commandArgs('update_event')[0].event.id).toBe(7)
    expect(relationships.map((r) => [r.id, r.asset_id])).toEqual([[12, 2], [101, 3]])
    expect(store.showEventModal).toBe(false)
    expect(store.editingEvent).toBeNull()
  })

  it('after a revoke, an editor opened on the revoked event saves a new status; one opened before it is refused', async () => {
    const event = { id: 7, title: '签约', event_type: '合同', status: 'pending', event_time: '2024-01-01T09:00' }
    const el = mount()
    store.setEditingEvent({ ...event })
    await flush()
    await store.revokeEvent(7, '')
    bridge.clear()
    button(el, '保存修改').click()
    await flush()
    expect(showAlert).toHaveBeenLastCalledWith('该事件已撤销，修改未保存')
    expect(bridge.names()).toEqual([])
    button(el, '取消').click()
    await flush()
    store.setEditingEvent({ ...event, status: '已撤销' })
    await flush()
    const status = el.querySelector('#event-status')
    status.value = 'in_progress'
    status.dispatchEvent(new Event('change'))
    button(el, '保存修改').click()
    await flush()
    expect(commandArgs('update_event').map((a) => a.event.status)).toEqual(['in_progress'])
    expect(store.showEventModal).toBe(false)
    expect(store.removalOf('event', 7)).toBe(null)
  })

  it('while the links could not be loaded the picker says so, and a save leaves the stored links alone', async () => {
    store.assets = [asset(1, 'A'), asset(2, 'B')]
    relationships = [{ id: 11, event_id: 7, asset_id: 1, relation_type: '关联资产' }]
    store.relationships = []
    store.listStatus.relationships = 'failed'
    const el = mount()
    store.setEditingEvent({ id: 7, title: '签约', event_type: '合同', status: 'pending', event_time: '2024-01-01T09:00' })
    await flush()
    const picker = el.querySelector('.asset-picker')
    expect(picker.querySelectorAll('.picker-row')).toHaveLength(0)
    expect(picker.querySelector('[data-role="load-failed"]').textContent.trim()).toBe('关联未能加载，请重新打开应用后再试')
    bridge.clear()
    button(el, '保存修改').click()
    await flush()
    expect(bridge.names()).toEqual(['update_event', 'get_events', 'get_today_events'])
    expect(relationships.map((r) => r.id)).toEqual([11])
    // A new event lists the assets: it has no stored links to show.
    store.setEditingEvent(null)
    store.showEventModal = true
    await flush()
    expect(el.querySelectorAll('.asset-picker .picker-row')).toHaveLength(2)
  })
})
