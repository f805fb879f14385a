// The organisation views in a real browser against the loopback door: the
// first run through the onboarding, recovery after a restart, transfer, and
// the people view. The database is read back with the sqlite3 shell.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { join } from 'node:path'
import { describe, it } from 'node:test'
import { openPage, startDoor, waitForStartup } from './support/door.js'
import { browser, errorsOf as pageErrorsOf, navTo, useBrowser } from './support/harness.js'

const KEY_PATTERN = /^[A-NP-Z1-9]{4}-[A-NP-Z1-9]{4}-[A-NP-Z1-9]{4}$/

useBrowser()

// Console errors, leaving out the browser's own line for a refused bridge
// request: those are checked by name (`refused`), since the update check
// (no endpoint in this build) is refused a few seconds after start.
const errorsOf = (lines) => pageErrorsOf(lines, { refused: false })
const UPDATE_CHECK = 'plugin:updater|check'

function query(door, sql) {
  const db = join(door.dataHome, 'com.halvorine.orvane', 'events.db')
  const out = execFileSync('sqlite3', ['-json', db, sql], { encoding: 'utf8' }).trim()
  return out === '' ? [] : JSON.parse(out)
}

// Opens the page and answers every alert and confirmation with OK, keeping their texts.
async function open(door) {
  const opened = await openPage(browser, door)
  opened.dialogs = []
  opened.refused = []
  opened.page.on('response', (response) => {
    const m = /\/ipc\/([^?]+)$/.exec(new URL(response.url()).pathname)
    if (m && response.status() !== 200) opened.refused.push(decodeURIComponent(m[1]))
  })
  opened.page.on('dialog', (dialog) => {
    opened.dialogs.push({ type: dialog.type(), message: dialog.message() })
    dialog.accept().catch(() => {})
  })
  await waitForStartup(opened.page)
  return opened
}

// Waits for a dialog with `message` among those after the first `from`.
async function waitForDialog(opened, message, from = 0) {
  const deadline = Date.now() + 30_000
  while (!opened.dialogs.slice(from).some((d) => d.message === message)) {
    if (Date.now() > deadline) assert.fail(`no dialog "${message}"; saw ${JSON.stringify(opened.dialogs)}`)
    await opened.page.waitForTimeout(50)
  }
}

// Goes through the onboarding with an owner name (and a title) and returns the key shown.
async function onboard(opened, ownerName = '林岚') {
  const { page } = opened
  await page.waitForSelector('[data-onboarding-overlay]')
  await page.fill('#onboarding-owner', `  ${ownerName} `)
  await page.fill('#onboarding-owner-title', '总经理')
  await page.click('[data-action="create"]')
  const key = (await page.textContent('[data-recovery-key]', { timeout: 20_000 })).trim()
  assert.equal(await page.isDisabled('[data-action="enter"]'), true)
  await page.check('.key-confirm input')
  await page.click('[data-action="enter"]')
  await page.waitForSelector('[data-onboarding-overlay]', { state: 'detached' })
  return key
}

describe('first run', () => {
  it('goes from the onboarding to the dashboard and leaves the organisation, owner and audit rows', async () => {
    const door = await startDoor()
    try {
      await browser.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: door.origin })
      const opened = await open(door)
      const { page } = opened
      await page.waitForSelector('[data-onboarding-overlay]')
      await page.keyboard.press('Escape')
      await page.mouse.click(20, 400)
      assert.ok(await page.$('[data-onboarding-overlay]'), 'the overlay cannot be dismissed')
      await page.click('[data-action="create"]')
      assert.equal(await page.textContent('.onboarding-error'), '请输入负责人姓名')
      assert.deepEqual(query(door, 'SELECT count(*) AS n FROM companies'), [{ n: 0 }])

      await page.fill('#onboarding-owner', '  林岚 ')
      await page.fill('#onboarding-owner-title', '总经理')
      await page.click('[data-action="create"]')
      const key = (await page.textContent('[data-recovery-key]', { timeout: 20_000 })).trim()
      assert.match(key, KEY_PATTERN)
      await page.click('.key-copy')
      await waitForDialog(opened, '恢复码已复制到剪贴板')
      assert.equal(await page.evaluate(() => navigator.clipboard.readText()), key)
      assert.equal(await page.isDisabled('[data-action="enter"]'), true)
      await page.check('.key-confirm input')
      await page.click('[data-action="enter"]')
      await page.waitForSelector('[data-onboarding-overlay]', { state: 'detached' })
      assert.equal(await page.$eval('.nav-item.active', (n) => n.dataset.view), 'dashboard')

      const [company] = query(door, 'SELECT * FROM companies')
      const [owner] = query(door, 'SELECT * FROM persons')
      assert.deepEqual(
        { name: company.name, org_category: company.org_category, recovery_key: company.recovery_key, owner_id: company.owner_id },
        { name: '我的企业', org_category: 'enterprise', recovery_key: key, owner_id: owner.id }
      )
      assert.deepEqual(
        { name: owner.name, role: owner.role, department: owner.department, phone: owner.phone, company_id: owner.company_id },
        { name: '林岚', role: 'Owner', department: '总经理', phone: '', company_id: company.id }
      )
      const history = query(door, 'SELECT object_type, object_id, action, field, old_value, new_value, operator, reason FROM history ORDER BY id')
      assert.deepEqual(history, [
        { object_type: 'company', object_id: company.id, action: 'CREATE', field: '', old_value: null, new_value: '我的企业', operator: '林岚', reason: null },
        { object_type: 'person', object_id: owner.id, action: 'CREATE', field: '', old_value: null, new_value: '林岚', operator: '林岚', reason: null },
        { object_type: 'company', object_id: company.id, action: 'TRANSFER', field: 'ownership', old_value: null, new_value: '林岚', operator: '林岚', reason: '初始创建' },
      ])
      const stored = await page.evaluate(() => ({
        operator: localStorage.getItem('orvane_current_operator'),
        assets: JSON.parse(localStorage.getItem('orvane_custom_asset_types')),
        events: JSON.parse(localStorage.getItem('orvane_custom_event_types')),
      }))
      assert.deepEqual(stored, {
        operator: '林岚(Owner)',
        assets: ['合同', '营业执照', '设备', '项目', '客户资料'],
        events: ['签署', '采购', '审批', '维修', '会议'],
      })

      await navTo(page, 'settings')
      assert.equal(await page.textContent('[data-owner-name]'), '林岚')
      await page.click('[data-action="toggle-key"]')
      assert.equal(await page.textContent('.key-mask'), '****-****-****')
      await page.evaluate(() => navigator.clipboard.writeText(''))
      const seen = opened.dialogs.length
      await page.click('[data-key-box] button')
      await waitForDialog(opened, '恢复码已复制到剪贴板', seen)
      assert.equal(await page.evaluate(() => navigator.clipboard.readText()), key)
      assert.deepEqual(errorsOf(opened.consoleLines), [])
      assert.deepEqual(opened.refused.filter((n) => n !== UPDATE_CHECK), [])
      await page.close()
    } finally {
      await browser.context.clearPermissions()
      await door.stop()
    }
  })
})

describe('ownership', () => {
  it('after a restart: a wrong key is refused and adds nothing; the key in lower case with spaces recovers', async () => {
    let door = await startDoor()
    const dataHome = door.dataHome
    try {
      const first = await open(door)
      const key = await onboard(first)
      await first.page.close()
      await door.stop({ keepData: true })
      door = await startDoor({ dataHome })

      const opened = await open(door)
      const { page } = opened
      assert.equal(await page.$('[data-onboarding-overlay]'), null)
      await navTo(page, 'settings')
      assert.equal(await page.textContent('[data-owner-name]'), '林岚')
      const before = query(door, 'SELECT (SELECT count(*) FROM persons) AS persons, (SELECT count(*) FROM history) AS history')

      await page.click('[data-action="open-recovery"]')
      await page.fill('[data-field="key"]', 'WRNG-WRNG-WRNG')
      await page.fill('[data-field="name"]', '新负责人')
      await page.click('[data-action="confirm-recovery"]')
      await waitForDialog(opened, '恢复失败，请检查恢复码是否正确')
      assert.deepEqual(query(door, 'SELECT (SELECT count(*) FROM persons) AS persons, (SELECT count(*) FROM history) AS history'), before)
      assert.ok(await page.$('.modal'), 'the dialog stays open')

      await page.fill('[data-field="key"]', `  ${key.toLowerCase()}  `)
      await page.click('[data-action="confirm-recovery"]')
      await waitForDialog(opened, '组织所有权已恢复，您现在是新的 Owner')
      await page.waitForSelector('.modal', { state: 'detached' })
      await page.waitForFunction(() => document.querySelector('[data-owner-name]')?.textContent === '新负责人')

      const [company] = query(door, 'SELECT id, owner_id, recovery_key FROM companies')
      const [newOwner] = query(door, "SELECT id, role, company_id, department FROM persons WHERE name = '新负责人'")
      assert.deepEqual(newOwner, { id: company.owner_id, role: 'Owner', company_id: company.id, department: '' })
      assert.equal(company.recovery_key, key)
      const [audit] = query(door, 'SELECT action, field, old_value, new_value, operator, reason FROM history ORDER BY id DESC LIMIT 1')
      assert.deepEqual(audit, {
        action: 'TRANSFER', field: 'ownership', old_value: '林岚', new_value: '新负责人', operator: 'System', reason: '使用恢复码恢复所有权',
      })
      assert.equal(await page.evaluate(() => localStorage.getItem('orvane_current_operator')), '新负责人(Owner)')
      assert.deepEqual(errorsOf(opened.consoleLines), [])
      assert.deepEqual(opened.refused.filter((n) => n !== UPDATE_CHECK), ['recover_ownership'])
      await page.close()
    } finally {
      await door.stop()
    }
  })

  it('transfers with its confirmation, and the people view still lists every person', async () => {
    const door = await startDoor()
    try {
      const opened = await open(door)
      const { page } = opened
      await onboard(opened)
      const [company] = query(door, 'SELECT id FROM companies')
      await door.invoke('add_person', { person: { name: '周航', role: '主管', department: '法务', company_id: company.id } })
      const other = await door.invoke('add_company', { company: { name: '另一家' } })
      await door.invoke('add_person', { person: { name: '外单位', role: '', company_id: other } })
      await door.invoke('add_person', { person: { name: '无组织', role: '' } })

      // The settings page's quick add reloads the people, the new ones included.
      await navTo(page, 'settings')
      await page.fill('[data-section="people"] input[placeholder="姓名"]', '顾问')
      await page.click('[data-action="quick-add"]')
      await page.waitForFunction(() => document.querySelectorAll('.person-line').length === 5)

      await page.click('[data-action="open-transfer"]')
      const names = await page.$$eval('.candidate-name', (n) => n.map((x) => x.textContent))
      assert.deepEqual([...names].sort(), ['周航', '外单位', '无组织', '顾问'].sort())
      assert.equal(await page.isDisabled('[data-action="confirm-transfer"]'), true)
      await page.click('.candidate:has-text("周航")')
      await page.click('[data-action="confirm-transfer"]')
      await waitForDialog(opened, '组织所有权已转移成功')
      assert.deepEqual(opened.dialogs.find((d) => d.type === 'confirm'), {
        type: 'confirm',
        message: '确认将组织所有权从「林岚」转移给选定的负责人？此操作不可撤销。',
      })
      await page.waitForSelector('.modal', { state: 'detached' })
      await page.waitForFunction(() => document.querySelector('[data-owner-name]')?.textContent === '周航')
      const [after] = query(door, `SELECT p.name FROM companies c JOIN persons p ON p.id = c.owner_id WHERE c.id = ${company.id}`)
      assert.equal(after.name, '周航')

      await navTo(page, 'organization')
      await page.waitForSelector('.person-card')
      assert.equal(await page.textContent('[data-person-count]'), '5 人')
      const shown = await page.$$eval('.person-card .person-name', (n) => n.map((x) => x.textContent))
      assert.deepEqual([...shown].sort(), ['周航', '外单位', '无组织', '林岚', '顾问'].sort())
      assert.deepEqual(errorsOf(opened.consoleLines), [])
      assert.deepEqual(opened.refused.filter((n) => n !== UPDATE_CHECK), [])
      await page.close()
    } finally {
      await door.stop()
    }
  })
})

describe('people view', () => {
  it('adds, filters by department and edits in place', async () => {
    const door = await startDoor()
    try {
      const opened = await open(door)
      const { page } = opened
      await onboard(opened)
      await navTo(page, 'organization')
      await page.waitForSelector('.person-card')

      await page.click('[data-action="add-person"]')
      await waitForDialog(opened, '请输入姓名')
      await page.fill('.add-form input[placeholder="姓名 *"]', '周航')
      await page.fill('.add-form input[placeholder="部门，如：技术部/市场部/人事部"]', ' 技术部')
      await page.fill('.add-form input[placeholder="电话（可选）"]', '13900000000')
      await page.press('.add-form input[placeholder="姓名 *"]', 'Enter')
      await page.waitForFunction(() => document.querySelectorAll('.person-card').length === 2)
      const [added] = query(door, "SELECT name, department, role, phone, email, company_id FROM persons WHERE name = '周航'")
      assert.deepEqual(added, { name: '周航', department: ' 技术部', role: '', phone: '13900000000', email: '', company_id: null })
      assert.equal(await page.inputValue('.add-form input[placeholder="姓名 *"]'), '')

      assert.deepEqual(await page.$$eval('#department-filter option', (o) => o.map((x) => x.textContent)), ['全部部门', '总经理', '技术部'])
      await page.selectOption('#department-filter', '技术部')
      assert.deepEqual(await page.$$eval('.person-name', (n) => n.map((x) => x.textContent)), ['周航'])

      await page.click('.person-card .person-edit')
      await page.fill('.person-edit-card input[placeholder="电话"]', '')
      await page.fill('.person-edit-card input[placeholder="邮箱"]', 'zh@example.com')
      await page.click('.person-edit-card [data-action="save"]')
      await page.waitForSelector('.person-edit-card', { state: 'detached' })
      const [edited] = query(door, "SELECT phone, email, department FROM persons WHERE name = '周航'")
      assert.deepEqual(edited, { phone: '', email: 'zh@example.com', department: ' 技术部' })
      assert.equal(await page.textContent('.person-card .person-contact'), '✉️ zh@example.com')
      assert.deepEqual(errorsOf(opened.consoleLines), [])
      assert.deepEqual(opened.refused.filter((n) => n !== UPDATE_CHECK), [])
      await page.close()
    } finally {
      await door.stop()
    }
  })
})
