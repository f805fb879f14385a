// What the page shows when a command fails, in a real browser against the
// loopback door: a failed search, a self-check over a list that could not be
// loaded, and the people, events and assets of the editors and the sidebar
// after a failed load. A failure reads as a failure, never as "every record
// matches", "healthy", nothing due or an older list. A command is made to
// fail by answering its request as the door answers a refused command.
import assert from 'node:assert/strict'
import { describe, it } from 'node:test'
import { waitForStartup } from './support/door.js'
import {
  browser,
  inStore,
  localDate,
  navTo,
  runSelfCheck,
  seedOrganisation,
  useBrowser,
  withDoor,
} from './support/harness.js'

useBrowser()

const SEARCH_FAILED = '搜索失败，未能显示结果'

// Makes `name` fail on `page` until `page.unroute` takes it back.
function failCommand(page, name) {
  return page.route(`**/ipc/${name}`, (route) =>
    route.fulfill({ status: 400, contentType: 'application/json', body: JSON.stringify(`Failed: ${name}: database is locked`) })
  )
}

// Opens the page with the commands of `failing` failing from the start, and
// waits for its start-up load; every alert is answered with OK.
async function openFailing(door, failing = []) {
  const page = await browser.context.newPage()
  // What the page shows is there at once or not at all: a missing element
  // fails the case soon.
  page.setDefaultTimeout(10_000)
  for (const name of failing) await failCommand(page, name)
  page.on('dialog', (dialog) => dialog.accept().catch(() => {}))
  await page.goto(door.url)
  await waitForStartup(page)
  return page
}

// The organisation, three events and two assets whose names hold "合同"; the
// first asset is due in ten days.
async function seed(door) {
  const org = await seedOrganisation(door)
  const events = []
  for (const title of ['合同评审 一', '合同评审 二', '合同评审 三']) {
    events.push(
      await door.invoke('add_event', {
        event: { title, event_type: '其他', status: 'pending', event_time: '2025-01-02T10:00', company_id: org.company_id },
        operator: 'System',
      })
    )
  }
  const assets = []
  for (const [name, due] of [['合同扫描件', localDate(10)], ['合同原件', '']]) {
    assets.push(
      await door.invoke('add_asset', {
        asset: { name, asset_type: '合同', status: 'active', company_id: org.company_id, valid_until: due },
        operator: 'System',
      })
    )
  }
  return { org, events, assets }
}

// Types `text` into the header search and waits until both of its searches
// have been answered and the page has taken the answers in.
async function typeSearch(page, text) {
  const answers = ['search_events', 'search_assets'].map((name) =>
    page.waitForResponse((response) => response.url().endsWith(`/ipc/${name}`))
  )
  await page.fill('.search-box input', text)
  await Promise.all(answers)
  await page.waitForFunction(() => !document.querySelector('.search-spinner'))
}

const text = (page, selector) => page.locator(selector).first().textContent().then((t) => t.trim())

describe('a failed search', () => {
  // [view, failing command, its cards, the dropdown's note]
  const cases = [
    ['events', 'search_events', '[data-event-id]', '事件搜索失败，未能显示事件结果'],
    ['assets', 'search_assets', '[data-asset-id]', '资产搜索失败，未能显示资产结果'],
  ]
  for (const [view, command, cards, note] of cases) {
    it(`on the ${view} view says so and shows no record as a match`, async () => {
      await withDoor(async (door) => {
        await seed(door)
        const page = await openFailing(door)
        await navTo(page, view)
        await page.waitForSelector(`.content-area ${cards}`)
        await failCommand(page, command)
        await typeSearch(page, '合同')
        assert.equal(await text(page, '.content-area [data-role="count"]'), '搜索失败')
        assert.equal(await text(page, '.content-area [data-role="search-failed"]'), SEARCH_FAILED)
        // In the warning colour, not in the muted grey of an empty list.
        const colours = await page.evaluate(() =>
          ['[data-role="count"]', '[data-role="search-failed"] span'].map(
            (selector) => getComputedStyle(document.querySelector(`.content-area ${selector}`)).color
          )
        )
        const danger = await page.evaluate(() => {
          const probe = document.createElement('span')
          probe.style.color = 'var(--danger)'
          document.body.append(probe)
          const colour = getComputedStyle(probe).color
          probe.remove()
          return colour
        })
        assert.deepEqual(colours, [danger, danger])
        assert.equal(await page.locator(`.content-area ${cards}`).count(), 0)
        assert.equal(await page.locator('.search-box input').inputValue(), '合同')
        assert.equal(await text(page, '.search-dropdown [data-role="search-failed"]'), note)

        // The results view says which part failed and lists the hits of the other.
        await page.keyboard.press('Enter')
        await page.waitForSelector('.search-results [data-role="search-failed"]')
        assert.equal(await text(page, '.search-results [data-role="search-failed"]'), note)
        assert.equal(await text(page, '.search-count'), '搜索失败')
        assert.equal(await page.locator('.search-results .empty-area').count(), 0)
        const other = view === 'events' ? 'asset' : 'event'
        assert.equal(await page.locator(`.result-section[data-kind="${other}"] .result-card`).count(), view === 'events' ? 2 : 3)
        assert.equal(await page.locator(`.result-section[data-kind="${view.slice(0, -1)}"]`).count(), 0)

        // Searched again once the command works, the hits are back.
        await page.unroute(`**/ipc/${command}`)
        await navTo(page, view)
        await page.waitForSelector(`.content-area ${cards}`)
        await typeSearch(page, '合同')
        assert.equal(await page.locator('.content-area [data-role="search-failed"]').count(), 0)
        assert.equal(await text(page, '.content-area [data-role="count"]'), view === 'events' ? '共 3 条事件' : '共 2 项资产')
        await page.close()
      })
    })
  }
})

describe('the self-check over a list that could not be loaded', () => {
  it('names the list, never calls the graph healthy, and finds the orphan once the list loads', async () => {
    await withDoor(async (door) => {
      const { org, assets } = await seed(door)
      // One orphaned entity relationship: its source event does not exist.
      const orphan = await door.invoke('add_entity_relationship', {
        rel: {
          company_id: org.company_id, source_type: 'event', source_id: 999, target_type: 'asset', target_id: assets[0],
          relation_label: '维护', relation_direction: 'both', is_auto: false,
        },
      })
      const page = await openFailing(door, ['get_entity_relationships'])
      await navTo(page, 'settings')
      const panel = page.locator('[data-section="self-check"]')
      for (let run = 0; run < 3; run++) {
        await runSelfCheck(page)
        assert.deepEqual(await panel.locator('[data-role="unchecked"]').allTextContents(), ['以下列表未能加载，未检查：实体关系'])
        assert.equal(await panel.locator('.healthy').count(), 0)
        assert.ok(!(await panel.textContent()).includes('图谱健康，'))
        assert.equal(await text(page, '[data-section="self-check"] [data-role="none-found"]'), '已检查的列表中未发现问题')
      }

      await page.unroute('**/ipc/get_entity_relationships')
      await inStore(page, (store) => store.loadEntityRelationships())
      await runSelfCheck(page)
      assert.equal(await panel.locator('[data-role="unchecked"]').count(), 0)
      assert.ok((await panel.locator('.issue-message').allTextContents()).includes(`实体关系 #${orphan} 源引用不存在: event ID 999`))
      await page.close()
    })
  })
})

describe('lists that failed to load in the editors and the sidebar', () => {
  it('the person chooser says the people could not be loaded, not just its placeholder', async () => {
    await withDoor(async (door) => {
      await seed(door)
      const page = await openFailing(door, ['get_persons'])
      await inStore(page, (store) => store.setEditingEvent(null) || (store.showEventModal = true))
      await page.waitForSelector('#event-person')
      await page.click('#event-person')
      await page.waitForSelector('.person-chooser [data-role="load-failed"]')
      assert.equal(await text(page, '.person-chooser [data-role="load-failed"]'), '人员未能加载，请重新打开应用后再试')
      assert.deepEqual(await page.locator('.chooser-option').allTextContents(), ['选择负责人（可选）'])
      await page.close()
    })
  })

  it('event cards say their links could not be loaded rather than show none', async () => {
    await withDoor(async (door) => {
      const { events, assets } = await seed(door)
      await door.invoke('add_relationship', { relationship: { event_id: events[0], asset_id: assets[0], relation_type: '关联资产' } })
      const page = await openFailing(door, ['get_all_relationships'])
      await navTo(page, 'events')
      await page.waitForSelector('.content-area [data-event-id]')
      const links = page.locator(`[data-event-id="${events[0]}"] .rc-links`)
      assert.equal((await links.textContent()).trim(), '关联资产未能加载')
      assert.equal(await page.locator('.content-area .rc-links').count(), 3)
      await page.close()
    })
  })

  it('the reminder entry warns when the assets failed, rather than lose its badge', async () => {
    await withDoor(async (door) => {
      await seed(door)
      const loaded = await openFailing(door)
      assert.equal(await text(loaded, '.nav-item[data-view="reminders"] .nav-badge'), '1')
      await loaded.close()
      const page = await openFailing(door, ['get_assets'])
      const badge = page.locator('.nav-item[data-view="reminders"] .nav-badge')
      assert.equal((await badge.textContent()).trim(), '!')
      assert.equal(await badge.getAttribute('title'), '资产未能加载，请重新打开应用后再试')
      await page.close()
    })
  })

  // [editor, its picker, its rows, the list reloaded, the failure]
  const pickers = [
    ['asset editor', 'showAssetModal', '.event-picker', 'get_events', 'loadEvents', '事件未能加载，请重新打开应用后再试', 3],
    ['event editor', 'showEventModal', '.asset-picker', 'get_assets', 'loadAssets', '资产未能加载，请重新打开应用后再试', 2],
  ]
  for (const [editor, flag, picker, command, reload, failure, rows] of pickers) {
    it(`the ${editor}'s picker shows the failure after a failed reload, not the older list`, async () => {
      await withDoor(async (door) => {
        await seed(door)
        const page = await openFailing(door)
        await inStore(page, (store, shown) => {
          store.setEditingEvent(null)
          store.setEditingAsset(null)
          store[shown] = true
        }, flag)
        await page.waitForSelector(`${picker} .picker-row`)
        assert.equal(await page.locator(`${picker} .picker-row`).count(), rows)
        await failCommand(page, command)
        await inStore(page, (store, member) => store[member]().catch(() => {}), reload)
        await page.waitForSelector(`${picker} [data-role="load-failed"]`)
        assert.equal(await text(page, `${picker} [data-role="load-failed"]`), failure)
        assert.equal(await page.locator(`${picker} .picker-row`).count(), 0)
        await page.close()
      })
    })
  }
})
