// Boxes that scroll rows holding no control, in a real browser with the
// keyboard alone: Tab reaches each box (inside an editor too), it shows a
// focus ring and a name, and Page Down, End and Home scroll it.
import assert from 'node:assert/strict'
import { describe, it } from 'node:test'
import {
  localDate,
  navTo,
  openAnsweringDialogs,
  seedOrganisation,
  tabUntil,
  useBrowser,
  withDoor,
} from './support/harness.js'

useBrowser()

// An event whose audit history has 31 rows: its creation and 30 edits of its title.
async function eventWithLongHistory(door) {
  const id = await door.invoke('add_event', {
    event: { title: '年度巡检', event_type: '运营', status: 'pending', event_time: '2024-06-01T09:00' },
    operator: 'System',
  })
  const stored = (await door.invoke('get_events')).find((e) => e.id === id)
  for (let i = 1; i <= 30; i++) {
    await door.invoke('update_event', { event: { ...stored, title: `年度巡检 第${i}次` }, operator: 'System' })
  }
}

const addPerson = (door, name) =>
  door.invoke('add_person', { person: { name, department: '', role: '工程师', phone: '', email: '' } })

// Assets with nothing linked to them: each one an issue of the self-check with
// no repair (so no control in its row).
const addLoneAssets = async (door, count, fields = {}) => {
  for (let i = 1; i <= count; i++) {
    await door.invoke('add_asset', {
      asset: { name: `备用设备${i}`, asset_type: '设备', status: 'active', ...fields },
      operator: 'System',
    })
  }
}

// [the box's name, what the data folder holds, how the page gets to the
// control from which Tab goes on]
const BOXES = [
  {
    label: '时间轴记录',
    seed: eventWithLongHistory,
    async go(page) {
      await navTo(page, 'events')
      await page.focus('.windowed-item [data-action="edit"]')
      await page.keyboard.press('Enter')
      await page.waitForSelector('.modal-overlay summary')
      await tabUntil(page, () => document.activeElement?.textContent.trim() === '📋 时间轴')
      await page.keyboard.press('Enter')
      await page.waitForFunction(() => document.querySelectorAll('.history-row').length === 31)
    },
  },
  {
    label: '负责人列表',
    seed: async (door) => {
      for (let i = 1; i <= 20; i++) await addPerson(door, `同事${String(i).padStart(2, '0')}`)
    },
    async go(page) {
      await navTo(page, 'settings')
      await page.focus('[data-action="quick-add"]')
    },
  },
  {
    label: '检查发现的问题',
    seed: (door) => addLoneAssets(door, 12),
    async go(page) {
      await navTo(page, 'settings')
      const run = '[data-section="self-check"] .check-head button'
      await page.focus(run)
      await page.keyboard.press('Enter')
      await page.waitForSelector('[data-section="self-check"] .issue')
      await page.waitForFunction((selector) => document.querySelector(selector).getAttribute('aria-disabled') !== 'true', run)
      await page.focus(run)
    },
  },
  {
    label: '到期提醒',
    seed: (door) => addLoneAssets(door, 12, { valid_until: localDate(10) }),
    async go(page) {
      await page.focus('[data-role="record-event"]')
    },
  },
]

const focusedBox = (page) =>
  page.evaluate(() => {
    const box = document.activeElement
    // The ring lies over the box, drawn by the frame around it.
    const ring = getComputedStyle(box.parentElement, '::after')
    return {
      role: box.getAttribute('role'),
      ring: box.matches(':focus-visible') && ring.borderTopStyle === 'solid' && parseFloat(ring.borderTopWidth) >= 2,
      top: box.scrollTop,
      max: box.scrollHeight - box.clientHeight,
    }
  })

// Presses `key` and waits until the focused box's scroll top satisfies `wanted`.
async function scrollsWith(page, key, wanted) {
  await page.keyboard.press(key)
  await page.waitForFunction(
    (source) => {
      const box = document.activeElement
      // eslint-disable-next-line no-new-func
      return new Function('top', 'max', `return ${source}`)(box.scrollTop, box.scrollHeight - box.clientHeight)
    },
    wanted,
    { timeout: 5_000 }
  )
}

describe('boxes that scroll rows with no control', () => {
  for (const box of BOXES) {
    it(`"${box.label}": Tab reaches it with a ring, Page Down, End and Home scroll it`, async () => {
      await withDoor(async (door) => {
        await seedOrganisation(door)
        await box.seed(door)
        const { page } = await openAnsweringDialogs(door)
        await box.go(page)
        await tabUntil(page, (label) => document.activeElement?.getAttribute('aria-label') === label, box.label)
        const at = await focusedBox(page)
        assert.equal(at.role, 'region')
        assert.equal(at.ring, true, 'no focus ring')
        assert.equal(at.top, 0)
        assert.ok(at.max > 0, 'the box does not overflow')
        await scrollsWith(page, 'PageDown', 'top > 0')
        await scrollsWith(page, 'End', 'top >= max - 1')
        await scrollsWith(page, 'Home', 'top === 0')
        await page.close()
      })
    })
  }
})
