// Dialogs in a real browser, driven by the keyboard alone: the settings page's
// transfer and recovery dialogs take the focus, keep Tab inside, close on
// Escape and give the focus back to the button that opened them; their dim
// layer and height; the onboarding overlay keeps the search shortcut away.
import assert from 'node:assert/strict'
import { describe, it } from 'node:test'
import { navTo, openAnsweringDialogs, pageSettled, seedOrganisation, useBrowser, withDoor } from './support/harness.js'

useBrowser()


async function addPeople(door, names) {
  for (const name of names) {
    await door.invoke('add_person', { person: { name, role: '工程师', department: '技术部', phone: '', email: '' } })
  }
}

// What has the focus: inside which layer, and which element.
function focusOf(page) {
  return page.evaluate(() => {
    const el = document.activeElement
    return {
      inDialog: Boolean(el?.closest('.modal-overlay')),
      action: el?.dataset.action ?? null,
      field: el?.dataset.field ?? null,
      person: el?.dataset.personId ?? null,
      text: el?.textContent.trim() ?? '',
    }
  })
}

// Presses Tab (or Shift+Tab) `times` times and lists where the focus went.
async function tabRound(page, times, key = 'Tab') {
  const seen = []
  for (let i = 0; i < times; i++) {
    await page.keyboard.press(key)
    seen.push(await focusOf(page))
  }
  return seen
}

// On the settings page, gives the focus to the button of `action` and presses Enter.
async function openFromSettings(page, action) {
  await navTo(page, 'settings')
  await page.focus(`[data-action="${action}"]`)
  await page.keyboard.press('Enter')
  await page.waitForSelector('.modal-overlay')
}

async function waitForText(opened, message) {
  const deadline = Date.now() + 30_000
  while (!opened.dialogs.includes(message)) {
    if (Date.now() > deadline) assert.fail(`no box "${message}"; saw ${JSON.stringify(opened.dialogs)}`)
    await opened.page.waitForTimeout(50)
  }
}

describe('settings dialogs with the keyboard alone', () => {
  it('transfer: Enter opens it with the focus inside, Tab stays in, Escape closes it, the focus comes back', async () => {
    await withDoor(async (door) => {
      await seedOrganisation(door)
      await addPeople(door, ['陈一', '赵六'])
      const opened = await openAnsweringDialogs(door)
      const { page } = opened
      await openFromSettings(page, 'open-transfer')
      const names = await page.$$eval('.candidate .candidate-name', (list) => list.map((n) => n.textContent))
      assert.deepEqual([...names].sort(), ['赵六', '陈一'])
      const first = await focusOf(page)
      assert.equal(first.inDialog, true)
      assert.equal(first.text.startsWith(names[0]), true, `focus on ${JSON.stringify(first)}`)
      // Its ring lies inside the entry, where the scrolling list does not cut it.
      const ring = await page.evaluate(() => {
        const style = getComputedStyle(document.activeElement)
        return { style: style.outlineStyle, width: parseFloat(style.outlineWidth), offset: parseFloat(style.outlineOffset) }
      })
      assert.notEqual(ring.style, 'none')
      assert.ok(ring.offset <= -ring.width, `ring drawn outside the entry: ${JSON.stringify(ring)}`)

      // Round the dialog twice each way: never a control behind it.
      for (const key of ['Tab', 'Shift+Tab']) {
        const seen = await tabRound(page, 12, key)
        assert.deepEqual(seen.filter((f) => !f.inDialog), [], `${key} left the dialog`)
        assert.equal(await page.locator('.modal-overlay').count(), 1)
      }
      assert.equal(await page.locator('[data-action="open-recovery"]').evaluate((b) => b.closest('[inert]') !== null), true)

      await page.keyboard.press('Escape')
      await page.waitForSelector('.modal-overlay', { state: 'detached' })
      assert.deepEqual(await focusOf(page), {
        inDialog: false, action: 'open-transfer', field: null, person: null, text: '交接转移所有权',
      })

      // Again, and this time choose the second person and confirm, all by keys.
      await page.keyboard.press('Enter')
      await page.waitForSelector('.modal-overlay')
      await page.keyboard.press('Tab')
      assert.equal((await focusOf(page)).text.startsWith(names[1]), true)
      await page.keyboard.press('Space')
      let focus = await focusOf(page)
      for (let i = 0; i < 6 && focus.action !== 'confirm-transfer'; i++) {
        await page.keyboard.press('Tab')
        focus = await focusOf(page)
      }
      assert.equal(focus.action, 'confirm-transfer')
      await page.keyboard.press('Enter')
      await waitForText(opened, '组织所有权已转移成功')
      await page.waitForSelector('.modal-overlay', { state: 'detached' })
      assert.equal(await page.textContent('[data-owner-name]'), names[1])
      assert.equal((await focusOf(page)).action, 'open-transfer')
      await page.close()
    })
  })

  it('recovery: typed from the first field to the confirm button, then the focus is back on its opener', async () => {
    await withDoor(async (door) => {
      const org = await seedOrganisation(door)
      const opened = await openAnsweringDialogs(door)
      const { page } = opened
      await openFromSettings(page, 'open-recovery')
      assert.equal((await focusOf(page)).field, 'key')
      await page.keyboard.type(org.recovery_key.toLowerCase())
      await page.keyboard.press('Tab')
      assert.equal((await focusOf(page)).field, 'name')
      await page.keyboard.type('周岩')
      const rest = await tabRound(page, 5)
      assert.deepEqual(
        rest.map((f) => f.field ?? f.action ?? f.text),
        ['title', 'phone', 'email', '取消', 'confirm-recovery']
      )
      await page.keyboard.press('Enter')
      await waitForText(opened, '组织所有权已恢复，您现在是新的 Owner')
      await page.waitForSelector('.modal-overlay', { state: 'detached' })
      assert.equal(await page.textContent('[data-owner-name]'), '周岩')
      assert.equal((await focusOf(page)).action, 'open-recovery')
      await page.close()
    })
  })
})

describe('settings dialog look', () => {
  it('a blurred #0b0f1a75 layer with 20 px padding; the box at most 80% of the window high, scrolling inside', async () => {
    await withDoor(async (door) => {
      await seedOrganisation(door)
      await addPeople(door, Array.from({ length: 30 }, (_, i) => `同事${i + 1}`))
      const { page } = await openAnsweringDialogs(door)
      await navTo(page, 'settings')
      for (const dark of [false, true]) {
        if (dark) await page.click('.btn-icon[title="深色模式"]')
        await page.click('[data-action="open-transfer"]')
        const look = await page.$eval('.modal-overlay', (layer) => {
          const style = getComputedStyle(layer)
          const box = layer.querySelector('.modal')
          return {
            background: style.backgroundColor,
            blur: style.backdropFilter,
            padding: style.padding,
            boxHeight: Math.round(box.getBoundingClientRect().height),
            boxWidth: Math.round(box.getBoundingClientRect().width),
            window: window.innerHeight,
            scrolls: box.querySelector('.modal-body').scrollHeight > box.querySelector('.modal-body').clientHeight,
          }
        })
        assert.deepEqual(
          { background: look.background, blur: look.blur, padding: look.padding, width: look.boxWidth },
          { background: 'rgba(11, 15, 26, 0.46)', blur: 'blur(8px)', padding: '20px', width: 520 },
          dark ? 'dark' : 'light'
        )
        assert.equal(look.boxHeight, Math.round(look.window * 0.8))
        assert.equal(look.scrolls, true)
        await page.keyboard.press('Escape')
      }
      await page.close()
    })
  })
})

describe('onboarding overlay', () => {
  it('choosing 其他（自定义） with the keyboard moves the focus into the 自定义组织类型 field', async () => {
    await withDoor(async (door) => {
      const { page } = await openAnsweringDialogs(door)
      await page.waitForSelector('[data-onboarding-overlay]')
      for (let i = 0; i < 20; i++) {
        if (await page.evaluate(() => document.activeElement?.dataset.category === 'other')) break
        await page.keyboard.press('Shift+Tab')
      }
      assert.equal(await page.evaluate(() => document.activeElement.dataset.category), 'other')
      await page.keyboard.press('Space')
      await page.waitForSelector('#onboarding-custom')
      assert.equal(await page.evaluate(() => document.activeElement.id), 'onboarding-custom')
      await page.keyboard.type('研究机构')
      assert.equal(await page.inputValue('#onboarding-custom'), '研究机构')
      await page.close()
    })
  })

  it('after a click on its dimmed area, Ctrl+K and typing stay out of the hidden header search', async () => {
    await withDoor(async (door) => {
      const { page } = await openAnsweringDialogs(door)
      await page.waitForSelector('[data-onboarding-overlay]')
      await page.mouse.click(20, 400)
      await page.keyboard.press('Control+k')
      await page.keyboard.type('abc')
      assert.equal(await page.inputValue('.search-box input'), '')
      assert.equal(await page.evaluate(() => Boolean(document.activeElement.closest('[data-onboarding-overlay]'))), true)
      // Tab, too, goes round the card only.
      for (let i = 0; i < 20; i++) {
        await page.keyboard.press('Tab')
        const inside = await page.evaluate(() => Boolean(document.activeElement.closest('[data-onboarding-overlay]')))
        assert.equal(inside, true, `Tab ${i + 1} left the overlay`)
      }
      await page.close()
    })
  })
})

describe('editors in edit mode with the keyboard alone', () => {
  for (const { view, add } of [
    {
      view: 'events',
      add: (door) =>
        door.invoke('add_event', {
          event: { title: '年度巡检', event_type: '运营', status: 'pending', event_time: '2024-06-01T09:00' },
          operator: 'System',
        }),
    },
    {
      view: 'assets',
      add: (door) =>
        door.invoke('add_asset', {
          asset: { name: '服务器机柜', asset_type: '设备', status: 'active' },
          operator: 'System',
        }),
    },
  ]) {
    it(`${view}: Tab goes round every control, the timeline's summary included`, async () => {
      await withDoor(async (door) => {
        await seedOrganisation(door)
        await add(door)
        const { page } = await openAnsweringDialogs(door)
        await navTo(page, view)
        await page.focus('.windowed-item [data-action="edit"]')
        await page.keyboard.press('Enter')
        await page.waitForSelector('.modal-overlay summary')
        const seen = await tabRound(page, 80)
        assert.ok(seen.every((f) => f.inDialog), 'Tab left the dialog')
        assert.ok(
          seen.some((f) => f.text === '📋 时间轴'),
          `Tab never reached the timeline: ${[...new Set(seen.map((f) => f.text))].join(' | ')}`
        )
      })
    })
  }
})

describe('editors and the pointer on the backdrop', () => {
  // Six records of `view` (two rows of cards), added through the door.
  const RECORDS = {
    events: (door, i) =>
      door.invoke('add_event', {
        event: { title: `巡检${i}`, event_type: '运营', status: 'pending', event_time: `2024-06-0${i}T09:00` },
        operator: 'System',
      }),
    assets: (door, i) =>
      door.invoke('add_asset', { asset: { name: `机柜${i}`, asset_type: '设备', status: 'active' }, operator: 'System' }),
  }

  async function seedCards(door, view) {
    await seedOrganisation(door)
    for (let i = 1; i <= 6; i++) await RECORDS[view](door, i)
  }

  // The centre of each card in sight, and the dialog box's place once open.
  const cardCentres = (page) =>
    page.$$eval('.windowed-item .record-card', (cards) =>
      cards.map((card) => {
        const r = card.getBoundingClientRect()
        return { x: r.left + r.width / 2, y: r.top + 24 }
      })
    )
  const boxRect = (page) => page.$eval('.modal', (box) => box.getBoundingClientRect().toJSON())
  const inside = (p, r) => p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom

  for (const view of Object.keys(RECORDS)) {
    it(`${view}: a double-click on a card leaves its editor open, whatever lies under the second press`, async () => {
      await withDoor(async (door) => {
        await seedCards(door, view)
        const { page } = await openAnsweringDialogs(door)
        await navTo(page, view)
        await page.waitForSelector('.windowed-item .record-card')
        const centres = await cardCentres(page)
        let onBackdrop = 0
        for (const point of centres) {
          await page.mouse.dblclick(point.x, point.y)
          await page.waitForSelector('.modal-overlay')
          await pageSettled(page)
          assert.equal(await page.locator('.modal-overlay').count(), 1, `the editor closed after a double-click at ${point.x},${point.y}`)
          if (!inside(point, await boxRect(page))) onBackdrop += 1
          // (A second press in the box may have opened a part of it that Escape would close first.)
          await page.click('.modal-close')
          await page.waitForSelector('.modal-overlay', { state: 'detached' })
        }
        assert.ok(onBackdrop > 0, 'no second press landed on the backdrop')
        await page.close()
      })
    })
  }

  it('a press that goes down in the box and comes up on the backdrop, or the reverse, closes nothing; a click there does', async () => {
    await withDoor(async (door) => {
      await seedCards(door, 'events')
      const { page } = await openAnsweringDialogs(door)
      await navTo(page, 'events')
      await page.focus('.windowed-item [data-action="edit"]')
      await page.keyboard.press('Enter')
      await page.waitForSelector('.modal-overlay #event-title')
      const box = await boxRect(page)
      const inBox = { x: box.left + box.width / 2, y: box.top + 20 }
      const onBackdrop = { x: box.left / 2, y: box.top + 20 }
      for (const [from, to] of [
        [inBox, onBackdrop],
        [onBackdrop, inBox],
      ]) {
        await page.mouse.move(from.x, from.y)
        await page.mouse.down()
        await page.mouse.move(to.x, to.y, { steps: 5 })
        await page.mouse.up()
        await pageSettled(page)
        assert.equal(await page.locator('.modal-overlay').count(), 1, `a press from ${from.x} to ${to.x} closed the editor`)
      }
      await page.waitForTimeout(600) // no double-click with the presses before
      await page.mouse.click(onBackdrop.x, onBackdrop.y)
      await page.waitForSelector('.modal-overlay', { state: 'detached' })
      await page.close()
    })
  })
})
