// A key or a reply acts only where it began, in a real browser driven by the
// keyboard: the Enter or Escape that closes an editor opened from the header
// search's dropdown does nothing in the search box it gives the focus back
// to; the reply of a slow add of a person empties or closes only the form it
// was sent from, never one the user has started again since; the Enter that
// ends an input method's composition only commits the text, in every field
// that acts on Enter; a held Tab visits every row of a windowed list.
import assert from 'node:assert/strict'
import { describe, it } from 'node:test'
import {
  commandsAnswered,
  holdCommand,
  navTo,
  onOneLocalDay,
  openAnsweringDialogs,
  openPersonQuickAdd,
  pageSettled,
  seedOrganisation,
  until,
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
        await until(() => ended(page), 'the second add to end its entry')
        assert.equal((await stored('顾远')).length, 1)
        if (form.chosen) assert.equal(await form.chosen(page), String((await stored('顾远'))[0].id))
        assert.deepEqual(dialogs, [])
      })
    })
  }
})

describe('the Enter that ends an input method composition', () => {
  // Composes `text` in the focused field through the browser's input method
  // (`pinyin` marked first) and ends the composition with Enter as WebKit
  // does: the text is committed, then Enter goes down with key code 229.
  async function composeEndedByEnter(page, pinyin, text) {
    const cdp = await page.context().newCDPSession(page)
    try {
      await cdp.send('Input.imeSetComposition', { text: pinyin, selectionStart: pinyin.length, selectionEnd: pinyin.length })
      await cdp.send('Input.insertText', { text })
      const enter = { key: 'Enter', code: 'Enter' }
      await cdp.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', ...enter, windowsVirtualKeyCode: 229 })
      await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', ...enter, windowsVirtualKeyCode: 13 })
    } finally {
      await cdp.detach()
    }
  }

  // A composition in the focused field that ends, and an Enter with its own
  // key code (13) sent in the same turn of the page's event loop.
  const endedByEnterInOneTurn = (page) =>
    page.evaluate(() => {
      const field = document.activeElement
      field.dispatchEvent(new CompositionEvent('compositionstart', { bubbles: true }))
      field.dispatchEvent(new CompositionEvent('compositionend', { bubbles: true, data: '' }))
      for (const type of ['keydown', 'keyup']) {
        field.dispatchEvent(new KeyboardEvent(type, { key: 'Enter', code: 'Enter', keyCode: 13, bubbles: true, cancelable: true }))
      }
    })

  const newEventWithOther = async (page) => {
    await navTo(page, 'events')
    await page.click('.event-list [data-role="add"]')
    await page.waitForSelector('.modal-overlay #event-title')
    await page.click('.modal .tag-chip:text-is("其他")')
  }
  const newAssetWithOther = async (page) => {
    await navTo(page, 'assets')
    await page.click('[data-role="add"]')
    await page.waitForSelector('.modal-overlay #asset-name')
    await page.click('.modal .tag-chip:text-is("其他")')
  }
  const customLabel = {
    field: '.modal .custom-input',
    acted: async (page) => (await page.locator('.modal .custom-input').count()) === 0,
    outcome: async (page, text) => {
      await page.waitForSelector('.modal .custom-input', { state: 'detached' })
      assert.equal(await page.textContent('.modal .tag-chip.active'), text)
    },
  }
  // `seed`: what the door holds besides the organisation; `open`: shows the
  // field with the focus in it; `acted`: whether the field has acted on an
  // Enter (read once the page has handled it); `outcome`: waits for what a
  // plain Enter does and checks it.
  const fields = [
    {
      name: 'the header search box',
      open: (page) => page.keyboard.press('Control+k'),
      field: '.search-box input',
      acted: async (page) => (await page.locator('.search-title').count()) > 0,
      outcome: async (page, text) => {
        await page.waitForSelector('.search-title')
        assert.equal(await page.textContent('.search-title'), `搜索"${text}"`)
      },
    },
    {
      name: 'the people view’s 姓名',
      open: async (page) => {
        await navTo(page, 'organization')
        await page.focus('.add-form input[placeholder="姓名 *"]')
      },
      field: '.add-form input[placeholder="姓名 *"]',
      acted: async (page) =>
        (await page.getAttribute('[data-action="add-person"]', 'aria-disabled')) === 'true' ||
        (await page.inputValue('.add-form input[placeholder="姓名 *"]')) === '',
      outcome: async (page, text, door) => {
        await page.waitForFunction(() => document.querySelector('.add-form input[placeholder="姓名 *"]').value === '')
        assert.equal((await door.invoke('get_persons')).filter((p) => p.name === text).length, 1)
      },
    },
    {
      name: "the event editor's 搜索负责人",
      open: async (page) => {
        await navTo(page, 'events')
        await page.click('.event-list [data-role="add"]')
        await page.waitForSelector('.modal-overlay #event-title')
        await page.focus('#event-person')
        await page.keyboard.press('Enter')
        await page.waitForSelector('.chooser-search')
      },
      seed: (door) => door.invoke('add_person', { person: { name: '周宁', department: '', role: '', phone: '', email: '' } }),
      field: '.chooser-search',
      acted: async (page) => (await page.locator('.chooser-panel').count()) === 0,
      outcome: async (page, text, door) => {
        await page.waitForSelector('.chooser-panel', { state: 'detached' })
        const id = (await door.invoke('get_persons')).find((p) => p.name === text).id
        assert.equal(await page.getAttribute('#event-person', 'data-value'), String(id))
      },
    },
    { name: "the event editor's 自定义标签", open: newEventWithOther, ...customLabel },
    { name: "the asset editor's 自定义标签", open: newAssetWithOther, ...customLabel },
  ]
  for (const { name, seed, open, field, acted, outcome } of fields) {
    it(`${name}: the Enter that commits the text does nothing else; a plain Enter acts`, async () => {
      await withDoor(async (door) => {
        await seedOrganisation(door)
        await seed?.(door)
        const { page, dialogs } = await openAnsweringDialogs(door)
        await open(page)
        assert.equal(await page.evaluate((s) => document.activeElement.matches(s), field), true)

        await composeEndedByEnter(page, 'zhou', '周')
        await pageSettled(page)
        assert.equal(await acted(page), false, 'it acted on the Enter that ended the composition (key code 229)')
        assert.equal(await page.inputValue(field), '周')

        await composeEndedByEnter(page, 'ning', '宁')
        await endedByEnterInOneTurn(page)
        await pageSettled(page)
        assert.equal(await acted(page), false, 'it acted on an Enter in the turn the composition ended')
        assert.equal(await page.inputValue(field), '周宁')

        await page.keyboard.press('Enter')
        await outcome(page, '周宁', door)
        assert.deepEqual(dialogs, [])
      })
    })
  }
})

describe('a held Tab through 企业今日动态', () => {
  // Holds Tab down for `presses` presses: the key goes down, repeats as a held
  // key does, and comes up; the browser gets the keys at once, as a page busy
  // for a while gets those that waited for it.
  async function holdTab(page, presses) {
    const cdp = await page.context().newCDPSession(page)
    try {
      const tab = { type: 'keyDown', key: 'Tab', code: 'Tab', windowsVirtualKeyCode: 9 }
      const downs = Array.from({ length: presses }, (_, i) => cdp.send('Input.dispatchKeyEvent', { ...tab, autoRepeat: i > 0 }))
      await Promise.all(downs)
      await cdp.send('Input.dispatchKeyEvent', { ...tab, type: 'keyUp' })
    } finally {
      await cdp.detach()
    }
  }

  // Tab pressed as fast as the browser takes it (several times a frame, as a
  // held key on a busy page) from the panel's scrolling box, right after the
  // dashboard has opened: every row gets the focus, in the order shown.
  it('visits every one of 40 rows in order, each time the dashboard opens', async () => {
    await onOneLocalDay((today) =>
      withDoor(async (door) => {
        const org = await seedOrganisation(door)
        const ids = []
        for (let i = 0; i < 40; i++) {
          const event = {
            title: `今日巡检 ${String(i).padStart(2, '0')}`,
            event_type: '运营',
            status: 'pending',
            company_id: org.company_id,
            event_time: `${today}T08:${String(i).padStart(2, '0')}`,
          }
          ids.push(await door.invoke('add_event', { event, operator: 'System' }))
        }
        const newestFirst = ids.reverse().map(String)
        for (let run = 0; run < 8; run++) {
          const { page } = await openAnsweringDialogs(door)
          await page.waitForSelector('[data-role="today-events"] [data-event-id]')
          await page.focus('[data-role="today-events"] .scroll-box')
          await page.evaluate(() => {
            window.reachedRows = []
            document.addEventListener('focusin', (e) => window.reachedRows.push(e.target.dataset.eventId ?? null))
          })
          await holdTab(page, 41)
          const reached = await page.evaluate(() => window.reachedRows)
          assert.deepEqual(reached.slice(0, 40), newestFirst, `run ${run}: the focus left the panel early`)
          await page.close()
        }
      })
    )
  })
})
