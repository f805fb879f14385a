// A key or a reply acts only where it began, in a real browser driven by the
// keyboard: the Enter or Escape that closes an editor opened from the header
// search's dropdown does nothing in the search box it gives the focus back
// to; the reply of a slow add of a person empties or closes only the form it
// was sent from, never one the user has started again since.
import assert from 'node:assert/strict'
import { describe, it } from 'node:test'
import {
  commandsAnswered,
  holdCommand,
  navTo,
  openAnsweringDialogs,
  openPersonQuickAdd,
  pageSettled,
  seedOrganisation,
  useBrowser,
  withDoor,
} from './support/harness.js'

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
          await pageSettled(page)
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

describe('a slow add of a person and a form started again meanwhile', () => {
  // `open`: shows the form with the focus in its name field; `restart`: from
  // the add button (busy), starts a new entry with the focus in the name
  // field; `landed`: waits until the first add's reply has been acted on;
  // `ended`: whether the form has been emptied or closed by its own add.
  const forms = [
    {
      name: "the event editor's + 新人 box",
      open: openPersonQuickAdd,
      field: '.quick-add input[placeholder="姓名 *"]',
      button: '.quick-add .btn-primary',
      // Escape closes the box (the add goes on); Enter on + 新人 opens it again.
      restart: async (page) => {
        await page.keyboard.press('Escape')
        await page.waitForSelector('.quick-add', { state: 'detached' })
        await page.keyboard.press('Enter')
        await page.waitForSelector('.quick-add input')
      },
      landed: (page) => page.waitForFunction(() => document.querySelector('#event-person').dataset.value !== ''),
      chosen: (page) => page.$eval('#event-person', (b) => b.dataset.value),
      ended: async (page) => (await page.locator('.quick-add').count()) === 0,
    },
    {
      name: 'the settings page’s + 添加',
      open: async (page) => {
        await navTo(page, 'settings')
        await page.focus('[data-section="people"] input[placeholder="姓名"]')
      },
      field: '[data-section="people"] input[placeholder="姓名"]',
      button: '[data-action="quick-add"]',
      back: 4,
    },
    {
      name: 'the people view’s 添加人员',
      open: async (page) => {
        await navTo(page, 'organization')
        await page.focus('.add-form input[placeholder="姓名 *"]')
      },
      field: '.add-form input[placeholder="姓名 *"]',
      button: '[data-action="add-person"]',
      back: 5,
    },
  ]
  // The always-shown forms: Shift+Tab back to the name field and its text selected.
  const backToName = (back) => async (page) => {
    for (let i = 0; i < back; i++) await page.keyboard.press('Shift+Tab')
    await page.keyboard.press('Control+a')
  }
  const buttonIdle = (button) => (page) =>
    page.waitForFunction((b) => document.querySelector(b).getAttribute('aria-disabled') === null, button)
  const fieldEmpty = (field) => async (page) => (await page.inputValue(field)) === ''

  for (const form of forms) {
    const { name, open, field, button } = form
    const restart = form.restart ?? backToName(form.back)
    const landed = form.landed ?? buttonIdle(button)
    const ended = form.ended ?? fieldEmpty(field)
    it(`${name}: the first add's reply keeps the new entry; the new entry's own add ends it`, async () => {
      await withDoor(async (door) => {
        await seedOrganisation(door)
        const { page, dialogs } = await openAnsweringDialogs(door)
        await open(page)
        await page.keyboard.type('周宁')
        const held = await holdCommand(page, 'add_person')
        await page.focus(button)
        await page.keyboard.press('Enter')
        await held.reached
        await restart(page)
        await page.keyboard.type('顾远')
        held.release()
        await landed(page)
        await commandsAnswered(page)
        const stored = async (person) => (await door.invoke('get_persons')).filter((p) => p.name === person)
        assert.equal((await stored('周宁')).length, 1)
        if (form.chosen) assert.equal(await form.chosen(page), String((await stored('周宁'))[0].id))
        assert.equal(await ended(page), false, 'the new entry was closed or emptied')
        assert.equal(await page.inputValue(field), '顾远')
        assert.equal(await focusedMatches(page, field), true)

        await page.focus(button)
        await page.keyboard.press('Enter')
        const deadline = Date.now() + 30_000
        while (!(await ended(page))) {
          if (Date.now() > deadline) assert.fail('the second add did not end its entry')
          await page.waitForTimeout(50)
        }
        assert.equal((await stored('顾远')).length, 1)
        if (form.chosen) assert.equal(await form.chosen(page), String((await stored('顾远'))[0].id))
        assert.deepEqual(dialogs, [])
      })
    })
  }
})
