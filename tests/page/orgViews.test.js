// The onboarding overlay, the people view and the settings page's own
// sections, mounted over a fake bridge.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createApp } from 'vue'
import { createPinia } from 'pinia'
import { createFakeBridge, deferred } from './support/fakeBridge.js'
import { mountApp, settle as settleRounds, unmount } from './support/mounting.js'

vi.mock('../../frontend/src/bridge.js', () => import('./support/bridgeMock.js'))

import { askConfirm, invoke, showAlert } from '../../frontend/src/bridge.js'
import { useEventsStore } from '../../frontend/src/stores/events.js'
import OrganizationOnboarding from '../../frontend/src/components/OrganizationOnboarding.vue'
import Organization from '../../frontend/src/views/Organization.vue'
import SettingsPage from '../../frontend/src/views/SettingsPage.vue'
import { isBusy } from '../../frontend/src/lib/busyButton.js'

let bridge
let mounted

const settle = () => settleRounds(60)

async function mount(component, { persons = [], companies = [], currentCompanyId = null, props = {}, loaded = true } = {}) {
  const pinia = createPinia()
  const completed = vi.fn()
  const app = createApp(component, { ...props, onCompleted: completed }).use(pinia)
  const store = useEventsStore(pinia)
  store.persons = persons
  store.companies = companies
  store.currentCompanyId = currentCompanyId
  store.listStatus.persons = loaded ? 'loaded' : 'loading'
  store.listStatus.companies = loaded ? 'loaded' : 'loading'
  mounted = mountApp(app)
  await settle()
  return { el: mounted.el, store, completed }
}

const $ = (selector) => document.querySelector(selector)
const $$ = (selector) => [...document.querySelectorAll(selector)]
const byText = (selector, text) => $$(selector).find((n) => n.textContent.trim() === text)

function fill(target, value) {
  const input = typeof target === 'string' ? $(target) : target
  input.value = value
  input.dispatchEvent(new Event('input', { bubbles: true }))
}

async function click(target) {
  const el = typeof target === 'string' ? $(target) : target
  el.click()
  await settle()
}

const sent = (name) => bridge.calls.filter((c) => c.name === name).map((c) => c.args)

beforeEach(() => {
  localStorage.clear()
  document.body.innerHTML = ''
  bridge = createFakeBridge()
  invoke.mockImplementation(bridge.invoke)
  showAlert.mockReset()
  askConfirm.mockReset()
})

afterEach(() => {
  unmount(mounted)
  mounted = null
})

describe('onboarding', () => {
  const reply = { company_id: 4, owner_id: 9, recovery_key: 'ABCD-EFGH-JKLM' }

  it('refuses an empty owner name and sends nothing', async () => {
    await mount(OrganizationOnboarding)
    await click('[data-action="create"]')
    expect($('.onboarding-error').textContent).toBe('请输入负责人姓名')
    expect(bridge.calls).toEqual([])
  })

  it('creates the organisation, seeds the labels, shows the key and enters only once ticked', async () => {
    localStorage.setItem('orvane_custom_event_types', '["审批","付款"]')
    bridge.set('initialize_organization', reply)
    const { store, completed } = await mount(OrganizationOnboarding)
    await click('[data-category="school"]')
    await click('[data-category="enterprise"]')
    fill('#onboarding-owner', '  林岚 ')
    await click('[data-action="create"]')
    expect(sent('initialize_organization')).toEqual([{ name: '我的企业', orgCategory: 'enterprise', ownerName: '林岚' }])
    expect(store.currentCompanyId).toBe(4)
    expect(bridge.names()).toEqual(['initialize_organization', 'get_companies', 'get_companies', 'get_persons'])
    expect(JSON.parse(localStorage.getItem('orvane_custom_event_types'))).toEqual(['审批', '付款', '签署', '采购', '维修', '会议'])
    expect(JSON.parse(localStorage.getItem('orvane_custom_asset_types'))).toEqual(['合同', '营业执照', '设备', '项目', '客户资料'])
    expect($('[data-recovery-key]').textContent).toBe('ABCD-EFGH-JKLM')
    const enter = $('[data-action="enter"]')
    expect(enter.disabled).toBe(true)
    const box = $('.key-confirm input')
    box.click()
    await settle()
    expect(enter.disabled).toBe(false)
    box.click()
    await settle()
    expect(enter.disabled).toBe(true)
    box.click()
    await settle()
    await click(enter)
    expect(completed).toHaveBeenCalledTimes(1)
  })

  it('shows the key although the reloads after the set-up fail, and logs them', async () => {
    bridge.set('initialize_organization', reply)
    bridge.fail('get_companies', 'Failed to fetch companies: disk I/O error')
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    await mount(OrganizationOnboarding)
    fill('#onboarding-owner', '林岚')
    await click('[data-action="create"]')
    expect($('[data-recovery-key]').textContent).toBe('ABCD-EFGH-JKLM')
    expect($('.onboarding-error')).toBeNull()
    expect(error).toHaveBeenCalledWith(expect.any(String), 'Failed to fetch companies: disk I/O error')
  })

  it('a failed set-up shows the fixed text, keeps the form and writes no labels', async () => {
    bridge.fail('initialize_organization', 'Failed to create organization: UNIQUE constraint failed: companies.name')
    await mount(OrganizationOnboarding)
    await click('[data-category="other"]')
    expect(document.activeElement).toBe($('#onboarding-custom'))
    fill('#onboarding-custom', '研究机构')
    fill('#onboarding-owner', '林岚')
    await click('[data-action="create"]')
    expect(sent('initialize_organization')).toEqual([{ name: '我的研究机构', orgCategory: '研究机构', ownerName: '林岚' }])
    expect($('.onboarding-error').textContent).toBe('创建组织失败，请稍后重试')
    expect($('#onboarding-owner').value).toBe('林岚')
    expect($('[data-recovery-key]')).toBeNull()
    expect(localStorage.length).toBe(0)
  })

  it('keeps the custom text while another category is chosen', async () => {
    await mount(OrganizationOnboarding)
    await click('[data-category="other"]')
    fill('#onboarding-custom', '产业园')
    await click('[data-category="school"]')
    expect($('#onboarding-custom')).toBeNull()
    await click('[data-category="other"]')
    expect($('#onboarding-custom').value).toBe('产业园')
  })

  it('is busy while the set-up runs: one press sends one call', async () => {
    const held = deferred()
    bridge.set('initialize_organization', () => held.promise)
    await mount(OrganizationOnboarding)
    fill('#onboarding-owner', '林岚')
    await click('[data-action="create"]')
    const button = $('[data-action="create"]')
    expect(isBusy(button)).toBe(true)
    expect(button.textContent.trim()).toBe('创建中...')
    $('.onboarding-form').dispatchEvent(new Event('submit', { cancelable: true }))
    await settle()
    expect(sent('initialize_organization').length).toBe(1)
    held.resolve(reply)
    await settle()
    expect($('[data-recovery-key]')).not.toBeNull()
  })

  it('cannot be dismissed: no close button, Escape and backdrop clicks do nothing', async () => {
    const { completed } = await mount(OrganizationOnboarding)
    expect($('.onboarding-overlay button[aria-label="关闭"]')).toBeNull()
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))
    $('.onboarding-overlay').dispatchEvent(new MouseEvent('mousedown', { bubbles: true }))
    $('.onboarding-overlay').click()
    await settle()
    expect($('.onboarding-overlay')).not.toBeNull()
    expect(completed).not.toHaveBeenCalled()
  })

  it.each([
    ['copied', () => Promise.resolve(), '恢复码已复制到剪贴板', 'ABCD-EFGH-JKLM'],
    ['refused', () => Promise.reject(new Error('denied')), '复制失败，请手动复制', undefined],
  ])('the copy button alerts when the key is %s', async (_, write, text, written) => {
    const writeText = vi.fn(write)
    vi.stubGlobal('navigator', { clipboard: { writeText } })
    document.execCommand = () => false
    bridge.set('initialize_organization', reply)
    await mount(OrganizationOnboarding)
    fill('#onboarding-owner', '林岚')
    await click('[data-action="create"]')
    await click(byText('.key-copy', '复制'))
    expect(writeText).toHaveBeenCalledWith('ABCD-EFGH-JKLM')
    expect(showAlert).toHaveBeenCalledWith(text)
    expect(written ?? null).toBe(written ? 'ABCD-EFGH-JKLM' : null)
    vi.unstubAllGlobals()
  })
})

describe('people view', () => {
  const people = [
    { id: 1, name: '陈一', department: ' 技术部', role: '工程师', phone: '', email: '', company_id: null },
    { id: 2, name: '林岚', department: '技术部', role: 'Owner', phone: '138', email: 'l@x.cn', company_id: 4 },
    { id: 3, name: '赵六', department: '市场部', role: '', phone: '', email: '', company_id: 4 },
  ]

  it('with nobody: the count, no filter row and the first empty state', async () => {
    await mount(Organization)
    expect($('[data-person-count]').textContent).toBe('0 人')
    expect($('#department-filter')).toBeNull()
    expect($('.people-empty').textContent).toContain('还没有添加人员，在上方表单添加第一位同事吧')
  })

  it('before the people have arrived: a loading state, no count of 0 and no empty state', async () => {
    const { store } = await mount(Organization, { loaded: false })
    expect($('[data-person-count]').textContent).toBe('正在加载…')
    expect($('.people-empty [data-role="loading"], .people-empty[data-role="loading"]')).not.toBeNull()
    expect(document.body.textContent).not.toContain('还没有添加人员')
    store.listStatus.persons = 'loaded'
    await settle()
    expect($('[data-person-count]').textContent).toBe('0 人')
  })

  it('after a failed reload of the people: the failure, never the older cards or the filter', async () => {
    const { store } = await mount(Organization, { persons: people })
    expect($$('.person-card, [data-person-id]').length).toBeGreaterThan(0)
    bridge.fail('get_persons', 'Failed to fetch persons: locked')
    await expect(store.loadPersons()).rejects.toBe('Failed to fetch persons: locked')
    await settle()
    expect(store.persons).toHaveLength(3)
    expect($('[data-person-count]').textContent).toBe('未能加载')
    expect($('.people-empty [data-role="load-failed"], .people-empty[data-role="load-failed"]').textContent.trim()).toBe(
      '人员未能加载，请重新打开应用后再试'
    )
    expect($('#department-filter')).toBeNull()
    for (const person of people) expect(document.body.textContent).not.toContain(person.name)
  })

  it('lists the cards with their tags and contact line as text', async () => {
    await mount(Organization, { persons: [...people, { id: 4, name: '<b>x</b>', department: '', role: '' }] })
    const cards = $$('.person-card')
    expect(cards.map((c) => c.querySelector('.person-name').textContent)).toEqual(['陈一', '林岚', '赵六', '<b>x</b>'])
    expect(cards[1].querySelector('.tag-role').textContent).toBe('💼 Owner')
    expect([...cards[1].querySelectorAll('.person-contact span')].map((n) => n.textContent)).toEqual(['📞 138', '✉️ l@x.cn'])
    expect(cards[2].querySelector('.person-contact')).toBeNull()
    expect(cards[3].querySelector('b')).toBeNull()
    expect(cards[3].querySelector('.person-tags')).toBeNull()
  })

  it('filters by trimmed department, and the filter outlives an edit that empties it', async () => {
    bridge.set('get_persons', () => [people[0], { ...people[1], department: '人事部' }, people[2]])
    const { store } = await mount(Organization, { persons: people })
    const select = $('#department-filter')
    expect([...select.options].map((o) => o.textContent)).toEqual(['全部部门', '市场部', '技术部'])
    select.value = '市场部'
    select.dispatchEvent(new Event('change'))
    await settle()
    expect($$('.person-name').map((n) => n.textContent)).toEqual(['赵六'])
    await click($$('.person-edit')[0])
    fill('.person-edit-card input[placeholder="部门"]', '人事部')
    bridge.set('get_persons', () => [people[0], people[1], { ...people[2], department: '人事部' }])
    await click('.person-edit-card [data-action="save"]')
    expect(sent('update_person')).toEqual([{ person: { ...people[2], department: '人事部' } }])
    expect(store.persons.length).toBe(3)
    expect($('.people-empty').textContent).toContain('没有匹配的人员，请调整筛选条件')
    expect($('[data-person-count]').textContent).toBe('3 人')
    await click(byText('button', '清除筛选'))
    expect($$('.person-name').length).toBe(3)
  })

  it('adds the five texts as typed, without an organisation; refuses a blank name', async () => {
    await mount(Organization, { persons: people })
    fill('.add-form input[placeholder="姓名 *"]', '  ')
    await click('[data-action="add-person"]')
    expect(showAlert).toHaveBeenCalledWith('请输入姓名')
    expect(bridge.calls).toEqual([])
    fill('.add-form input[placeholder="姓名 *"]', ' 周航 ')
    fill('.add-form input[placeholder="电话（可选）"]', '139')
    await click('[data-action="add-person"]')
    expect(sent('add_person')).toEqual([{ person: { name: ' 周航 ', department: '', role: '', phone: '139', email: '' } }])
    expect(sent('get_persons')).toEqual([{}])
    expect($('.add-form input[placeholder="姓名 *"]').value).toBe('')
  })

  it('Enter in the name field adds; a release there whose press went down elsewhere does not', async () => {
    await mount(Organization, { persons: people })
    const name = $('.add-form input[placeholder="姓名 *"]')
    const key = (target, type) => target.dispatchEvent(new KeyboardEvent(type, { key: 'Enter', bubbles: true }))
    fill(name, '周航')
    key(document.body, 'keydown')
    key(name, 'keyup')
    await settle()
    expect(sent('add_person')).toEqual([])
    key(name, 'keydown')
    key(name, 'keyup')
    await settle()
    expect(sent('add_person').map((a) => a.person.name)).toEqual(['周航'])
  })

  it('a failed add or save alerts its fixed text and keeps what was typed', async () => {
    bridge.fail('add_person', 'Failed to add person: x')
    bridge.fail('update_person', 'Failed to update person: x')
    await mount(Organization, { persons: people })
    fill('.add-form input[placeholder="姓名 *"]', '周航')
    await click('[data-action="add-person"]')
    expect(showAlert).toHaveBeenLastCalledWith('添加失败')
    expect($('.add-form input[placeholder="姓名 *"]').value).toBe('周航')
    await click($$('.person-edit')[1])
    fill('.person-edit-card input[placeholder="电话"]', '')
    await click('.person-edit-card [data-action="save"]')
    expect(showAlert).toHaveBeenLastCalledWith('保存失败')
    expect($('.person-edit-card input[placeholder="电话"]').value).toBe('')
  })

  it('one card is edited at a time; cancel drops the typing; the add button waits for its add', async () => {
    const held = deferred()
    bridge.set('add_person', () => held.promise)
    await mount(Organization, { persons: people })
    await click($$('.person-edit')[0])
    fill('.person-edit-card input[placeholder="姓名 *"]', '改名')
    await click($$('.person-edit')[0]) // the second person's button (the first card is the form now)
    expect($$('.person-edit-card').length).toBe(1)
    expect($('.person-edit-card input[placeholder="姓名 *"]').value).toBe('林岚')
    await click('.person-edit-card [data-action="cancel"]')
    expect($$('.person-edit-card').length).toBe(0)
    expect(bridge.calls).toEqual([])
    fill('.add-form input[placeholder="姓名 *"]', '周航')
    await click('[data-action="add-person"]')
    expect(isBusy($('[data-action="add-person"]'))).toBe(true)
    await click('[data-action="add-person"]')
    expect(sent('add_person').length).toBe(1)
    held.resolve(7)
    await settle()
    expect(isBusy($('[data-action="add-person"]'))).toBe(false)
  })
})

// The add forms of the people view and the settings page: when the reply of
// an add lands, the fields that still hold what was sent are emptied and what
// was typed meanwhile stays, so the stored person is never in the form to be
// added a second time.
describe('an add form typed in again during its add', () => {
  const forms = [
    {
      name: 'the people view',
      view: Organization,
      field: '.add-form input[placeholder="姓名 *"]',
      other: '.add-form input[placeholder^="部门"]',
      add: '[data-action="add-person"]',
      blank: '请输入姓名',
    },
    {
      name: 'the settings page',
      view: SettingsPage,
      field: '[data-section="people"] input[placeholder="姓名"]',
      other: '[data-section="people"] input[placeholder="角色/职位"]',
      add: '[data-action="quick-add"]',
      blank: '请输入负责人姓名',
    },
  ]
  // [what is typed while the add runs (name field, the field after it), what they hold when its reply lands]
  const typing = [
    ['the name as sent', { name: '周航' }, { name: '', other: '' }],
    ['another name', { name: '顾远' }, { name: '顾远', other: '' }],
    ['the next field', { other: '技术部' }, { name: '', other: '技术部' }],
  ]
  const cases = forms.flatMap((form) => typing.map(([what, typed, after]) => ({ ...form, what, typed, after })))
  it.each(cases)('$name: $what typed meanwhile; then the add button sends only a new name', async (c) => {
    const held = deferred()
    bridge.set('add_person', () => held.promise)
    await mount(c.view)
    fill(c.field, '周航')
    await click(c.add)
    if (c.typed.name !== undefined) fill(c.field, c.typed.name)
    if (c.typed.other !== undefined) fill(c.other, c.typed.other)
    held.resolve(9)
    await settle()
    expect(sent('add_person').map((a) => a.person.name)).toEqual(['周航'])
    expect({ name: $(c.field).value, other: $(c.other).value }).toEqual(c.after)
    bridge.set('add_person', 10)
    await click(c.add)
    expect(sent('add_person').map((a) => a.person.name)).toEqual(c.after.name ? ['周航', c.after.name] : ['周航'])
    if (!c.after.name) expect(showAlert).toHaveBeenLastCalledWith(c.blank)
  })
})

describe('settings page', () => {
  const owner = { id: 2, name: '林岚', role: 'Owner', department: '总经理', phone: '138', email: '', company_id: 4 }
  const staff = { id: 3, name: '周航', role: '主管', department: '法务', phone: '139', email: '', company_id: 4 }
  const loose = { id: 5, name: '外聘', role: '', department: '', phone: '', email: '', company_id: null }
  const company = { id: 4, name: '星河科技', org_category: 'enterprise', owner_id: 2, recovery_key: 'ABCD-EFGH-JKLM' }

  const ownership = () => $('[data-section="ownership"]')

  it('places the sections in order', async () => {
    await mount(SettingsPage)
    expect($('.settings-title').textContent).toBe('设置')
    expect($$('.settings-view > section h3, .settings-view > section').length).toBeGreaterThan(0)
    const titles = $$('.settings-section-title').map((n) => n.textContent)
    expect(titles.slice(0, 1)).toEqual(['负责人管理'])
    expect(titles).toContain('组织所有权管理')
    expect(titles.indexOf('组织所有权管理')).toBeLessThan(titles.indexOf('图谱自查'))
  })

  it('before the persons have arrived: the owner, the people list and the transfer list show that they are loading', async () => {
    const { store } = await mount(SettingsPage, { loaded: false })
    expect($('[data-owner-name]').textContent).toBe('正在加载…')
    expect($('[data-section="people"] [data-role="loading"]')).not.toBeNull()
    await click('[data-action="open-transfer"]')
    expect($('.modal [data-role="loading"]')).not.toBeNull()
    for (const text of ['未设置', '暂无负责人', '暂无其他负责人']) expect(document.body.textContent).not.toContain(text)
    store.persons = [owner, staff]
    store.companies = [company]
    store.listStatus.persons = 'loaded'
    store.listStatus.companies = 'loaded'
    await settle()
    expect($$('[data-role="loading"]')).toEqual([])
    expect($('[data-owner-name]').textContent).toBe('林岚')
    expect($$('.candidate .candidate-name').map((n) => n.textContent)).toEqual(['周航'])
  })

  it('after a failed reload of the persons: the people list and the transfer list say so, never the older list', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const { store } = await mount(SettingsPage, { persons: [owner, staff], companies: [company], currentCompanyId: 4 })
    expect($('[data-section="people"]').textContent).toContain('周航')
    bridge.fail('get_persons', 'Failed to fetch persons: locked')
    await expect(store.loadPersons()).rejects.toBe('Failed to fetch persons: locked')
    await settle()
    expect($('[data-section="people"] [data-role="load-failed"]').textContent.trim()).toBe('人员未能加载，请重新打开应用后再试')
    expect($('[data-section="people"]').textContent).not.toContain('周航')
    await click('[data-action="open-transfer"]')
    expect($('.modal [data-role="load-failed"]').textContent.trim()).toBe('人员未能加载，请重新打开应用后再试')
    expect($$('.candidate')).toEqual([])
  })

  it('the exports wait for the lists they write; backup and restore do not', async () => {
    const { store } = await mount(SettingsPage)
    const action = (key) => $(`[data-action="${key}"]`)
    expect(['backup', 'restore', 'json', 'excel'].map((key) => isBusy(action(key)))).toEqual([false, false, true, true])
    expect(action('json').textContent).toContain('正在加载…')
    store.listStatus.events = 'loaded'
    await settle()
    expect([isBusy(action('json')), isBusy(action('excel'))]).toEqual([true, true])
    store.listStatus.assets = 'loaded'
    await settle()
    expect([isBusy(action('json')), isBusy(action('excel'))]).toEqual([false, false])
    expect(action('json').textContent).toContain('导出 JSON')
    store.listStatus.persons = 'loading'
    await settle()
    expect([isBusy(action('json')), isBusy(action('excel'))]).toEqual([true, false])
  })

  it('an export whose list could not be loaded writes nothing and names the list; backup still runs', async () => {
    const { store } = await mount(SettingsPage)
    Object.assign(store.listStatus, { events: 'failed', assets: 'failed', persons: 'loaded' })
    const offered = vi.spyOn(URL, 'createObjectURL')
    await settle()
    const action = (key) => $(`[data-action="${key}"]`)
    expect(['backup', 'restore', 'json', 'excel'].map((key) => isBusy(action(key)))).toEqual([false, false, false, false])
    vi.spyOn(console, 'error').mockImplementation(() => {})
    for (const key of ['json', 'excel']) {
      showAlert.mockReset()
      await click(action(key))
      expect(showAlert).toHaveBeenCalledTimes(1)
      expect(showAlert.mock.calls[0][0]).toBe('导出失败：事件、资产未能加载，没有保存文件。请重新打开应用后再试。')
    }
    expect(offered).not.toHaveBeenCalled()
    store.listStatus.events = 'loaded'
    await settle()
    showAlert.mockReset()
    await click(action('json'))
    expect(showAlert.mock.calls[0][0]).toBe('导出失败：资产未能加载，没有保存文件。请重新打开应用后再试。')
    bridge.set('backup_database', '/data/events_backup.db')
    await click(action('backup'))
    expect(sent('backup_database')).toHaveLength(1)
  })

  it('without an organisation: owner 未设置, copying fails at once, confirming does nothing', async () => {
    await mount(SettingsPage, { persons: [staff] })
    expect($('[data-owner-name]').textContent).toBe('未设置')
    await click('[data-action="toggle-key"]')
    expect(byText('[data-action="toggle-key"] .action-label', '隐藏恢复码')).toBeTruthy()
    expect($('.key-mask').textContent).toBe('****-****-****')
    await click(byText('button', '复制真实恢复码'))
    expect(showAlert).toHaveBeenCalledWith('复制失败')
    await click('[data-action="open-recovery"]')
    fill('[data-field="key"]', 'abcd')
    fill('[data-field="name"]', '新人')
    await click('[data-action="confirm-recovery"]')
    expect(bridge.calls).toEqual([])
    expect($('.modal')).not.toBeNull()
  })

  it('after a restart (no currentCompanyId) the first organisation is used: transfer with its confirm', async () => {
    askConfirm.mockResolvedValueOnce(false).mockResolvedValueOnce(true)
    bridge.set('get_companies', [{ ...company, owner_id: 3 }])
    bridge.set('get_persons', [owner, staff, loose])
    await mount(SettingsPage, { persons: [owner, staff, loose], companies: [company] })
    expect($('[data-owner-name]').textContent).toBe('林岚')
    expect(ownership().querySelector('.owner-role').textContent).toBe('Owner')
    await click('[data-action="open-transfer"]')
    expect($$('.candidate-name').map((n) => n.textContent)).toEqual(['周航', '外聘'])
    expect($('[data-action="confirm-transfer"]').disabled).toBe(true)
    await click('.candidate[data-person-id="3"]')
    expect($$('.candidate.selected').length).toBe(1)
    await click('[data-action="confirm-transfer"]')
    expect(askConfirm).toHaveBeenCalledWith('确认将组织所有权从「林岚」转移给选定的负责人？此操作不可撤销。')
    expect(bridge.calls).toEqual([])
    expect($('.modal')).not.toBeNull()
    await click('[data-action="confirm-transfer"]')
    expect(sent('transfer_ownership')).toEqual([{ companyId: 4, newOwnerId: 3, operator: 'System' }])
    expect(sent('get_persons')).toEqual([{}])
    expect(showAlert).toHaveBeenCalledWith('组织所有权已转移成功')
    expect($('.modal')).toBeNull()
    expect($('[data-owner-name]').textContent).toBe('周航')
  })

  it('a failed transfer alerts and keeps the dialog; the owner alone gives the empty line', async () => {
    askConfirm.mockResolvedValue(true)
    bridge.fail('transfer_ownership', 'Failed to fetch new owner: no rows')
    await mount(SettingsPage, { persons: [owner, staff], companies: [company], currentCompanyId: 4 })
    await click('[data-action="open-transfer"]')
    await click('.candidate[data-person-id="3"]')
    await click('[data-action="confirm-transfer"]')
    expect(showAlert).toHaveBeenCalledWith('转移失败')
    expect($('.modal')).not.toBeNull()
    mounted.app.unmount()
    await mount(SettingsPage, { persons: [owner], companies: [company], currentCompanyId: 4 })
    await click('[data-action="open-transfer"]')
    expect($('.dialog-none').textContent).toBe('暂无其他负责人，请先添加新负责人')
    expect($('[data-action="confirm-transfer"]').disabled).toBe(true)
  })

  it('recovers with the key trimmed and in capitals; closing keeps the typing; success clears it', async () => {
    bridge.set('recover_ownership', 12)
    await mount(SettingsPage, { persons: [owner], companies: [company] })
    await click('[data-action="toggle-key"]')
    await click('[data-action="open-recovery"]')
    await click('[data-action="confirm-recovery"]')
    expect(showAlert).toHaveBeenLastCalledWith('请输入恢复码')
    fill('[data-field="key"]', '  abcd-efgh-jklm ')
    await click('[data-action="confirm-recovery"]')
    expect(showAlert).toHaveBeenLastCalledWith('请输入新负责人姓名')
    fill('[data-field="name"]', ' 新负责人 ')
    await click(byText('.modal-footer button', '取消'))
    expect($('.modal')).toBeNull()
    await click('[data-action="open-recovery"]')
    expect($('[data-field="key"]').value).toBe('  abcd-efgh-jklm ')
    await click('[data-action="confirm-recovery"]')
    expect(sent('recover_ownership')).toEqual([
      { req: { company_id: 4, recovery_key: 'ABCD-EFGH-JKLM', new_owner_name: '新负责人' } },
    ])
    expect(sent('get_persons')).toEqual([{}])
    expect(showAlert).toHaveBeenLastCalledWith('组织所有权已恢复，您现在是新的 Owner')
    expect($('.modal')).toBeNull()
    expect($('[data-key-box]')).toBeNull()
    await click('[data-action="open-recovery"]')
    expect($$('.recovery-row input').map((i) => i.value)).toEqual(['', '', '', '', ''])
  })

  it('a refused recovery alerts its fixed text and keeps the dialog with the typing', async () => {
    bridge.fail('recover_ownership', '恢复码无效或组织不存在: no rows')
    await mount(SettingsPage, { persons: [owner], companies: [company] })
    await click('[data-action="open-recovery"]')
    fill('[data-field="key"]', 'WRNG-WRNG-WRNG')
    fill('[data-field="name"]', '新人')
    await click('[data-action="confirm-recovery"]')
    expect(showAlert).toHaveBeenLastCalledWith('恢复失败，请检查恢复码是否正确')
    expect($('[data-field="key"]').value).toBe('WRNG-WRNG-WRNG')
    expect(bridge.names()).toEqual(['recover_ownership'])
  })

  it.each([
    ['copies the key read afresh', { ...company }, '恢复码已复制到剪贴板', 'ABCD-EFGH-JKLM'],
    ['reports a missing key', { ...company, recovery_key: null }, '未找到恢复码', undefined],
  ])('the real key: %s', async (_, record, text, written) => {
    const writeText = vi.fn(async () => {})
    vi.stubGlobal('navigator', { clipboard: { writeText } })
    bridge.set('get_company', record)
    await mount(SettingsPage, { persons: [owner], companies: [company] })
    await click('[data-action="toggle-key"]')
    await click(byText('button', '复制真实恢复码'))
    expect(sent('get_company')).toEqual([{ id: 4 }])
    expect(showAlert).toHaveBeenCalledWith(text)
    expect(writeText.mock.calls.map((c) => c[0])).toEqual(written ? [written] : [])
    vi.unstubAllGlobals()
  })

  it('quick add: a blank name is refused, the four texts go as typed, the list follows', async () => {
    bridge.set('get_persons', [owner, { id: 9, name: ' 新 ', role: '', phone: '', email: '' }])
    await mount(SettingsPage, { persons: [] })
    expect($('.people-none').textContent).toBe('暂无负责人，请添加')
    await click('[data-action="quick-add"]')
    expect(showAlert).toHaveBeenCalledWith('请输入负责人姓名')
    fill('[data-section="people"] input[placeholder="姓名"]', ' 新 ')
    await click('[data-action="quick-add"]')
    expect(sent('add_person')).toEqual([{ person: { name: ' 新 ', role: '', phone: '', email: '' } }])
    expect($$('.person-line .line-name').map((n) => n.textContent)).toEqual(['林岚', ' 新 '])
    expect($('[data-section="people"] input[placeholder="姓名"]').value).toBe('')
  })
})
