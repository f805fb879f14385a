// The record views in a real browser against the loopback door: asset badges,
// revoking from the event list, the dashboard, the reminder centre and the
// time line, each on a fresh data folder with seeded records.
import assert from 'node:assert/strict'
import { describe, it } from 'node:test'
import {
  dateAfter,
  errorsOf,
  localNoon,
  navTo,
  onOneLocalDay,
  openLoaded,
  pageSettled,
  seedOrganisation,
  until,
  useBrowser,
  withBrowserAt,
  withDoor,
} from './support/harness.js'

useBrowser()

async function addEvent(door, org, fields) {
  return door.invoke('add_event', {
    event: { event_type: '合同', description: '', status: 'pending', company_id: org.company_id, ...fields },
    operator: 'System',
  })
}

async function addAsset(door, org, fields) {
  return door.invoke('add_asset', {
    asset: { asset_type: '合同', status: 'active', company_id: org.company_id, ...fields },
    operator: 'System',
  })
}

// The page's today in the expiry cases; its clock is set to 12:00 of that day.
const EXPIRY_TODAY = '2025-06-10'

// [name, valid_until, card badge]
const EXPIRY_CASES = [
  ['昨天到期', dateAfter(EXPIRY_TODAY, -1), '已过期1天'],
  ['今天到期的合同', EXPIRY_TODAY, '今天到期'],
  ['明天到期', dateAfter(EXPIRY_TODAY, 1), '1天后到期'],
  ['七天后', dateAfter(EXPIRY_TODAY, 7), '7天后到期'],
  ['八天后', dateAfter(EXPIRY_TODAY, 8), '8天后到期'],
  ['三十天后', dateAfter(EXPIRY_TODAY, 30), '30天后到期'],
  ['三十一天后', dateAfter(EXPIRY_TODAY, 31), '31天后到期'],
  ['无期限', '', '长期有效'],
  ['未填写', null, '长期有效'],
  ['乱写的日期', '明年春天', '有效期无法识别'],
]

async function seedExpiries(door, org) {
  const ids = []
  for (const [name, validUntil] of EXPIRY_CASES) {
    ids.push(await addAsset(door, org, { name, valid_until: validUntil }))
  }
  return ids
}

describe('asset list and reminder centre', () => {
  it('badge every asset by its calendar day count; the tabs, totals and sidebar agree', async () => {
    await withDoor(async (door) => withBrowserAt(localNoon(EXPIRY_TODAY), async (clocked) => {
      const org = await seedOrganisation(door)
      const ids = await seedExpiries(door, org)
      const { page, consoleLines } = await openLoaded(door, clocked)

      await navTo(page, 'assets')
      await page.waitForSelector('.asset-list [data-asset-id]')
      assert.equal(await page.textContent('[data-role="count"]'), `共 ${EXPIRY_CASES.length} 项资产`)
      for (const [i, [name, validUntil, badge]] of EXPIRY_CASES.entries()) {
        const card = page.locator(`[data-asset-id="${ids[i]}"]`)
        assert.equal((await card.locator('.expiry-badge').textContent()).trim(), badge, name)
        assert.equal(await card.getByText('到期时间').count(), validUntil ? 1 : 0, name)
      }

      // A type no asset has leaves the list empty.
      await page.click('.type-filter-bar [data-type="许可证"]')
      await page.waitForSelector('[data-role="empty"]')
      assert.match(await page.textContent('[data-role="empty"]'), /点击上方「新增资产」按钮添加企业资产/)

      assert.equal(await page.textContent('.nav-item[data-view="reminders"] .nav-badge'), '6')
      await navTo(page, 'reminders')
      await page.waitForSelector('.reminder-center')
      const tabCounts = await page.$$eval('.tab [data-role="count"]', (pills) => pills.map((p) => p.textContent))
      assert.deepEqual(tabCounts, ['5', '3', '1', '1'])
      const totals = await page.$$eval('.total-box [data-role="value"]', (v) => v.map((n) => n.textContent))
      assert.deepEqual(totals, ['5', '3', '1'])
      // The 30-day tab lists its assets by expiry date.
      const listed = await page.$$eval('.reminder-card .rm-name', (n) => n.map((x) => x.textContent))
      assert.deepEqual(listed, ['今天到期的合同', '明天到期', '七天后', '八天后', '三十天后'])
      await page.click('.tab[data-tab="today"]')
      assert.equal((await page.textContent('.reminder-card .expiry-badge')).trim(), '今天到期')
      await page.click('.tab[data-tab="expired"]')
      assert.deepEqual(await page.$$eval('.reminder-card .rm-name', (n) => n.map((x) => x.textContent)), ['昨天到期'])

      await navTo(page, 'dashboard')
      assert.equal(await page.textContent('[data-counter="expiry"] [data-role="value"]'), '6')
      assert.equal(await page.textContent('[data-role="expiry-count"]'), '6 项')
      // The update check, 3 s after the start-up load, is refused by a build
      // without an update endpoint; a slow run reaches it.
      assert.deepEqual(errorsOf(consoleLines, { refused: false }), [])
    }))
  })

  it('archives with a reason, and shows a failed archive', async () => {
    await withDoor(async (door) => {
      const org = await seedOrganisation(door)
      const kept = await addAsset(door, org, { name: '保留的执照', valid_until: '' })
      const gone = await addAsset(door, org, { name: '旧合同', valid_until: '' })
      const { page } = await openLoaded(door)
      await navTo(page, 'assets')
      await page.waitForSelector(`[data-asset-id="${gone}"]`)

      const dialogs = []
      page.on('dialog', (dialog) => {
        dialogs.push([dialog.type(), dialog.message()])
        if (dialog.type() === 'prompt') dialog.accept('合同到期')
        else dialog.accept()
      })
      await page.click(`[data-asset-id="${gone}"] [data-action="archive"]`)
      await page.waitForSelector(`[data-asset-id="${gone}"]`, { state: 'detached' })
      assert.deepEqual(dialogs, [['prompt', '请输入归档原因（可选）：']])
      const history = await door.invoke('get_object_history', { objectType: 'asset', objectId: gone })
      assert.deepEqual(
        history.map((h) => [h.action, h.old_value, h.reason]),
        [['CREATE', null, null], ['ARCHIVE', '旧合同', '合同到期']]
      )

      await page.route('**/ipc/archive_asset', (route) => route.fulfill({ status: 400, body: '"Failed to archive asset: disk"' }))
      dialogs.length = 0
      await page.click(`[data-asset-id="${kept}"] [data-action="archive"]`)
      await page.waitForFunction(() => !document.querySelector('[data-action="archive"][aria-disabled="true"]'))
      await until(() => dialogs.length >= 2, 'the box after the prompt')
      assert.deepEqual(dialogs, [['prompt', '请输入归档原因（可选）：'], ['alert', '归档失败']])
      assert.equal(await page.locator(`[data-asset-id="${kept}"]`).count(), 1)
    })
  })
})

describe('event list', () => {
  it('revokes with a reason: the history row is written and the card leaves; cancel sends nothing; a failure is shown', async () => {
    await withDoor(async (door) => {
      const org = await seedOrganisation(door)
      const asset = await addAsset(door, org, { name: '采购合同', valid_until: '' })
      const target = await addEvent(door, org, { title: '签署采购合同', event_time: '2025-03-02T10:00' })
      const other = await addEvent(door, org, { title: '季度复盘', event_type: '运营', event_time: '2025-03-01T10:00' })
      await door.invoke('add_relationship', { relationship: { event_id: target, asset_id: asset, relation_type: '关联资产' } })
      const { page, commands, consoleLines } = await openLoaded(door)
      await navTo(page, 'events')
      const card = page.locator(`[data-event-id="${target}"]`)
      await card.waitFor()
      assert.match(await card.textContent(), /关联资产\s*采购合同/)
      assert.equal(await page.textContent('[data-role="count"]'), '共 2 条事件')

      await page.click('.type-filter-bar [data-type="运营"]')
      assert.equal(await page.textContent('[data-role="count"]'), '共 1 条事件')
      await page.click('.type-filter-bar [data-type="全部"]')

      const answers = [null, '客户取消']
      const dialogs = []
      page.on('dialog', (dialog) => {
        dialogs.push([dialog.type(), dialog.message()])
        if (dialog.type() !== 'prompt') return dialog.accept()
        const answer = answers.shift()
        return answer === null ? dialog.dismiss() : dialog.accept(answer)
      })

      await page.click(`[data-event-id="${target}"] [data-action="revoke"]`)
      await pageSettled(page)
      assert.equal(commands.includes('revoke_event'), false)
      assert.equal(await card.count(), 1)

      await page.click(`[data-event-id="${target}"] [data-action="revoke"]`)
      await card.waitFor({ state: 'detached' })
      assert.equal(await page.textContent('[data-role="count"]'), '共 1 条事件')
      const history = await door.invoke('get_object_history', { objectType: 'event', objectId: target })
      const revoke = history.at(-1)
      assert.deepEqual([revoke.action, revoke.old_value, revoke.new_value, revoke.reason], ['REVOKE', '签署采购合同', '已撤销', '客户取消'])
      assert.equal(revoke.operator, '林岚(Owner)')

      await page.route('**/ipc/revoke_event', (route) => route.fulfill({ status: 400, body: '"Failed to revoke event: busy"' }))
      answers.push('')
      dialogs.length = 0
      await page.click(`[data-event-id="${other}"] [data-action="revoke"]`)
      await page.waitForFunction(() => !document.querySelector('[data-action="revoke"][aria-disabled="true"]'))
      await until(() => dialogs.length >= 2, 'the box after the prompt')
      assert.deepEqual(dialogs, [['prompt', '请输入撤销原因（可选）：'], ['alert', '撤销失败']])
      assert.equal(await page.locator(`[data-event-id="${other}"]`).count(), 1)
      assert.ok(consoleLines.some((l) => l.type === 'error' && l.text.includes('撤销事件失败')))
    })
  })
})

describe('dashboard', () => {
  // Today's events come from the door, which reads the real date; the page's
  // clock stands at 12:00 of that date, after every event seeded for it.
  it('shows the greeting, the counters and the ten latest of fifteen events', async () => {
    await onOneLocalDay((today) => withDoor(async (door) => withBrowserAt(localNoon(today), async (clocked) => {
      const org = await seedOrganisation(door)
      const owner = org.owner_id
      for (let i = 1; i <= 13; i++) {
        await addEvent(door, org, { title: `旧事件 ${i}`, event_time: `2024-01-${String(i).padStart(2, '0')}T09:00` })
      }
      await addEvent(door, org, { title: '今天的评审', event_time: `${today}T00:01`, person_id: owner, status: 'in_progress' })
      await addEvent(door, org, { title: '三天前的会', event_time: `${dateAfter(today, -3)}T10:00` })
      await addAsset(door, org, { name: '过期执照', valid_until: dateAfter(today, -2) })
      const { page, consoleLines } = await openLoaded(door, clocked)
      await page.waitForSelector('.dashboard')

      const noon = localNoon(today)
      const weekday = ['周日', '周一', '周二', '周三', '周四', '周五', '周六'][noon.getDay()]
      assert.equal(
        await page.textContent('[data-role="greeting"]'),
        `${noon.getFullYear()}年${noon.getMonth() + 1}月${noon.getDate()}日 ${weekday} · 打开软件 30 秒，知道今天发生什么`
      )
      const counters = await page.$$eval('[data-counter] [data-role="value"]', (v) => v.map((n) => n.textContent))
      assert.deepEqual(counters, ['15', '1', '2', '1'])
      assert.equal(await page.textContent('[data-role="latest-count"]'), '显示最近 10 条')
      const latest = await page.$$eval('.latest-title', (n) => n.map((x) => x.textContent))
      assert.equal(latest.length, 10)
      assert.deepEqual(latest.slice(0, 3), ['今天的评审', '三天前的会', '旧事件 13'])
      assert.equal(latest.at(-1), '旧事件 6')
      assert.match(await page.textContent('[data-role="today-events"]'), /今天的评审[\s\S]*林岚[\s\S]*00:01[\s\S]*进行中/)
      assert.match(await page.textContent('[data-role="expiry"]'), /过期执照[\s\S]*已过期2天/)

      await page.click('.latest-row >> nth=1')
      const editing = await page.evaluate(() => {
        const store = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('events')
        return [store.showEventModal, store.editingEvent?.title]
      })
      assert.deepEqual(editing, [true, '三天前的会'])
      assert.deepEqual(errorsOf(consoleLines, { refused: false }), [])
    })))
  })
})

describe('time line', () => {
  it('lists rows newest first, rows of one second in write order, and filters by kind', async () => {
    await withDoor(async (door) => {
      const org = await seedOrganisation(door)
      const asset = await addAsset(door, org, { name: '营业执照', valid_until: '' })
      const event = await addEvent(door, org, { title: '<b>年检</b>', event_time: '2025-03-01T10:00' })
      await door.invoke('revoke_event', { id: event, reason: '重复录入', operator: 'System' })
      const { page } = await openLoaded(door)
      await navTo(page, 'history')
      await page.waitForSelector('.tl-entry')

      const texts = async () => page.$$eval('.tl-entry [data-role="text"]', (n) => n.map((x) => x.textContent))
      const all = await texts()
      assert.deepEqual(all.slice(0, 3), [
        `事件 #${event} 已撤销 「<b>年检</b>」原因：重复录入`,
        `事件 #${event} 已创建：<b>年检</b>`,
        `资产 #${asset} 已创建：营业执照`,
      ])
      assert.equal(await page.locator('.tl-entry b').count(), 0)

      await page.click('[data-filter="asset"]')
      assert.deepEqual(await texts(), [`资产 #${asset} 已创建：营业执照`])
      for (const [key, label] of [['person', '人员'], ['company', '组织'], ['event', '事件']]) {
        await page.click(`[data-filter="${key}"]`)
        const objects = await page.$$eval('.tl-entry .tl-object', (n) => n.map((x) => x.textContent))
        assert.ok(objects.length >= 1, key)
        assert.deepEqual([...new Set(objects)], [label])
      }
    })
  })
})
