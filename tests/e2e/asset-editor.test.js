// The asset editor in a real browser against the loopback door: links written
// in the chosen order, links kept across an edit, one asset per double click,
// and a retry after a failed link that does not create a second asset.
import assert from 'node:assert/strict'
import { describe, it } from 'node:test'
import { holdCommand, inStore, openLoaded, seedOrganisation, until, useBrowser, withDoor } from './support/harness.js'

useBrowser()

// An organisation with three events; resolves with their ids by title.
async function seed(door) {
  const org = await seedOrganisation(door)
  const ids = {}
  for (const [i, title] of ['签约', '年检', '续费'].entries()) {
    ids[title] = await door.invoke('add_event', {
      event: { title, event_type: '合同签署', status: 'pending', event_time: `2024-0${i + 3}-01T10:00`, company_id: org.company_id },
      operator: 'System',
    })
  }
  return { companyId: org.company_id, events: ids }
}

async function openNewAsset(page) {
  await inStore(page, (store) => {
    store.setEditingAsset(null)
    store.showAssetModal = true
  })
  await page.waitForSelector('.modal #asset-name')
}

const pickEvent = (page, id) => page.click(`.picker-row[data-event-id="${id}"]`)
const linksOf = async (door, assetId) =>
  (await door.invoke('get_all_relationships')).filter((l) => l.asset_id === assetId).sort((a, b) => a.id - b.id)
const assetsNamed = async (door, name) => (await door.invoke('get_assets')).filter((a) => a.name === name)

describe('asset editor', () => {
  it('creates an asset without an organisation, also while one is current, with its links in the order chosen', async () => {
    await withDoor(async (door) => {
      const { events, companyId } = await seed(door)
      const { page } = await openLoaded(door)
      await inStore(page, (store, id) => (store.currentCompanyId = id), companyId)
      await openNewAsset(page)
      assert.equal(await page.textContent('.modal-title'), '新增资产')
      await page.fill('#asset-name', '年度服务合同')
      await page.click('.tag-chip:text-is("合同")')
      await pickEvent(page, events['续费'])
      await pickEvent(page, events['签约'])
      await page.fill('#asset-valid-until', '2030-06-30')
      await page.click('[data-action="save"]')
      await page.waitForSelector('.modal', { state: 'detached' })

      const [asset] = await assetsNamed(door, '年度服务合同')
      assert.equal(asset.asset_type, '合同')
      assert.equal(asset.valid_until, '2030-06-30')
      assert.equal(asset.company_id, null)
      assert.equal(asset.responsible_person_id, null)
      const links = await linksOf(door, asset.id)
      assert.deepEqual(
        links.map((l) => [l.event_id, l.relation_type, l.person_id, l.attachment_id]),
        [
          [events['续费'], '关联资产', null, null],
          [events['签约'], '关联资产', null, null],
        ]
      )
      const history = await door.invoke('get_object_history', { objectType: 'asset', objectId: asset.id })
      assert.deepEqual(history.map((h) => [h.action, h.new_value, h.operator]), [['CREATE', '年度服务合同', '林岚(Owner)']])
      await page.close()
    })
  })

  it('an edit keeping one link and swapping another leaves the kept link row as it was', async () => {
    await withDoor(async (door) => {
      const { events, companyId } = await seed(door)
      const assetId = await door.invoke('add_asset', {
        asset: { name: '设备租赁', asset_type: '合同', status: 'active', valid_until: '', company_id: companyId },
        operator: 'System',
      })
      const link = (eventId) =>
        door.invoke('add_relationship', { relationship: { event_id: eventId, asset_id: assetId, relation_type: '关联资产' } })
      await link(events['签约'])
      const keptId = await link(events['年检'])
      const { page } = await openLoaded(door)
      await inStore(page, (store, id) => store.setEditingAsset({ ...store.assets.find((a) => a.id === id) }), assetId)
      await page.waitForSelector('.modal #asset-name')
      assert.equal(await page.textContent('.modal-title'), '编辑资产')
      const chosen = () => page.$$eval('.picker-row.chosen', (rows) => rows.map((r) => Number(r.dataset.eventId)).sort())
      assert.deepEqual(await chosen(), [events['签约'], events['年检']].sort())

      await pickEvent(page, events['签约'])
      await pickEvent(page, events['续费'])
      await page.fill('#asset-notes', '续签两年')
      await page.click('[data-action="save"]')
      await page.waitForSelector('.modal', { state: 'detached' })

      const links = await linksOf(door, assetId)
      assert.deepEqual(
        links.map((l) => [l.id === keptId, l.event_id]),
        [
          [true, events['年检']],
          [false, events['续费']],
        ]
      )
      const history = await door.invoke('get_object_history', { objectType: 'asset', objectId: assetId })
      assert.deepEqual(history.at(-1), { ...history.at(-1), action: 'UPDATE', field: 'notes', new_value: '续签两年' })

      // the time line of the asset shows in the editor
      await inStore(page, (store, id) => store.setEditingAsset({ ...store.assets.find((a) => a.id === id) }), assetId)
      await page.click('.object-history summary')
      await page.waitForSelector('.history-row:has-text("续签两年")')
      await page.close()
    })
  })

  it('with the keyboard alone: 其他, an own label and Enter leave the focus on the new label, chosen', async () => {
    await withDoor(async (door) => {
      await seedOrganisation(door)
      const { page } = await openLoaded(door)
      await openNewAsset(page)
      const focused = () =>
        page.evaluate(() => {
          const el = document.activeElement
          return { text: el?.textContent.trim() ?? '', className: el?.className ?? '', pressed: el?.getAttribute('aria-pressed') ?? null }
        })
      for (let i = 0; i < 40 && (await focused()).text !== '其他'; i++) await page.keyboard.press('Tab')
      assert.equal((await focused()).text, '其他')
      await page.keyboard.press('Enter')
      assert.equal(await page.evaluate(() => document.activeElement.classList.contains('custom-input')), true)
      await page.keyboard.type('车辆')
      await page.keyboard.press('Enter')
      await page.waitForSelector('.modal .custom-input', { state: 'detached' })
      assert.deepEqual(await focused(), { text: '车辆', className: 'tag-chip active', pressed: 'true' })
      // The next Tab goes on from the type group, not from the top of the dialog.
      await page.keyboard.press('Tab')
      assert.equal(await page.evaluate(() => Boolean(document.activeElement.closest('.modal-body, .asset-form'))), true)
      await page.close()
    })
  })

  it('a double click on "创建资产" creates one asset', async () => {
    await withDoor(async (door) => {
      await seed(door)
      const { page, commands } = await openLoaded(door)
      // hold the add back so that the second click lands while the save runs
      const held = await holdCommand(page, 'add_asset')
      await openNewAsset(page)
      await page.fill('#asset-name', '营业执照正本')
      await page.dblclick('[data-action="save"]')
      await held.reached
      assert.equal(await page.getAttribute('[data-action="save"]', 'aria-disabled'), 'true')
      held.release()
      await page.waitForSelector('.modal', { state: 'detached' })
      assert.equal((await assetsNamed(door, '营业执照正本')).length, 1)
      assert.equal(commands.filter((c) => c === 'add_asset').length, 1)
      await page.close()
    })
  })

  it('the event picker draws only the rows in sight of 100,000 events', async () => {
    await withDoor(async (door) => {
      await seed(door)
      const { page } = await openLoaded(door)
      await inStore(page, (store) => {
        store.events = Array.from({ length: 100_000 }, (_, i) => ({
          id: 1_000_000 + i,
          title: `事件 ${i}`,
          event_type: '检查',
          event_time: '2024-03-01T10:00',
        }))
      })
      await openNewAsset(page)
      const drawn = () => page.locator('.picker-row').count()
      assert.ok((await drawn()) < 40, `rows drawn: ${await drawn()}`)
      await page.$eval('.event-picker', (box) => (box.scrollTop = box.scrollHeight))
      await page.waitForSelector('.picker-row[data-event-id="1099999"]')
      assert.ok((await drawn()) < 40)
      await pickEvent(page, 1_099_999)
      assert.equal(await page.textContent('.chosen-count'), '已选 1 个')
      await page.close()
    })
  })

  it('after a failed link, the retry adds the missing link to the same asset', async () => {
    await withDoor(async (door) => {
      const { events } = await seed(door)
      const { page } = await openLoaded(door)
      const alerts = []
      page.on('dialog', async (dialog) => {
        alerts.push(dialog.message())
        await dialog.accept()
      })
      let linkRequests = 0
      await page.route('**/ipc/add_relationship', async (route) => {
        linkRequests += 1
        if (linkRequests === 2) {
          await route.fulfill({ status: 400, contentType: 'application/json', body: '"Failed to add relationship: busy"' })
        } else {
          await route.continue()
        }
      })
      await openNewAsset(page)
      await page.fill('#asset-name', '域名 orvane.example')
      await page.click('.tag-chip:text-is("域名")')
      await pickEvent(page, events['年检'])
      await pickEvent(page, events['续费'])
      await page.click('[data-action="save"]')
      await until(() => alerts.length > 0, 'the alert')
      await page.waitForFunction(() => document.querySelector('[data-action="save"]').getAttribute('aria-disabled') !== 'true')
      assert.deepEqual(alerts, ['保存失败'])
      assert.equal(await page.inputValue('#asset-name'), '域名 orvane.example')

      await page.click('[data-action="save"]')
      await page.waitForSelector('.modal', { state: 'detached' })
      const assets = await assetsNamed(door, '域名 orvane.example')
      assert.equal(assets.length, 1)
      assert.deepEqual(
        (await linksOf(door, assets[0].id)).map((l) => l.event_id),
        [events['年检'], events['续费']]
      )
      await page.close()
    })
  })
})
