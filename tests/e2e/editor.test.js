// The event editor and the relationship self-check panel in a real browser
// against the loopback door, each case on a fresh data folder seeded through
// the bridge.
import assert from 'node:assert/strict'
import { describe, it } from 'node:test'
import {
  commandsAnswered,
  errorsOf as pageErrorsOf,
  inStore,
  openAnsweringDialogs,
  runSelfCheck,
  seedOrganisation,
  tabUntil,
  useBrowser,
  withDoor,
} from './support/harness.js'

useBrowser()

// Errors the page wrote, leaving out the browser's own line for a refused
// request (the update check of a build without an update endpoint is one).
const errorsOf = (lines) => pageErrorsOf(lines, { refused: false })

// An organisation (so no onboarding) and four assets of a type no event type
// is akin to, so that only the names score.
async function seed(door) {
  const org = await seedOrganisation(door)
  const ids = {}
  for (const name of ['服务器机柜', '核心交换机', '备用电源', '办公桌椅']) {
    ids[name] = await door.invoke('add_asset', {
      asset: { name, asset_type: '杂项物品', status: 'active' },
      operator: 'System',
    })
  }
  return { org, ids }
}


async function openNewEvent(page) {
  await inStore(page, (store) => {
    store.setEditingEvent(null)
    store.showEventModal = true
  })
  await page.waitForSelector('#event-title')
}

// Opens the editor for a new event with Enter on the dashboard's 记录事件.
async function recordEventByKeyboard(page) {
  await page.focus('[data-role="record-event"]')
  await page.keyboard.press('Enter')
  await page.waitForSelector('#event-title')
}

const linksOf = async (door, eventId) =>
  (await door.invoke('get_all_relationships')).filter((r) => r.event_id === eventId)

describe('event editor', () => {
  it('creates a new event with its suggestions pre-ticked and links them in the chosen order', async () => {
    await withDoor(async (door) => {
      const { ids } = await seed(door)
      const { page, consoleLines, commands } = await openAnsweringDialogs(door)
      await openNewEvent(page)
      await page.fill('#event-title', '核心交换机更换')
      await page.fill('#event-description', '机房改造')
      // by hand: 备用电源, then 服务器机柜
      await page.locator('.picker-row', { hasText: '备用电源' }).click()
      await page.locator('.picker-row', { hasText: '服务器机柜' }).click()
      await page.click('button:has-text("下一步：自动关联推荐 →")')

      await page.waitForSelector('text=🔍 智能关联推荐')
      const rows = page.locator('.suggestion-step [data-asset-id]')
      const shown = await rows.evaluateAll((els) =>
        els.map((el) => ({
          id: Number(el.dataset.assetId),
          ticked: el.querySelector('input[type="checkbox"]').checked,
          grade: el.querySelector('.badge').textContent,
        }))
      )
      const switchRow = shown.find((r) => r.id === ids['核心交换机'])
      assert.deepEqual(switchRow, { id: ids['核心交换机'], ticked: true, grade: '中等相关 (4分)' })
      for (const row of shown) assert.equal(row.ticked, Number(/\(([\d.]+)分\)/.exec(row.grade)[1]) >= 3)
      const tickedInOrder = shown.filter((r) => r.ticked).map((r) => r.id)
      assert.equal(await page.textContent('[data-count="ticked"]'), String(tickedInOrder.length))

      const before = commands.length
      await page.click('button:has-text("✅ 确认无误，创建事件")')
      await page.waitForSelector('.modal-overlay', { state: 'detached' })
      const sent = commands.slice(before)
      assert.equal(sent.filter((c) => c === 'add_event').length, 1)
      assert.equal(sent.filter((c) => c === 'get_all_relationships').length, 1)

      const created = (await door.invoke('get_events')).find((e) => e.title === '核心交换机更换')
      assert.equal(created.description, '机房改造')
      const expected = [ids['备用电源'], ids['服务器机柜'], ...tickedInOrder.filter((id) => id !== ids['备用电源'] && id !== ids['服务器机柜'])]
      const links = await linksOf(door, created.id)
      assert.deepEqual(links.map((r) => r.asset_id), expected)
      assert.ok(links.every((r) => r.relation_type === '关联资产'))
      assert.deepEqual(errorsOf(consoleLines), [])
      await page.close()
    })
  })

  it('an edit that swaps links removes the dropped one, adds the new one and leaves the kept row as it was', async () => {
    await withDoor(async (door) => {
      const { ids } = await seed(door)
      const eventId = await door.invoke('add_event', {
        event: { title: '年度巡检', event_type: '运营', status: 'pending', event_time: '2024-06-01T09:00' },
        operator: 'System',
      })
      for (const name of ['服务器机柜', '核心交换机']) {
        await door.invoke('add_relationship', { relationship: { event_id: eventId, asset_id: ids[name], relation_type: '关联资产' } })
      }
      const [dropped, kept] = await linksOf(door, eventId)
      const { page, consoleLines } = await openAnsweringDialogs(door)
      await inStore(page, (store, id) => store.setEditingEvent({ ...store.events.find((e) => e.id === id) }), eventId)
      await page.waitForSelector('#event-title')
      // The picker lists the assets newest first; seeded in one go they may
      // share a second or not, so only which rows are ticked is compared.
      const ticked = await page.locator('.picker-row.chosen .name').allTextContents()
      assert.deepEqual(ticked.sort(), ['服务器机柜', '核心交换机'].sort())
      await page.locator('.picker-row', { hasText: '服务器机柜' }).click()
      await page.locator('.picker-row', { hasText: '办公桌椅' }).click()
      await page.fill('#event-title', '年度巡检（复核）')
      await page.click('button:has-text("保存修改")')
      await page.waitForSelector('.modal-overlay', { state: 'detached' })

      const links = await linksOf(door, eventId)
      assert.deepEqual(links.find((r) => r.id === kept.id), kept)
      assert.equal(links.find((r) => r.id === dropped.id), undefined)
      assert.deepEqual(links.map((r) => r.asset_id), [ids['核心交换机'], ids['办公桌椅']])
      assert.equal((await door.invoke('get_events')).find((e) => e.id === eventId).title, '年度巡检（复核）')
      assert.deepEqual(errorsOf(consoleLines), [])
      await page.close()
    })
  })

  it('a double click on the save of a new event without suggestions makes one event', async () => {
    await withDoor(async (door) => {
      await seedOrganisation(door)
      const { page } = await openAnsweringDialogs(door)
      await openNewEvent(page)
      await page.fill('#event-title', '季度例会')
      await page.dblclick('button:has-text("下一步：自动关联推荐 →")')
      await page.waitForSelector('.modal-overlay', { state: 'detached' })
      await commandsAnswered(page)
      const events = (await door.invoke('get_events')).filter((e) => e.title === '季度例会')
      assert.equal(events.length, 1)
      // the next new event starts from an empty form
      await openNewEvent(page)
      assert.equal(await page.inputValue('#event-title'), '')
      await page.close()
    })
  })

  // [where the focus is, the key that takes it there from the quick-add's name field]
  for (const [where, key] of [
    ['in the quick-add', 'Tab'],
    ['on the quick-add\'s own toggle (收起)', 'Shift+Tab'],
  ]) {
    it(`Escape ${where} closes only the quick-add, keeps the editor's draft and gives the focus back to the toggle`, async () => {
      await withDoor(async (door) => {
        await seedOrganisation(door)
        const { page, consoleLines } = await openAnsweringDialogs(door)
        await recordEventByKeyboard(page)
        await page.keyboard.type('季度例会')
        await tabUntil(page, () => document.activeElement?.textContent.trim() === '+ 新人')
        await page.keyboard.press('Enter')
        await page.waitForSelector('.quick-add')
        assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), '姓名')
        await page.keyboard.type('周航')
        await page.keyboard.press(key)
        assert.equal(await page.evaluate(() => Boolean(document.activeElement.closest('.quick-add'))), key === 'Tab')
        await page.keyboard.press('Escape')
        await page.waitForSelector('.quick-add', { state: 'detached' })
        assert.equal(await page.evaluate(() => document.activeElement.textContent.trim()), '+ 新人')
        assert.equal(await page.inputValue('#event-title'), '季度例会')
        // A second Escape, now outside the quick-add, closes the editor.
        await page.keyboard.press('Escape')
        await page.waitForSelector('#event-title', { state: 'detached' })
        assert.deepEqual(errorsOf(consoleLines), [])
        await page.close()
      })
    })
  }

  it('the person chooser\'s Enter chooses the person highlighted though the people list changed under it', async () => {
    await withDoor(async (door) => {
      await seedOrganisation(door)
      const addPerson = (name) =>
        door.invoke('add_person', { person: { name, department: '', role: '', phone: '', email: '' } })
      await addPerson('Bob')
      const dan = await addPerson('Dan')
      const { page, consoleLines } = await openAnsweringDialogs(door)
      await recordEventByKeyboard(page)
      await tabUntil(page, () => document.activeElement?.id === 'event-person')
      await page.keyboard.press('Enter')
      await page.waitForSelector('.chooser-search')
      const highlighted = () => page.$eval('.chooser-option.active', (el) => el.textContent.trim())
      while ((await highlighted()) !== 'Dan') await page.keyboard.press('ArrowDown')
      // Two people whose names sort first arrive while the chooser is open.
      await addPerson('Amy')
      await addPerson('Abe')
      await inStore(page, (store) => store.loadPersons())
      await page.waitForFunction(() => [...document.querySelectorAll('.chooser-option')].some((o) => o.textContent.trim() === 'Abe'))
      assert.equal(await highlighted(), 'Dan')
      await page.keyboard.press('Enter')
      await page.waitForSelector('.chooser-search', { state: 'detached' })
      assert.equal(await page.getAttribute('#event-person', 'data-value'), String(dan))
      assert.deepEqual(errorsOf(consoleLines), [])
      await page.close()
    })
  })
})

describe('relationship self-check panel', () => {
  it('finds a doubled link and repairs it, and after a revoke and an archive reports no valid link as broken', async () => {
    await withDoor(async (door) => {
      const { ids } = await seed(door)
      const addEvent = (title) =>
        door.invoke('add_event', {
          event: { title, event_type: '运营', status: 'pending', event_time: '2024-06-01T09:00' },
          operator: 'System',
        })
      const link = (eventId, assetId) =>
        door.invoke('add_relationship', { relationship: { event_id: eventId, asset_id: assetId, relation_type: '关联资产' } })
      const doubled = await addEvent('机房巡检')
      const revoked = await addEvent('旧合同续签')
      const first = await link(doubled, ids['服务器机柜'])
      const second = await link(doubled, ids['服务器机柜'])
      await link(revoked, ids['核心交换机'])
      await link(doubled, ids['备用电源'])

      const { page, dialogs, consoleLines } = await openAnsweringDialogs(door)
      await page.click('.nav-item[data-view="settings"]')
      const panel = page.locator('[data-section="self-check"]')
      await runSelfCheck(page)
      const messages = () => panel.locator('.issue-message').allTextContents()
      const counter = (key) => panel.locator(`[data-counter="${key}"] .counter-value`).textContent()
      const duplicate = `事件 #${doubled} 与资产 #${ids['服务器机柜']} 存在重复关联`
      assert.ok((await messages()).includes(duplicate))
      assert.equal(await counter('error'), '0')
      assert.equal(await counter('warning'), '1')

      // only the doubled link can be repaired
      assert.equal(await panel.locator('.issue button:has-text("修复")').count(), 1)
      await panel.locator('.issue', { hasText: duplicate }).locator('button:has-text("修复")').click()
      await page.waitForFunction(
        (text) => ![...document.querySelectorAll('.issue-message')].some((m) => m.textContent === text),
        duplicate
      )
      assert.deepEqual(dialogs, [`确认删除重复关系 #${second}？`])
      const kept = (await door.invoke('get_all_relationships')).filter(
        (r) => r.event_id === doubled && r.asset_id === ids['服务器机柜']
      )
      assert.deepEqual(kept.map((r) => r.id), [first])
      assert.equal(await counter('warning'), '0')

      // hidden records keep their links valid
      await inStore(page, async (store, { eventId, assetId }) => {
        await store.revokeEvent(eventId, '作废')
        await store.archiveAsset(assetId, '报废')
      }, { eventId: revoked, assetId: ids['备用电源'] })
      await runSelfCheck(page)
      assert.equal(await counter('error'), '0')
      assert.equal(await counter('warning'), '0')
      for (const message of await messages()) {
        assert.ok(!message.includes('不存在') && !message.includes('已删除'), message)
      }
      assert.equal(await panel.locator('.issue button:has-text("修复")').count(), 0)
      assert.equal((await door.invoke('get_all_relationships')).length, 3)
      assert.deepEqual(errorsOf(consoleLines), [])
      await page.close()
    })
  })
})
