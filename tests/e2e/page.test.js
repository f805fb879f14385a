// The page in a real browser against the loopback door on a fresh data folder.
import assert from 'node:assert/strict'
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { after, before, describe, it } from 'node:test'
import { openPage, startDoor, waitForStartup } from './support/door.js'
import {
  browser,
  commandsAnswered,
  errorsOf,
  localDate,
  seedOrganisation,
  until,
  useBrowser,
  withDoor,
} from './support/harness.js'

useBrowser()

// An organisation with its owner, twelve events and three assets that mention "合同".
async function seed(door) {
  const org = await seedOrganisation(door)
  const staff = await door.invoke('add_person', {
    person: { name: '周航', role: 'Staff', department: '法务', company_id: org.company_id },
  })
  for (let i = 1; i <= 12; i++) {
    await door.invoke('add_event', {
      event: {
        title: `合同评审 ${i}`,
        event_type: '合同签署',
        description: '',
        status: 'active',
        event_time: `2024-03-${String(i).padStart(2, '0')}T10:00`,
        company_id: org.company_id,
        person_id: staff,
      },
      operator: 'System',
    })
  }
  await door.invoke('add_event', {
    event: { title: '季度会议', event_type: 'meeting', status: 'active', event_time: '2024-04-01T09:00', company_id: org.company_id },
    operator: 'System',
  })
  const validity = [localDate(-3), localDate(0), localDate(400)]
  for (let i = 0; i < 3; i++) {
    await door.invoke('add_asset', {
      asset: {
        name: `采购合同 ${i}`,
        asset_type: '合同',
        status: 'active',
        valid_until: validity[i],
        responsible_person_id: staff,
        company_id: org.company_id,
      },
      operator: 'System',
    })
  }
  return org
}

describe('start-up', () => {
  it('on an empty database shows the shell, raises the onboarding flag and logs no error', async () => {
    await withDoor(async (door) => {
      const { page, consoleLines, commands } = await openPage(browser, door)
      await waitForStartup(page)
      await page.waitForSelector('.app-container[data-onboarding="open"]')
      assert.equal(await page.getAttribute('html', 'lang'), 'zh-CN')
      assert.equal(await page.title(), 'Orvane')
      assert.deepEqual(
        await page.$$eval('.nav-item', (items) => items.map((i) => i.textContent.trim())),
        ['仪表盘', '事件', '资产', '到期提醒', '人员', '时间轴', '设置']
      )
      assert.equal(await page.$eval('.nav-item.active', (n) => n.textContent.trim()), '仪表盘')
      assert.deepEqual(commands.filter((c) => !c.startsWith('plugin:')), [
        'init_db', 'get_companies', 'get_persons', 'get_events', 'get_today_events', 'get_assets',
        'get_attachments', 'get_all_relationships', 'get_custom_types', 'get_entity_relationships',
      ])
      assert.deepEqual(errorsOf(consoleLines), [])
      await page.close()
    })
  })

  it('on seeded data loads the lists, names the owner as operator and counts due assets', async () => {
    await withDoor(async (door) => {
      await seed(door)
      const { page, consoleLines } = await openPage(browser, door)
      await waitForStartup(page)
      assert.equal(await page.$('.app-container[data-onboarding]'), null)
      assert.equal(await page.evaluate(() => localStorage.getItem('orvane_current_operator')), '林岚(Owner)')
      assert.equal(await page.textContent('.nav-item[data-view="reminders"] .nav-badge'), '2')
      assert.deepEqual(errorsOf(consoleLines), [])
      await page.close()
    })
  })

  it('a failing start-up command is logged with its own text and the rest is skipped', async () => {
    // A data folder whose events.db is no database makes init_db fail.
    const dataHome = mkdtempSync(join(tmpdir(), 'orvane-e2e-'))
    mkdirSync(join(dataHome, 'com.halvorine.orvane'), { recursive: true })
    writeFileSync(join(dataHome, 'com.halvorine.orvane', 'events.db'), 'not a database, only text. '.repeat(200))
    const door = await startDoor({ dataHome })
    try {
      const { page, consoleLines, commands } = await openPage(browser, door)
      await waitForStartup(page)
      // The browser itself reports the bridge's 400 reply as a failed resource.
      const logged = () => errorsOf(consoleLines).filter((l) => !l.text.startsWith('Failed to load resource'))
      await until(() => logged().length > 0, 'the failure in the console')
      const pageErrors = logged()
      assert.deepEqual(pageErrors.map((l) => l.text), [
        '加载数据失败: Failed to create companies table: error returned from database: (code: 26) file is not a database',
      ])
      assert.deepEqual(commands.filter((c) => !c.startsWith('plugin:')), ['init_db'])
      assert.equal(await page.$('.app-container[data-onboarding]'), null)
      await page.close()
    } finally {
      await door.stop()
    }
  })
})

describe('header search', () => {
  let door
  let org
  before(async () => {
    door = await startDoor()
    org = await seed(door)
  })
  after(async () => {
    await door.stop()
  })

  it('finds seeded records, counts them, opens the results view and is cleared by the navigation', async () => {
    const { page, commands, consoleLines } = await openPage(browser, door)
    await waitForStartup(page)
    const input = page.locator('.search-box input')
    await input.click()
    const before = commands.length
    await input.pressSequentially('合同', { delay: 40 })
    await page.waitForSelector('.search-dropdown')
    const searches = commands.slice(before)
    assert.deepEqual(searches, ['search_events', 'search_assets'])

    const kinds = await page.$$eval('.dropdown-item .di-kind', (k) => k.map((e) => e.textContent))
    assert.deepEqual(kinds, ['事件', '事件', '事件', '事件', '事件', '资产', '资产', '资产'])
    const firstMeta = await page.textContent('.dropdown-item .di-meta')
    assert.equal(firstMeta, '星河科技 · 周航 · 2024-03-12')
    assert.equal((await page.textContent('.dropdown-footer')).trim(), '查看全部 15 条搜索结果')

    await input.press('Enter')
    await page.waitForSelector('.search-results')
    assert.equal(await page.textContent('.search-title'), '搜索"合同"')
    assert.equal(await page.textContent('.search-count'), '15 条结果')
    assert.equal(await page.locator('.result-card').count(), 15)
    assert.equal(await page.locator('.nav-item.active').count(), 0)

    await page.click('.nav-item[data-view="events"]')
    await page.waitForSelector('.search-results', { state: 'detached' })
    assert.equal(await input.inputValue(), '')
    assert.deepEqual(errorsOf(consoleLines), [])
    assert.ok(org.company_id > 0)
    await page.close()
  })

  it('sends one search for two quick keystrokes, and the arrow keys and Enter open a record', async () => {
    const { page, commands } = await openPage(browser, door)
    await waitForStartup(page)
    const input = page.locator('.search-box input')
    await input.click()
    const before = commands.length
    await input.pressSequentially('季度', { delay: 30 })
    await page.waitForSelector('.search-dropdown')
    // A page timer set now, longer than the search's delay (250 ms), fires after
    // every search timer the typing set, however late they all run; then every
    // search sent has had its reply.
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 500)))
    await commandsAnswered(page)
    // (The start-up's update check goes 3 s after the load, whenever that falls.)
    assert.deepEqual(commands.slice(before).filter((c) => c !== 'plugin:updater|check'), ['search_events', 'search_assets'])
    assert.equal(await page.locator('.dropdown-item').count(), 1)
    await input.press('ArrowDown')
    assert.equal(await page.locator('.dropdown-item.active').count(), 1)
    await input.press('Enter')
    await page.waitForSelector('.search-dropdown', { state: 'detached' })
    await page.close()
  })
})

describe('theme', () => {
  it('the theme button switches both palettes over the whole page', async () => {
    await withDoor(async (door) => {
      // An organisation keeps the first-run overlay away from the header.
      await seedOrganisation(door)
      const { page } = await openPage(browser, door)
      await waitForStartup(page)
      const colours = () =>
        page.evaluate(() => ({
          body: getComputedStyle(document.body).backgroundColor,
          sidebar: getComputedStyle(document.querySelector('.sidebar')).backgroundColor,
          dark: document.documentElement.classList.contains('dark'),
        }))
      assert.deepEqual(await colours(), { body: 'rgb(245, 246, 250)', sidebar: 'rgb(248, 249, 252)', dark: false })
      await page.click('.btn-icon[title="深色模式"]')
      assert.deepEqual(await colours(), { body: 'rgb(15, 23, 42)', sidebar: 'rgb(30, 41, 59)', dark: true })
      await page.click('.btn-icon[title="浅色模式"]')
      assert.deepEqual(await colours(), { body: 'rgb(245, 246, 250)', sidebar: 'rgb(248, 249, 252)', dark: false })
      await page.close()
    })
  })
})
