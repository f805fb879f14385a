// The asset editor mounted over the real store and a stand-in native side.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createApp } from 'vue'
import { createPinia } from 'pinia'
import { createFakeBridge, deferred } from './support/fakeBridge.js'
import { markLoaded } from './support/loadedLists.js'
import { mountApp, settle as settleRounds, unmount } from './support/mounting.js'

vi.mock('../../frontend/src/bridge.js', () => import('./support/bridgeMock.js'))

import { invoke, showAlert } from '../../frontend/src/bridge.js'
import { useEventsStore } from '../../frontend/src/stores/events.js'
import AssetModal from '../../frontend/src/components/AssetModal.vue'
import { seedTypeLabels } from '../../frontend/src/lib/onboarding.js'
import { isBusy } from '../../frontend/src/lib/busyButton.js'

let bridge
let mounted
let store

const EVENTS = [
  { id: 1, title: '签约', event_type: '合同签署', event_time: '2024-03-01T10:00' },
  { id: 2, title: '年检', event_type: '检查', event_time: '2024-04-01T10:00' },
  { id: 3, title: '续费', event_type: '付款', event_time: '2024-05-01T10:00' },
]

const settle = () => settleRounds(30)

async function mountEditor() {
  const pinia = createPinia()
  const app = createApp(AssetModal).use(pinia)
  store = useEventsStore(pinia)
  markLoaded(store)
  store.events = EVENTS
  store.persons = [{ id: 7, name: '周航' }]
  mounted = mountApp(app)
  await settle()
}

const $ = (selector) => document.querySelector(selector)
const $$ = (selector) => [...document.querySelectorAll(selector)]
const saveButton = () => $('[data-action="save"]')
const chipLabels = () => $$('.tag-chip').map((c) => c.textContent.trim())
const activeChips = () => $$('.tag-chip.active').map((c) => c.textContent.trim())

function fill(selector, value) {
  const input = $(selector)
  input.value = value
  input.dispatchEvent(new Event(input.tagName === 'SELECT' ? 'change' : 'input', { bubbles: true }))
}

// Chooses the entry of person `id` (null: "选择负责人") in the person chooser.
async function choosePerson(id) {
  $('#asset-person').click()
  await settle()
  $(`#asset-person-list [data-person-id="${id ?? ''}"]`).click()
  await settle()
}

function pickEvent(id) {
  $(`.picker-row[data-event-id="${id}"]`).click()
}

async function openNew() {
  store.showAssetModal = true
  await settle()
}

beforeEach(() => {
  localStorage.clear()
  bridge = createFakeBridge()
  invoke.mockImplementation(bridge.invoke)
})

afterEach(() => {
  unmount(mounted)
  mounted = null
})

describe('a new asset', () => {
  it('opens with the defaults, the type chips in order and the chosen events marked', async () => {
    await mountEditor()
    expect($('.modal')).toBeNull()
    await openNew()
    expect($('.modal-title').textContent).toBe('新增资产')
    expect(saveButton().textContent.trim()).toBe('创建资产')
    expect($('#asset-name').value).toBe('')
    expect(chipLabels()).toEqual(['营业执照', '合同', '许可证', 'SSL', '域名', '软件license', '员工证照', '其他'])
    expect(activeChips()).toEqual(['营业执照'])
    expect($('#asset-person').dataset.value).toBe('')
    expect($('#asset-person').textContent.trim()).toBe('选择负责人')
    expect($$('.picker-row .title').map((t) => t.textContent)).toEqual(['签约', '年检', '续费'])
    pickEvent(3)
    pickEvent(1)
    await settle()
    expect($$('.picker-row.chosen').map((r) => r.dataset.eventId)).toEqual(['1', '3'])
    expect($('.picker-row.chosen .mark').textContent).toBe('✓')
    expect($('.object-history')).toBeNull()
  })

  it('refuses a blank name and sends nothing', async () => {
    await mountEditor()
    await openNew()
    fill('#asset-name', '   ')
    saveButton().click()
    await settle()
    expect(showAlert).toHaveBeenCalledWith('请输入资产名称')
    expect(bridge.calls).toEqual([])
    expect($('.modal')).not.toBeNull()
  })

  it('a double click creates one asset; the button is busy and the form kept while the save runs', async () => {
    const held = deferred()
    bridge.set('add_asset', () => held.promise)
    await mountEditor()
    store.currentCompanyId = 4
    await openNew()
    fill('#asset-name', '采购合同')
    pickEvent(2)
    await settle()
    saveButton().click()
    saveButton().click()
    await settle()
    expect(isBusy(saveButton())).toBe(true)
    expect(isBusy($('.modal-close'))).toBe(true)
    // a reload of the links while the save runs does not re-fill the form
    store.relationships = []
    await settle()
    expect($('#asset-name').value).toBe('采购合同')
    held.resolve(41)
    await settle()
    expect(bridge.names().filter((n) => n === 'add_asset')).toHaveLength(1)
    expect(bridge.calls[0].args.asset).toMatchObject({ name: '采购合同', asset_type: '营业执照' })
    // a new asset names no organisation, also while one is current
    expect('company_id' in bridge.calls[0].args.asset).toBe(false)
    expect(bridge.calls.find((c) => c.name === 'add_relationship').args.relationship).toEqual({
      event_id: 2,
      asset_id: 41,
      relation_type: '关联资产',
    })
    expect(store.showAssetModal).toBe(false)
    // the next new asset starts from the defaults
    await openNew()
    expect($('#asset-name').value).toBe('')
    expect($$('.picker-row.chosen')).toHaveLength(0)
  })

  it('after a failed link shows "保存失败", keeps the values, and a retry adds only the missing link', async () => {
    let linkCalls = 0
    bridge.set('add_asset', 41)
    bridge.set('add_relationship', () => (++linkCalls === 2 ? Promise.reject('Failed to add relationship: busy') : 90 + linkCalls))
    await mountEditor()
    await openNew()
    fill('#asset-name', '采购合同')
    pickEvent(3)
    pickEvent(1)
    await settle()
    saveButton().click()
    await settle()
    expect(showAlert).toHaveBeenCalledWith('保存失败')
    expect($('.modal')).not.toBeNull()
    expect($('#asset-name').value).toBe('采购合同')
    expect(isBusy(saveButton())).toBe(false)
    bridge.clear()
    saveButton().click()
    await settle()
    expect(bridge.names()).toEqual(['add_relationship', 'get_all_relationships'])
    expect(bridge.calls[0].args.relationship.event_id).toBe(1)
    expect(store.showAssetModal).toBe(false)
  })

  it('sends the chosen person; a person chosen and then unchosen is not sent', async () => {
    bridge.set('add_asset', 41)
    await mountEditor()
    await openNew()
    fill('#asset-name', '证书')
    await choosePerson(7)
    expect($('#asset-person').textContent.trim()).toBe('周航')
    await choosePerson(null)
    saveButton().click()
    await settle()
    expect('responsible_person_id' in bridge.calls[0].args.asset).toBe(false)

    bridge.clear()
    store.showAssetModal = true
    await settle()
    fill('#asset-name', '证书二')
    await choosePerson(7)
    saveButton().click()
    await settle()
    expect(bridge.calls[0].args.asset.responsible_person_id).toBe(7)
  })

  it('shows the loading state until the events have arrived, then the hint when there are none', async () => {
    await mountEditor()
    store.events = []
    store.listStatus.events = 'loading'
    await openNew()
    expect($('.event-picker [data-role="loading"]').textContent.trim()).toBe('正在加载…')
    expect(document.body.textContent).not.toContain('暂无事件')
    store.listStatus.events = 'loaded'
    await settle()
    expect($('.event-picker [data-role="loading"]')).toBeNull()
    expect($('.picker-empty').textContent).toBe('暂无事件，请先到"事件"页面添加')
  })

  it('after a failed reload of the events the picker says so and shows none of the older list', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    await mountEditor()
    await openNew()
    expect($$('.event-picker .picker-row')).toHaveLength(3)
    bridge.fail('get_events', 'Failed to fetch events: locked')
    await expect(store.loadEvents()).rejects.toBe('Failed to fetch events: locked')
    await settle()
    expect(store.events).toHaveLength(3)
    expect($$('.event-picker .picker-row')).toHaveLength(0)
    expect($('.event-picker [data-role="load-failed"]').textContent.trim()).toBe('事件未能加载，请重新打开应用后再试')
  })
})

describe('type chips', () => {
  it('"其他" opens the custom row; a new label is stored, offered after the defaults and selected', async () => {
    localStorage.setItem('orvane_custom_asset_types', '["专利"]')
    await mountEditor()
    store.assets = [{ id: 5, name: 'X', asset_type: '设备' }]
    await openNew()
    expect(chipLabels().slice(8)).toEqual(['专利', '设备'])
    $$('.tag-chip').find((c) => c.textContent.trim() === '其他').click()
    await settle()
    expect(activeChips()).toEqual([])
    expect(document.activeElement).toBe($('.custom-input'))
    fill('.custom-input', ' 车辆 ')
    $('.custom-input').dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }))
    await settle()
    expect(JSON.parse(localStorage.getItem('orvane_custom_asset_types'))).toEqual(['专利', '车辆'])
    expect(chipLabels().slice(8)).toEqual(['专利', '车辆', '设备'])
    expect(activeChips()).toEqual(['车辆'])
    expect($('.custom-input')).toBeNull()
    // The focus stays in the type group, on the label just added.
    expect(document.activeElement.textContent.trim()).toBe('车辆')
    expect(document.activeElement.classList.contains('active')).toBe(true)
  })

  it('offers the labels the onboarding stored after the page started, and adding one of its own keeps them', async () => {
    await mountEditor()
    // the onboarding runs after the editor was created
    seedTypeLabels(localStorage, 'enterprise')
    await openNew()
    expect(chipLabels()).toEqual(expect.arrayContaining(['设备', '项目', '客户资料']))
    $$('.tag-chip').find((c) => c.textContent.trim() === '其他').click()
    await settle()
    // another view stores a label while the editor is open
    localStorage.setItem('orvane_custom_asset_types', JSON.stringify([...JSON.parse(localStorage.getItem('orvane_custom_asset_types')), '档案']))
    fill('.custom-input', '车辆')
    $('.custom-input').dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }))
    await settle()
    expect(JSON.parse(localStorage.getItem('orvane_custom_asset_types'))).toEqual(['合同', '营业执照', '设备', '项目', '客户资料', '档案', '车辆'])
    expect(chipLabels()).toEqual(expect.arrayContaining(['设备', '档案', '车辆']))
  })

  it('adding a label already offered only selects it; blank input does nothing', async () => {
    await mountEditor()
    await openNew()
    $$('.tag-chip').find((c) => c.textContent.trim() === '其他').click()
    await settle()
    fill('.custom-input', '  ')
    $$('.custom-row button')[0].click()
    await settle()
    expect($('.custom-input')).not.toBeNull()
    fill('.custom-input', '合同')
    $$('.custom-row button')[0].click()
    await settle()
    expect(activeChips()).toEqual(['合同'])
    expect(localStorage.getItem('orvane_custom_asset_types')).toBeNull()
  })
})

describe('an existing asset', () => {
  const asset = { id: 8, name: '采购合同', asset_type: '叉车', responsible_person_id: 7, valid_until: '2025-01-31',
    event_time: '2024-01-02T09:30', notes: '', status: 'active', company_id: 2, created_at: 'c', updated_at: 'u' }

  it('opens with its values, its linked events in list order and its history', async () => {
    bridge.set('get_object_history', [
      { id: 1, object_type: 'asset', object_id: 8, action: 'CREATE', field: '', new_value: '采购合同', operator: 'System', created_at: '2024-01-02 01:00:00' },
    ])
    await mountEditor()
    store.relationships = [
      { id: 11, event_id: 3, asset_id: 8, relation_type: '关联资产' },
      { id: 12, event_id: 1, asset_id: 8, relation_type: '关联资产' },
      { id: 13, event_id: 2, asset_id: 9, relation_type: '关联资产' },
    ]
    store.setEditingAsset({ ...asset })
    await settle()
    expect($('.modal-title').textContent).toBe('编辑资产')
    expect(saveButton().textContent.trim()).toBe('保存修改')
    expect($('#asset-name').value).toBe('采购合同')
    expect($('#asset-person').dataset.value).toBe('7')
    expect($('#asset-person').textContent.trim()).toBe('周航')
    expect($('.custom-input').value).toBe('')
    expect(bridge.calls).toEqual([{ name: 'get_object_history', args: { objectType: 'asset', objectId: 8 } }])
    expect($$('.picker-row.chosen').map((r) => r.dataset.eventId)).toEqual(['1', '3'])
    expect($('.object-history summary').textContent).toBe('📋 时间轴')
    expect($('.history-row .h-new').textContent).toBe('采购合同')
  })

  it('while the links could not be loaded the event picker says so, and a save leaves the stored links alone', async () => {
    await mountEditor()
    store.relationships = [{ id: 11, event_id: 3, asset_id: 8, relation_type: '关联资产' }]
    store.listStatus.relationships = 'failed'
    store.setEditingAsset({ ...asset })
    await settle()
    expect($$('.event-picker .picker-row')).toHaveLength(0)
    expect($('.event-picker [data-role="load-failed"]').textContent.trim()).toBe('关联未能加载，请重新打开应用后再试')
    bridge.clear()
    saveButton().click()
    await settle()
    expect(bridge.names()).toEqual(['update_asset', 'get_assets'])
  })

  it('after an archive, an editor opened on the archived asset saves; one opened before it is refused', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    await mountEditor()
    store.setEditingAsset({ ...asset })
    await settle()
    await store.archiveAsset(8, '')
    bridge.clear()
    fill('#asset-notes', '改过')
    saveButton().click()
    await settle()
    expect(showAlert).toHaveBeenLastCalledWith('该资产已归档，修改未保存')
    expect(bridge.names()).toEqual([])
    $$('.modal-footer button')[0].click()
    await settle()
    store.setEditingAsset({ ...asset, status: '已失效' })
    await settle()
    fill('#asset-notes', '改过')
    saveButton().click()
    await settle()
    expect(bridge.calls.filter((c) => c.name === 'update_asset').map((c) => c.args.asset.notes)).toEqual(['改过'])
    expect(store.showAssetModal).toBe(false)
  })

  it('saves every field back with its id and closes; closing resets the form', async () => {
    await mountEditor()
    store.setEditingAsset({ ...asset })
    await settle()
    fill('#asset-valid-until', '')
    saveButton().click()
    await settle()
    const sent = bridge.calls.find((c) => c.name === 'update_asset').args.asset
    expect(sent).toEqual({ ...asset, valid_until: '' })
    expect(store.showAssetModal).toBe(false)
    expect(store.editingAsset).toBeNull()
    await openNew()
    expect($('#asset-name').value).toBe('')
  })

  // [how it is closed]
  const closers = [['the 取消 button'], ['the close button'], ['the backdrop']]
  it.each(closers)('closes by %s without saving', async (how) => {
    await mountEditor()
    store.setEditingAsset({ ...asset })
    await settle()
    if (how === 'the 取消 button') $$('.modal-footer button')[0].click()
    else if (how === 'the close button') $('.modal-close').click()
    else {
      for (const type of ['mousedown', 'mouseup']) $('.modal-overlay').dispatchEvent(new MouseEvent(type, { bubbles: true, detail: 1 }))
    }
    await settle()
    expect(store.showAssetModal).toBe(false)
    expect(store.editingAsset).toBeNull()
    expect(bridge.names().filter((n) => n !== 'get_object_history')).toEqual([])
  })
})
