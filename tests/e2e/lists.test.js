// The long lists in a real browser while they scroll: the rows are handed
// from slot to slot without adding or removing an element, every row shows
// its own record all along, Tab goes through the rows in the order they are
// seen, and a focused row that scrolls away gives the focus up rather than
// keep it on another record.
import assert from 'node:assert/strict'
import { describe, it } from 'node:test'
import { navTo, openLoaded, seedOrganisation, useBrowser, withDoor } from './support/harness.js'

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

async function openScrolledList(door) {
  await seedOrganisation(door)
  await seedEvents(door)
  const opened = await openLoaded(door)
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
