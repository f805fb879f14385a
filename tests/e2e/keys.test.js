// A key acts only where it began, in a real browser driven by the keyboard:
// the Enter or Escape that closes an editor opened from the header search's
// dropdown does nothing in the search box it gives the focus back to.
import assert from 'node:assert/strict'
import { describe, it } from 'node:test'
import { openAnsweringDialogs, seedOrganisation, useBrowser, withDoor } from './support/harness.js'

useBrowser()

const focusedMatches = (page, selector) => page.evaluate((s) => document.activeElement?.matches(s) ?? false, selector)

describe('an editor opened from the search dropdown and closed by a key', () => {
  const records = [
    {
      kind: 'event',
      text: '巡检',
      field: '#event-title',
      value: '年度巡检',
      add: (door) =>
        door.invoke('add_event', {
          event: { title: '年度巡检', event_type: '运营', status: 'pending', event_time: '2024-06-01T09:00' },
          operator: 'System',
        }),
    },
    {
      kind: 'asset',
      text: '机柜',
      field: '#asset-name',
      value: '服务器机柜',
      add: (door) =>
        door.invoke('add_asset', { asset: { name: '服务器机柜', asset_type: '设备', status: 'active' }, operator: 'System' }),
    },
  ]
  const closings = [
    {
      name: 'Enter on 取消',
      close: async (page) => {
        await page.focus('.modal-overlay .modal-footer button:text-is("取消")')
        await page.keyboard.press('Enter')
      },
    },
    { name: 'Escape', close: (page) => page.keyboard.press('Escape') },
  ]
  for (const { kind, text, field, value, add } of records) {
    for (const { name, close } of closings) {
      it(`${kind}: ArrowDown and Enter open it, ${name} closes it and does nothing else; Enter then shows the results`, async () => {
        await withDoor(async (door) => {
          await seedOrganisation(door)
          await add(door)
          const { page, dialogs } = await openAnsweringDialogs(door)
          await page.keyboard.press('Control+k')
          await page.keyboard.type(text)
          await page.waitForSelector('.search-dropdown .dropdown-item')
          await page.keyboard.press('ArrowDown')
          await page.keyboard.press('Enter')
          await page.waitForSelector(`.modal-overlay ${field}`)
          assert.equal(await page.inputValue(field), value)

          await close(page)
          await page.waitForSelector('.modal-overlay', { state: 'detached' })
          await page.waitForTimeout(300)
          assert.equal(await page.locator('.modal-overlay').count(), 0, 'an editor opened again')
          assert.equal(await page.locator('.search-title').count(), 0, 'the results view opened')
          assert.deepEqual(await page.$$eval('.nav-item.active', (items) => items.map((n) => n.dataset.view)), ['dashboard'])
          assert.equal(await page.inputValue('.search-box input'), text)
          assert.equal(await focusedMatches(page, '.search-box input'), true)

          // No row is highlighted now: Enter goes to the results view.
          await page.keyboard.press('Enter')
          await page.waitForSelector('.search-title')
          assert.equal(await page.textContent('.search-title'), `搜索"${text}"`)
          assert.equal(await page.locator('.modal-overlay').count(), 0)
          assert.deepEqual(dialogs, [])
        })
      })
    }
  }
})
