// A new user's first day in a real browser against the loopback door, on an
// empty data folder: onboarding, a person, assets and events made in the
// editors (with their suggestions), the dashboard, the search, a backup and
// its restore, and a restart whose asset list arrives late. Checks along the
// way what the first day once got wrong: the onboarding's type labels lost,
// new records given the organisation (so every asset was suggested and
// linked), views opening scrolled, "all fine" shown while loading, and the
// asset picker's text under a search.
import assert from 'node:assert/strict'
import { describe, it } from 'node:test'
import { waitForStartup } from './support/door.js'
import {
  dateAfter,
  errorsOf as pageErrorsOf,
  inStore,
  localNoon,
  navTo,
  onOneLocalDay,
  openAnsweringDialogs,
  setDialogAnswer,
  withBrowserAt,
  withDoor,
} from './support/harness.js'

const errorsOf = (lines) => pageErrorsOf(lines, { refused: false })

const ENTERPRISE_ASSET_TYPES = ['合同', '营业执照', '设备', '项目', '客户资料']


async function nextDialog(opened, from) {
  const end = Date.now() + 20_000
  while (opened.dialogs.length <= from) {
    if (Date.now() > end) assert.fail(`no dialog after ${JSON.stringify(opened.dialogs)}`)
    await opened.page.waitForTimeout(50)
  }
  return opened.dialogs[from]
}

const chipLabels = (page) => page.$$eval('.modal .tag-chip', (chips) => chips.map((c) => c.textContent.trim()))

// Creates an asset through the asset list's "新增资产": a chip label, or an own
// label typed after "其他".
async function createAsset(page, { name, type, ownLabel = null, validUntil = '' }) {
  await page.click('[data-role="add"]')
  await page.waitForSelector('.modal #asset-name')
  await page.fill('#asset-name', name)
  if (ownLabel) {
    await page.click('.modal .tag-chip:text-is("其他")')
    await page.fill('.modal .custom-input', ownLabel)
    await page.press('.modal .custom-input', 'Enter')
  } else {
    await page.click(`.modal .tag-chip:text-is("${type}")`)
  }
  if (validUntil) await page.fill('#asset-valid-until', validUntil)
  await page.click('[data-action="save"]')
  await page.waitForSelector('.modal', { state: 'detached' })
}

// Creates an event through the event list's "新增事件"; resolves with the
// suggestion rows shown (none when it was created at once).
async function createEvent(page, { title, type, description }) {
  await page.click('[data-role="add"]')
  await page.waitForSelector('#event-title')
  await page.fill('#event-title', title)
  await page.click(`.modal .tag-chip:text-is("${type}")`)
  await page.fill('#event-description', description)
  await page.click('[data-action="save"]')
  const shown = await Promise.race([
    page.waitForSelector('.suggestion-step').then(() => 'confirm'),
    page.waitForSelector('.modal', { state: 'detached' }).then(() => 'created'),
  ])
  if (shown === 'created') return []
  const rows = await page.$$eval('.suggestion-step [data-asset-id]', (els) =>
    els.map((el) => ({
      id: Number(el.dataset.assetId),
      ticked: el.querySelector('input[type="checkbox"]').checked,
      score: Number(/\(([\d.]+)分\)/.exec(el.querySelector('.badge').textContent)[1]),
      reasons: [...el.querySelectorAll('.reason-tag')].map((t) => t.textContent),
    }))
  )
  await page.click('[data-action="save"]')
  await page.waitForSelector('.modal', { state: 'detached' })
  return rows
}

const storedAssetTypes = (page) => page.evaluate(() => JSON.parse(localStorage.getItem('orvane_custom_asset_types')))

describe('a new user\'s first day', () => {
  // The events made in the editors take the page's time (12:00 of `today`);
  // the dashboard counts them among today's events through the door, which
  // reads the real date.
  it('onboarding, people, assets, events, dashboard, search, backup, restore and restart', async () => {
    await onOneLocalDay((today) => withDoor(async (door) => withBrowserAt(localNoon(today), async (clocked) => {
      const opened = await openAnsweringDialogs(door, clocked)
      const { page, consoleLines } = opened
      await page.setViewportSize({ width: 1280, height: 640 })

      // Onboarding as an enterprise.
      await page.waitForSelector('[data-onboarding-overlay]')
      await page.fill('#onboarding-owner', '林岚')
      await page.click('[data-action="create"]')
      await page.waitForSelector('[data-recovery-key]', { timeout: 20_000 })
      await page.check('.key-confirm input')
      await page.click('[data-action="enter"]')
      await page.waitForSelector('[data-onboarding-overlay]', { state: 'detached' })
      const [org] = await door.invoke('get_companies')

      // A person.
      await navTo(page, 'organization')
      await page.fill('input[placeholder="姓名 *"]', '周航')
      await page.fill('input[placeholder^="部门"]', '设备部')
      await page.click('[data-action="add-person"]')
      await page.waitForSelector('.person-card:has-text("周航")')

      // Assets: the onboarding's labels are offered in the same session, and an
      // own label joins them in storage.
      await navTo(page, 'assets')
      await page.click('[data-role="add"]')
      await page.waitForSelector('.modal #asset-name')
      const offered = await chipLabels(page)
      for (const label of ['设备', '项目', '客户资料']) assert.ok(offered.includes(label), `${label} offered: ${offered}`)
      await page.click('.modal-close')
      await page.waitForSelector('.modal', { state: 'detached' })
      await createAsset(page, { name: '公务车', ownLabel: '车辆' })
      assert.deepEqual(await storedAssetTypes(page), [...ENTERPRISE_ASSET_TYPES, '车辆'])
      await createAsset(page, { name: '核心交换机', type: '设备', validUntil: dateAfter(today, 10) })
      await createAsset(page, { name: '服务器机柜', type: '设备' })
      await createAsset(page, { name: '年度服务合同', type: '合同', validUntil: dateAfter(today, -3) })
      await createAsset(page, { name: '客户A资料', type: '客户资料' })
      assert.deepEqual(await storedAssetTypes(page), [...ENTERPRISE_ASSET_TYPES, '车辆'])
      const assets = await door.invoke('get_assets')
      assert.equal(assets.length, 5)
      assert.deepEqual(assets.map((a) => a.company_id), [null, null, null, null, null])
      assert.equal(assets.find((a) => a.name === '公务车').asset_type, '车辆')

      // Events with suggestions: only what scores 3 or more is ticked, nothing
      // scores for sharing the organisation, and no event is tied to every asset.
      await navTo(page, 'events')
      const drafts = [
        { title: '核心交换机更换', type: '维修', description: '机房设备维修' },
        { title: '年度服务合同续签', type: '签署', description: '与供应商续签年度服务合同' },
        { title: '客户A拜访', type: '会议', description: '整理客户A资料' },
        { title: '周例会', type: '会议', description: '' },
      ]
      let confirmed = 0
      for (const draft of drafts) {
        const rows = await createEvent(page, draft)
        if (rows.length > 0) confirmed += 1
        for (const row of rows) {
          assert.equal(row.ticked, row.score >= 3, JSON.stringify(row))
          assert.ok(!row.reasons.some((r) => r.startsWith('同公司')), JSON.stringify(row))
        }
        assert.ok(rows.filter((r) => r.ticked).length < assets.length)
      }
      assert.ok(confirmed > 0, 'some event offered suggestions')
      const events = await door.invoke('get_events')
      assert.equal(events.length, 4)
      assert.deepEqual(events.map((e) => e.company_id), [null, null, null, null])
      const links = await door.invoke('get_all_relationships')
      for (const event of events) {
        assert.ok(links.filter((l) => l.event_id === event.id).length < assets.length, event.title)
      }
      const switchEvent = events.find((e) => e.title === '核心交换机更换')
      const switchAsset = assets.find((a) => a.name === '核心交换机')
      assert.ok(links.some((l) => l.event_id === switchEvent.id && l.asset_id === switchAsset.id))

      // The dashboard, opened from a scrolled settings page, at its top.
      await navTo(page, 'settings')
      await page.waitForSelector('.data-management')
      const scrolled = await page.$eval('.content-area', (area) => {
        area.scrollTop = area.scrollHeight
        return area.scrollTop
      })
      assert.ok(scrolled > 0, 'the settings page scrolls')
      await navTo(page, 'dashboard')
      await page.waitForSelector('[data-counter="total"] [data-role="value"]')
      assert.equal(await page.$eval('.content-area', (area) => area.scrollTop), 0)
      const counter = (key) => page.textContent(`[data-counter="${key}"] [data-role="value"]`)
      assert.equal(await counter('total'), '4')
      assert.equal(await counter('today'), '4')
      assert.equal(await counter('expiry'), '2')
      const due = await page.$$eval('[data-role="expiry"] [data-asset-id]', (rows) => rows.map((r) => r.textContent))
      assert.equal(due.length, 2)
      assert.ok(due[0].includes('年度服务合同') && due[1].includes('核心交换机'), String(due))

      // The search; an event opened from the results lists no asset for the
      // text, and says so.
      const search = page.locator('.search-box input')
      await search.click()
      await search.pressSequentially('续签', { delay: 30 })
      await page.waitForSelector('.search-dropdown')
      await search.press('Enter')
      await page.waitForSelector('.search-results .result-card')
      await page.click('.search-results .result-card:has-text("年度服务合同续签")')
      await page.waitForSelector('#event-title')
      assert.equal(await page.textContent('[data-role="picker-empty"]'), '没有名称包含"续签"的资产（按顶部搜索筛选）')
      await page.click('.modal button:text-is("取消")')
      await page.waitForSelector('.modal', { state: 'detached' })

      // Backup, a record written after it, and the restore.
      await navTo(page, 'settings')
      await page.waitForSelector('.data-management')
      let seen = opened.dialogs.length
      await page.click('[data-action="backup"]')
      const backupPath = /^数据库备份成功！\n路径: (.+)$/.exec(await nextDialog(opened, seen))[1]
      await door.invoke('add_event', {
        event: { title: '备份后的事件', event_type: '会议', status: 'pending', event_time: `${today}T09:00` },
        operator: 'System',
      })
      await setDialogAnswer(door, backupPath)
      seen = opened.dialogs.length
      await page.click('[data-action="restore"]')
      assert.equal(await nextDialog(opened, seen), '恢复数据库将覆盖当前数据，确定继续？')
      assert.equal(await nextDialog(opened, seen + 1), '数据库恢复成功，请刷新查看数据。')
      assert.deepEqual(
        (await inStore(page, (store) => store.events.map((e) => e.title))).sort(),
        drafts.map((d) => d.title).sort()
      )
      await navTo(page, 'dashboard')
      await page.waitForSelector('[data-counter="expiry"] [data-role="value"]')
      assert.equal(await counter('total'), '4')
      assert.equal(await page.locator('.content-area [data-role="loading"]').count(), 0)

      // A restart whose asset list comes late: the dashboard waits, never "all fine".
      let release
      const held = new Promise((resolve) => (release = resolve))
      await page.route('**/ipc/get_assets', async (route) => {
        await held
        await route.continue()
      })
      await page.reload()
      await page.waitForSelector('[data-role="expiry"] [data-role="loading"]')
      await page.waitForSelector('[data-counter="total"] [data-role="value"]')
      assert.equal(await page.locator('[data-role="expiry"]:has-text("一切安好")').count(), 0)
      assert.equal(await page.locator('[data-counter="expiry"] [data-role="value"]').count(), 0)
      release()
      await waitForStartup(page)
      await page.waitForSelector('[data-counter="expiry"] [data-role="value"]')
      assert.equal(await counter('expiry'), '2')
      assert.equal(await page.locator('[data-role="expiry"] [data-asset-id]').count(), 2)
      await page.unroute('**/ipc/get_assets')

      // After the restart the labels are still all there.
      assert.deepEqual(await storedAssetTypes(page), [...ENTERPRISE_ASSET_TYPES, '车辆'])
      assert.ok(org.id > 0)
      assert.deepEqual(errorsOf(consoleLines), [])
      await page.close()
    })))
  })
})
