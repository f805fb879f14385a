// The long lists in a real browser while they scroll: the rows are handed
// from slot to slot without adding or removing an element, every row shows
// its own record all along, Tab goes through the rows in the order they are
// seen and enters a scrolled list at the rows in sight, a focused row that
// scrolls away gives the focus to the list (which goes on scrolling by
// keyboard) rather than keep it on another record, a press acts on the record
// it went down on or on none, and a change of columns keeps the place.
import assert from 'node:assert/strict'
import { describe, it } from 'node:test'
import {
  commandsAnswered,
  inStore,
  layoutSteady,
  navTo,
  openAnsweringDialogs,
  openLoaded,
  seedOrganisation,
  useBrowser,
  withDoor,
} from './support/harness.js'

useBrowser()

const EVENTS = 120

async function seedEvents(door) {
  for (let i = 0; i < EVENTS; i++) {
    await door.invoke('add_event', {
      event: {
        title: `巡检记录 ${String(i).padStart(3, '0')}`,
        event_type: '其他',
        status: 'pending',
        event_time: `2025-01-02T10:${String(i % 60).padStart(2, '0')}`,
      },
      operator: 'System',
    })
  }
}

// The list's slots as they stand: where each is and which row and record it shows.
function slots(page) {
  return page.$$eval('.event-list .windowed-item', (items) =>
    items.map((item) => ({
      index: Number(item.dataset.index),
      id: item.querySelector('[data-event-id]')?.dataset.eventId,
      top: item.getBoundingClientRect().top,
    }))
  )
}

async function openScrolledList(door, open = openLoaded) {
  await seedOrganisation(door)
  await seedEvents(door)
  const opened = await open(door)
  await navTo(opened.page, 'events')
  await opened.page.waitForSelector('.event-list [data-event-id]')
  return opened
}

async function scrollTo(page, top) {
  await page.$eval('.content-area', (area, y) => (area.scrollTop = y), top)
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))))
}

describe('long lists while they scroll', () => {
  it('hand rows from slot to slot without adding or removing an element, each row showing its own record', async () => {
    await withDoor(async (door) => {
      const { page } = await openScrolledList(door)
      await page.setViewportSize({ width: 1280, height: 820 })
      await page.$eval('.event-list .windowed-list', (list) => {
        window.slotChanges = 0
        new MutationObserver((records) => (window.slotChanges += records.length)).observe(list, { childList: true })
      })
      const recordAt = new Map()
      const before = (await slots(page)).length
      for (let top = 0; top <= 6000; top += 137) {
        await scrollTo(page, top)
        const now = await slots(page)
        assert.equal(now.length, before, `at ${top} px`)
        for (const { index, id } of now) {
          if (!recordAt.has(index)) recordAt.set(index, id)
          assert.equal(id, recordAt.get(index), `row ${index} at ${top} px`)
        }
      }
      assert.equal(await page.evaluate(() => window.slotChanges), 0)
      assert.ok(recordAt.size > before, 'the scroll reached rows beyond the first window')
    })
  })

  it('Tab goes through the rows in the order they are seen, and a focused row that scrolls away lets go', async () => {
    await withDoor(async (door) => {
      const { page } = await openScrolledList(door)
      await page.setViewportSize({ width: 1280, height: 820 })
      await scrollTo(page, 2300)
      // The first card whose head is in sight; then Tab over the buttons below it.
      const start = await page.$$eval('.event-list .windowed-item', (items) => {
        const area = document.querySelector('.content-area').getBoundingClientRect()
        const seen = items
          .filter((item) => item.getBoundingClientRect().top >= area.top)
          .sort((a, b) => Number(a.dataset.index) - Number(b.dataset.index))
        return Number(seen[0].dataset.index)
      })
      await page.focus(`.event-list .windowed-item[data-index="${start}"] button`)
      const visited = []
      for (let i = 0; i < 12; i++) {
        visited.push(
          await page.evaluate(() => Number(document.activeElement.closest('.windowed-item')?.dataset.index ?? -1))
        )
        await page.keyboard.press('Tab')
      }
      const expected = visited.map((_, i) => start + Math.floor(i / 2)) // 编辑 and 撤销 on each card
      assert.deepEqual(visited, expected)

      // The focused row scrolls far away: its slot now shows another record, and the focus is not on it.
      const focusedId = await page.evaluate(() => document.activeElement.closest('[data-event-id]')?.dataset.eventId)
      await scrollTo(page, 0)
      const stillOn = await page.evaluate(() => document.activeElement.closest('[data-event-id]')?.dataset.eventId ?? null)
      assert.ok(stillOn === null || stillOn === focusedId, `the focus went to another record (${stillOn})`)
    })
  })
})

// The index of the first (or last) card wholly in sight.
function cardInSight(page, list, last = false) {
  return page.$$eval(
    `${list} .windowed-item`,
    (items, last) => {
      const area = document.querySelector('.content-area').getBoundingClientRect()
      const seen = items
        .filter((item) => {
          const r = item.getBoundingClientRect()
          return r.top >= area.top && r.bottom <= area.bottom
        })
        .map((item) => Number(item.dataset.index))
        .sort((a, b) => a - b)
      return last ? seen.at(-1) : seen[0]
    },
    last
  )
}

const focusedIndex = (page) =>
  page.evaluate(() => Number(document.activeElement.closest('.windowed-item')?.dataset.index ?? -1))
const scrollTop = (page) => page.$eval('.content-area', (area) => area.scrollTop)

// Resolves with the view's scroll top once a keyboard scroll (animated) has come to rest.
function settledScrollTop(page) {
  return page.evaluate(
    () =>
      new Promise((resolve) => {
        const area = document.querySelector('.content-area')
        let last = -1
        let still = 0
        const look = () => {
          still = area.scrollTop === last ? still + 1 : 0
          last = area.scrollTop
          if (still >= 10) resolve(last)
          else requestAnimationFrame(look)
        }
        look()
      })
  )
}

describe('the keyboard in a scrolled list', () => {
  it('Page Down goes on scrolling after the focused row leaves sight, and Tab goes on from the rows in sight', async () => {
    await withDoor(async (door) => {
      const { page } = await openScrolledList(door)
      await page.setViewportSize({ width: 1280, height: 820 })
      await page.focus('.event-list .windowed-item[data-index="0"] [data-action="edit"]')
      const tops = [await scrollTop(page)]
      for (let i = 0; i < 6; i++) {
        await page.keyboard.press('PageDown')
        tops.push(await settledScrollTop(page))
        assert.ok(tops.at(-1) > tops.at(-2), `Page Down ${i + 1} did not scroll`)
      }
      assert.equal(await page.evaluate(() => document.activeElement.matches('.event-list .windowed-list')), true)
      const first = await cardInSight(page, '.event-list')
      await page.keyboard.press('Tab')
      assert.equal(await focusedIndex(page), first)
      assert.equal(await scrollTop(page), tops.at(-1), 'Tab scrolled the view')
    })
  })

  it('Tab and Shift+Tab enter a list scrolled to its middle at the rows in sight', async () => {
    await withDoor(async (door) => {
      const { page } = await openScrolledList(door)
      await page.setViewportSize({ width: 1280, height: 820 })
      await scrollTo(page, 2300)
      const first = await cardInSight(page, '.event-list')
      // The last control before the list (the type chips, scrolled out of sight).
      const lastChip = await page.$$eval('.event-list button', (buttons) =>
        buttons.findIndex((b) => b.closest('.windowed-list'))
      )
      await page.$$eval('.event-list button', (buttons, i) => buttons[i - 1].focus({ preventScroll: true }), lastChip)
      await page.keyboard.press('Tab')
      assert.equal(await focusedIndex(page), first)
      assert.equal(await scrollTop(page), 2300, 'Tab scrolled the view')

      // From the sidebar's last control backwards: none here follows the list,
      // so Shift+Tab from the list itself shows the same rule.
      await page.$eval('.event-list .windowed-list', (list) => list.focus({ preventScroll: true }))
      await page.keyboard.press('Shift+Tab')
      assert.equal(await focusedIndex(page), first - 1)
    })
  })

  it('a change of columns keeps the first card in sight in sight', async () => {
    await withDoor(async (door) => {
      const { page } = await openScrolledList(door)
      await page.setViewportSize({ width: 1280, height: 820 })
      await scrollTo(page, 3000)
      const before = await cardInSight(page, '.event-list')
      for (const width of [700, 1600, 1280]) {
        await page.setViewportSize({ width, height: 820 })
        await layoutSteady(page, '.event-list .windowed-item')
        const columns = await page.$$eval('.event-list .windowed-item', (items) => new Set(items.map((i) => i.style.left)).size)
        const first = await cardInSight(page, '.event-list')
        const last = await cardInSight(page, '.event-list', true)
        assert.ok(first <= before && before <= last, `${width} px (${columns} columns): card ${before} not in ${first}–${last}`)
        assert.ok(before - first < columns, `${width} px: card ${before} is not on the first row in sight (${first})`)
      }
    })
  })
})

// Presses the button `action` on the card of `index` and, while the button is
// held, lets `change` replace the list; then releases it. Resolves with the
// record the card showed when pressed.
async function pressAcross(page, list, index, action, change) {
  const slot = await page.$(`${list} .windowed-item[data-index="${index}"]`)
  const recordIn = (element) => element.evaluate((s) => Number(s.querySelector('.record-card').dataset.eventId ?? s.querySelector('.record-card').dataset.assetId))
  const pressedId = await recordIn(slot)
  const box = await (await slot.$(`[data-action="${action}"]`)).boundingBox()
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2)
  await page.mouse.down()
  await change()
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))))
  const nowId = await recordIn(slot)
  await page.mouse.up()
  await commandsAnswered(page)
  return { pressedId, nowId }
}

async function seedAssets(door, count) {
  const { id: companyId } = await door.invoke('get_companies').then((c) => c[0])
  for (let i = 0; i < count; i++) {
    await door.invoke('add_asset', {
      asset: { name: `设备 ${String(i).padStart(3, '0')}`, asset_type: '设备', status: 'active', company_id: companyId },
      operator: 'System',
    })
  }
}

describe('a press while the list changes under it', () => {
  const lists = {
    events: { list: '.event-list', reload: (store) => store.loadEvents(), remove: 'revoke_event' },
    assets: { list: '.asset-list', reload: (store) => store.loadAssets(), remove: 'archive_asset' },
  }
  const cases = [
    { view: 'events', action: 'revoke', command: 'revoke_event' },
    { view: 'events', action: 'edit' },
    { view: 'assets', action: 'archive', command: 'archive_asset' },
    { view: 'assets', action: 'edit' },
  ]
  for (const { view, action, command } of cases) {
    it(`${view}: ${action} acts on the pressed record, or on none when another took its place`, async () => {
      await withDoor(async (door) => {
        await seedOrganisation(door)
        if (view === 'events') await seedEvents(door)
        else await seedAssets(door, 60)
        const opened = await openAnsweringDialogs(door)
        const { page } = opened
        await page.setViewportSize({ width: 1280, height: 820 })
        const { list, reload, remove } = lists[view]
        await navTo(page, view)
        await page.waitForSelector(`${list} .windowed-item`)
        await scrollTo(page, 1200)
        const index = await cardInSight(page, list)
        const sent = () => opened.commands.filter((c) => c === command).length

        // The list reloads with the same records while the button is held: the press acts.
        const same = await pressAcross(page, list, index, action, () => inStore(page, reload))
        assert.equal(same.nowId, same.pressedId)
        if (command) {
          assert.equal(opened.dialogs.length, 1, 'the press on the same record asked for a reason')
          await page.waitForFunction((id) => !document.querySelector(`[data-event-id="${id}"], [data-asset-id="${id}"]`), same.pressedId)
        } else {
          await page.waitForSelector('.modal')
          await page.keyboard.press('Escape')
          await page.waitForSelector('.modal', { state: 'detached' })
        }
        const sentBefore = command ? sent() : 0

        // The first record leaves the list while the button is held: its slot shows the next record.
        const first = (await door.invoke(view === 'events' ? 'get_events' : 'get_assets'))[0].id
        const moved = await pressAcross(page, list, index, action, async () => {
          await door.invoke(remove, { id: first, reason: null, operator: 'System' })
          await inStore(page, reload)
        })
        assert.notEqual(moved.nowId, moved.pressedId, 'the slot shows another record after the change')
        assert.equal(opened.dialogs.length, command ? 1 : 0, 'a reason was asked for another record')
        if (command) assert.equal(sent(), sentBefore)
        assert.equal(await page.locator('.modal').count(), 0, 'an editor opened on another record')
      })
    })
  }
})
