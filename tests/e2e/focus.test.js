// Where the keyboard comes back to, in a real browser driven by the keyboard:
// an editor opened from a record's 编辑 gives the focus back to that record
// (or to its list), never to the row that now shows another record; a button
// that works keeps the focus while busy and after, so Page Down, Tab and
// Escape go on from where the user was; inside an editor a lost focus stays
// in it, and Escape closes only the part that was open; a row that goes hands
// the focus to the row in its place, or to the list's empty state; the people
// view's edit form gives the focus back to the person it edited, or to the
// person in their place; the dashboard's event rows are reached by Tab and
// opened by Enter and Space, and get the focus back from the editor.
import assert from 'node:assert/strict'
import { describe, it } from 'node:test'
import {
  boxShown,
  dateAfter,
  holdCommand,
  navTo,
  onOneLocalDay,
  openAnsweringDialogs,
  openPersonQuickAdd,
  pageSettled,
  seedOrganisation,
  useBrowser,
  withDoor,
} from './support/harness.js'

useBrowser()

// What has the focus: the list, the record whose card holds it and the control.
function focusOf(page, list) {
  return page.evaluate((listSelector) => {
    const el = document.activeElement
    return {
      body: el === document.body || el === null,
      list: el.matches(`${listSelector} .windowed-list`),
      record: el.closest('[data-event-id], [data-asset-id]')?.dataset.eventId ?? el.closest('[data-asset-id]')?.dataset.assetId ?? null,
      action: el.dataset.action ?? null,
      busy: el.getAttribute('aria-disabled') === 'true',
      text: el.textContent.trim(),
      inDialog: Boolean(el.closest('.modal-overlay')),
      inQuickAdd: Boolean(el.closest('.quick-add')),
    }
  }, list)
}

async function addEvents(door, count, title = (i) => `巡检记录 ${String(i).padStart(3, '0')}`) {
  const ids = []
  for (let i = 0; i < count; i++) {
    ids.push(
      await door.invoke('add_event', {
        event: {
          title: title(i),
          event_type: '运营',
          status: 'pending',
          event_time: `2025-01-${String(1 + Math.floor(i / 60)).padStart(2, '0')}T10:${String(i % 60).padStart(2, '0')}`,
        },
        operator: 'System',
      })
    )
  }
  return ids
}

// The id of the record whose card stands at `index` of the list.
function recordAt(page, list, index) {
  return page.$eval(
    `${list} .windowed-item[data-index="${index}"]`,
    (slot) => slot.querySelector('[data-event-id], [data-asset-id]').dataset[slot.querySelector('[data-event-id]') ? 'eventId' : 'assetId']
  )
}

// Gives the focus to the 编辑 (or `action`) of `id` and presses Enter.
async function pressOnRecord(page, list, id, action = 'edit') {
  await page.focus(`${list} [data-event-id="${id}"] [data-action="${action}"], ${list} [data-asset-id="${id}"] [data-action="${action}"]`)
  await page.keyboard.press('Enter')
}

async function saveWithKeyboard(page) {
  await page.focus('.modal-overlay [data-action="save"]')
  await page.keyboard.press('Enter')
  await page.waitForSelector('.modal-overlay', { state: 'detached' })
}

describe('an editor opened from a record gives the focus back to that record', () => {
  // The events come newest first; B (the second) gets the oldest time and moves to the end.
  for (const { count, back } of [
    { count: 6, back: 'record' },
    { count: 90, back: 'list' },
  ]) {
    it(`events (${count}): a new time moves B; the focus goes to ${back === 'record' ? "B's 编辑" : 'the list'}, and Enter never opens another record`, async () => {
      await withDoor(async (door) => {
        await seedOrganisation(door)
        await addEvents(door, count)
        const { page, dialogs } = await openAnsweringDialogs(door)
        await navTo(page, 'events')
        await page.waitForSelector('.event-list [data-event-id]')
        const b = await recordAt(page, '.event-list', 1)
        await pressOnRecord(page, '.event-list', b)
        await page.waitForSelector('.modal-overlay #event-time')
        const title = await page.inputValue('#event-title')
        await page.fill('#event-time', '2020-01-01T08:00')
        await saveWithKeyboard(page)
        assert.notEqual(await recordAt(page, '.event-list', 1), b, 'the list did not reorder')

        const focus = await focusOf(page, '.event-list')
        if (back === 'record') assert.deepEqual([focus.record, focus.action], [b, 'edit'])
        else assert.equal(focus.list, true, `the focus is on ${JSON.stringify(focus)}`)

        // Enter opens B again or nothing; Tab then Enter on 撤销 asks about B or about nothing.
        await page.keyboard.press('Enter')
        await pageSettled(page)
        if (back === 'record') {
          assert.equal(await page.inputValue('.modal-overlay #event-title'), title)
          await page.keyboard.press('Escape')
          await page.waitForSelector('.modal-overlay', { state: 'detached' })
          assert.deepEqual(await focusOf(page, '.event-list').then((f) => [f.record, f.action]), [b, 'edit'])
          await page.keyboard.press('Tab')
          assert.deepEqual(await focusOf(page, '.event-list').then((f) => [f.record, f.action]), [b, 'revoke'])
        } else {
          assert.equal(await page.locator('.modal-overlay').count(), 0)
        }
        assert.deepEqual(dialogs, [])
      })
    })
  }

  it('assets: a new type while a type chip is active takes B out of the list; the focus goes to the list', async () => {
    await withDoor(async (door) => {
      await seedOrganisation(door)
      for (const name of ['合同甲', '合同乙', '合同丙']) {
        await door.invoke('add_asset', { asset: { name, asset_type: '合同', status: 'active' }, operator: 'System' })
      }
      const { page } = await openAnsweringDialogs(door)
      await navTo(page, 'assets')
      await page.click('.type-filter-bar [data-type="合同"]')
      await page.waitForSelector('.asset-list [data-asset-id]')
      const b = await recordAt(page, '.asset-list', 1)
      await pressOnRecord(page, '.asset-list', b)
      await page.waitForSelector('.modal-overlay #asset-name')
      await page.click('.modal-overlay .tag-chip:text-is("许可证")')
      await saveWithKeyboard(page)
      await page.waitForSelector(`.asset-list [data-asset-id="${b}"]`, { state: 'detached' })
      const focus = await focusOf(page, '.asset-list')
      assert.equal(focus.list, true, `the focus is on ${JSON.stringify(focus)}`)
      await page.keyboard.press('Enter')
      await pageSettled(page)
      assert.equal(await page.locator('.modal-overlay').count(), 0)
    })
  })
})

describe('a button that works keeps the focus', () => {
  it('撤销 by Enter: busy with the focus while the revoke runs; then the list holds it, Tab goes to the record now in its place, Page Down scrolls', async () => {
    await withDoor(async (door) => {
      await seedOrganisation(door)
      await addEvents(door, 60)
      const { page, dialogs } = await openAnsweringDialogs(door)
      await navTo(page, 'events')
      await page.waitForSelector('.event-list [data-event-id]')
      const gone = await recordAt(page, '.event-list', 1)
      const successor = await recordAt(page, '.event-list', 2)
      const held = await holdCommand(page, 'revoke_event')
      await pressOnRecord(page, '.event-list', gone, 'revoke')
      await held.reached
      const during = await focusOf(page, '.event-list')
      assert.deepEqual([during.record, during.action, during.busy], [gone, 'revoke', true])
      held.release()
      await page.waitForSelector(`.event-list [data-event-id="${gone}"]`, { state: 'detached' })
      assert.deepEqual(dialogs, ['请输入撤销原因（可选）：'])
      assert.equal((await focusOf(page, '.event-list')).list, true)

      await page.keyboard.press('Tab')
      assert.deepEqual(await focusOf(page, '.event-list').then((f) => [f.record, f.action]), [successor, 'edit'])

      // Again, then Page Down from where the focus was left.
      const next = await recordAt(page, '.event-list', 1)
      await pressOnRecord(page, '.event-list', next, 'revoke')
      await page.waitForSelector(`.event-list [data-event-id="${next}"]`, { state: 'detached' })
      assert.equal((await focusOf(page, '.event-list')).list, true)
      const top = await page.$eval('.content-area', (area) => area.scrollTop)
      for (let i = 0; i < 3; i++) await page.keyboard.press('PageDown')
      await page.waitForFunction((min) => document.querySelector('.content-area').scrollTop > min, top + 300)
      assert.ok((await page.$eval('.content-area', (area) => area.scrollTop)) > top + 300, 'Page Down did not scroll')
    })
  })

  // Each button pressed by Enter with its command held: it keeps the focus,
  // busy, while the command runs, and after it.
  // `view`: where the button is; `field`: a name typed there first.
  const buttons = [
    {
      name: '添加人员 in the people view',
      command: 'add_person',
      view: 'organization',
      field: '.add-form input[placeholder^="姓名"]',
      button: '[data-action="add-person"]',
    },
    {
      name: '+ 添加 in settings',
      command: 'add_person',
      view: 'settings',
      field: '[data-section="people"] input[placeholder="姓名"]',
      button: '[data-action="quick-add"]',
    },
    { name: '开始检查 in the self-check', command: 'get_all_relationships', view: 'settings', button: '[data-section="self-check"] .check-head button' },
    {
      name: "the event editor's save",
      command: 'update_event',
      open: async (page) => {
        await navTo(page, 'events')
        await page.waitForSelector('.event-list [data-event-id]')
        await page.focus('.event-list [data-action="edit"]')
        await page.keyboard.press('Enter')
        await page.waitForSelector('.modal-overlay #event-title')
        await page.fill('#event-title', '改过的标题')
      },
      button: '.modal-overlay [data-action="save"]',
      after: 'closed',
    },
  ]
  for (const { name, command, view, field, open, button, after } of buttons) {
    it(name, async () => {
      await withDoor(async (door) => {
        await seedOrganisation(door)
        await addEvents(door, 2)
        const { page } = await openAnsweringDialogs(door)
        if (open) await open(page)
        else await navTo(page, view)
        if (field) await page.fill(field, '周宁')
        const held = await holdCommand(page, command)
        await page.focus(button)
        await page.keyboard.press('Enter')
        await held.reached
        assert.equal(await page.$eval(button, (b) => b === document.activeElement && b.getAttribute('aria-disabled')), 'true')
        // A press while busy does nothing.
        await page.keyboard.press('Enter')
        held.release()
        if (after === 'closed') {
          await page.waitForSelector('.modal-overlay', { state: 'detached' })
          assert.equal((await focusOf(page, '.event-list')).action, 'edit')
        } else {
          await page.waitForFunction((selector) => document.querySelector(selector).getAttribute('aria-disabled') === null, button)
          assert.equal(await page.$eval(button, (b) => b === document.activeElement), true)
        }
      })
    })
  }
})

describe('inside the event editor the focus stays, and Escape closes only the open part', () => {
  async function openQuickAdd(door) {
    await seedOrganisation(door)
    const opened = await openAnsweringDialogs(door)
    const { page } = opened
    await openPersonQuickAdd(page)
    await page.keyboard.type('周宁')
    await page.focus('.quick-add .btn-primary')
    return opened
  }

  it('a slow add: Escape during it closes only the quick-add, and the stored person is chosen', async () => {
    await withDoor(async (door) => {
      const { page } = await openQuickAdd(door)
      const held = await holdCommand(page, 'add_person')
      await page.keyboard.press('Enter')
      await held.reached
      const during = await focusOf(page, '.event-list')
      assert.deepEqual([during.inQuickAdd, during.busy], [true, true])
      await page.keyboard.press('Escape')
      await page.waitForSelector('.quick-add', { state: 'detached' })
      assert.equal((await focusOf(page, '.event-list')).inDialog, true)
      held.release()
      await page.waitForFunction(() => document.querySelector('#event-person').dataset.value !== '')
      const persons = await door.invoke('get_persons')
      const stored = persons.find((p) => p.name === '周宁')
      assert.equal(await page.$eval('#event-person', (b) => b.dataset.value), String(stored.id))
      assert.equal(await page.inputValue('#event-title'), '新人入职')
      assert.equal((await focusOf(page, '.event-list')).inDialog, true)
    })
  })

  it('添加失败: the focus stays on 添加并选中, Escape closes only the quick-add', async () => {
    await withDoor(async (door) => {
      const opened = await openQuickAdd(door)
      const { page } = opened
      await page.route('**/ipc/add_person', (route) => route.fulfill({ status: 400, body: '"Failed to add person: disk"' }))
      await page.keyboard.press('Enter')
      await boxShown(opened, '添加失败')
      await pageSettled(page)
      const after = await focusOf(page, '.event-list')
      assert.deepEqual([after.inQuickAdd, after.text], [true, '添加并选中'])
      await page.keyboard.press('Escape')
      await page.waitForSelector('.quick-add', { state: 'detached' })
      assert.equal(await page.locator('.modal-overlay').count(), 1)
      assert.equal(await page.inputValue('#event-title'), '新人入职')
    })
  })

  // The save of each editor failing: the focus stays on it, Escape closes no
  // more than the editor and Tab goes on from the save button.
  const editors = [
    {
      name: 'the event editor',
      list: '.event-list',
      view: 'events',
      command: 'update_event',
      add: (door) => addEvents(door, 1),
    },
    {
      name: 'the asset editor',
      list: '.asset-list',
      view: 'assets',
      command: 'update_asset',
      add: (door) => door.invoke('add_asset', { asset: { name: '合同甲', asset_type: '合同', status: 'active' }, operator: 'System' }),
    },
  ]
  for (const { name, list, view, command, add } of editors) {
    it(`保存失败 in ${name}: the focus stays on the save button, Shift+Tab goes to 取消`, async () => {
      await withDoor(async (door) => {
        await seedOrganisation(door)
        await add(door)
        const opened = await openAnsweringDialogs(door)
        const { page } = opened
        await navTo(page, view)
        await page.waitForSelector(`${list} .windowed-item`)
        await pressOnRecord(page, list, await recordAt(page, list, 0))
        await page.waitForSelector('.modal-overlay [data-action="save"]')
        await page.route(`**/ipc/${command}`, (route) => route.fulfill({ status: 400, body: '"Failed: disk"' }))
        await page.focus('.modal-overlay [data-action="save"]')
        await page.keyboard.press('Enter')
        await boxShown(opened, '失败')
        await pageSettled(page)
        assert.equal((await focusOf(page, list)).action, 'save')
        await page.keyboard.press('Shift+Tab')
        assert.equal((await focusOf(page, list)).text, '取消')
      })
    })
  }
})

describe("the people view's edit form", () => {
  for (const action of ['save', 'cancel']) {
    it(`takes the focus when 编辑 opens it, and gives it back to that person's 编辑 on ${action}`, async () => {
      await withDoor(async (door) => {
        await seedOrganisation(door)
        for (const name of ['周宁', '顾远']) {
          await door.invoke('add_person', { person: { name, role: '', department: '', phone: '', email: '' } })
        }
        const { page } = await openAnsweringDialogs(door)
        await navTo(page, 'organization')
        await page.waitForSelector('.people-list .person-card')
        const id = await page.$eval('.people-list .windowed-item[data-index="0"] .person-card', (card) => card.dataset.personId)
        await page.focus(`.person-card[data-person-id="${id}"] .person-edit`)
        await page.keyboard.press('Enter')
        await page.waitForSelector('.person-edit-card')
        assert.equal(await page.evaluate(() => document.activeElement.placeholder), '姓名 *')
        await page.focus(`.person-edit-card [data-action="${action}"]`)
        await page.keyboard.press('Enter')
        await page.waitForSelector('.person-edit-card', { state: 'detached' })
        const focused = await page.evaluate(() => ({
          person: document.activeElement.closest('[data-person-id]')?.dataset.personId ?? null,
          edit: document.activeElement.classList.contains('person-edit'),
        }))
        assert.deepEqual(focused, { person: id, edit: true })
      })
    })
  }
})

describe('a row that goes hands the focus on', () => {
  async function addAssets(door, count, name) {
    for (let i = 0; i < count; i++) {
      await door.invoke('add_asset', { asset: { name: name(i), asset_type: '合同', status: 'active' }, operator: 'System' })
    }
  }
  // Each list, its removing action, and records of which one is the only hit of 审计.
  const kinds = [
    {
      view: 'events',
      list: '.event-list',
      action: 'revoke',
      prompt: '请输入撤销原因（可选）：',
      seed: (door, count) => addEvents(door, count, (i) => (i === 0 ? '年度审计' : `巡检记录 ${i}`)),
    },
    {
      view: 'assets',
      list: '.asset-list',
      action: 'archive',
      prompt: '请输入归档原因（可选）：',
      seed: (door, count) => addAssets(door, count, (i) => (i === 0 ? '审计合同' : `租赁合同 ${i}`)),
    },
  ]

  for (const { view, list, action, prompt, seed } of kinds) {
    it(`${view}: the only hit of a search goes; its empty state holds the focus, Shift+Tab goes back to the type buttons`, async () => {
      await withDoor(async (door) => {
        await seedOrganisation(door)
        await seed(door, 4)
        const { page, dialogs } = await openAnsweringDialogs(door)
        await navTo(page, view)
        await page.waitForSelector(`${list} .windowed-item`)
        await page.focus('input[placeholder^="搜索"]')
        await page.keyboard.type('审计')
        await page.waitForFunction((selector) => document.querySelectorAll(`${selector} .windowed-item`).length === 1, list)
        const only = await recordAt(page, list, 0)
        await pressOnRecord(page, list, only, action)
        await page.waitForSelector(`${list} [data-role="empty"]`)
        assert.deepEqual(dialogs, [prompt])
        const held = await page.evaluate((selector) => {
          const el = document.activeElement
          return { empty: el.matches(`${selector} [data-role="empty"]`), ring: el.matches(':focus-visible') }
        }, list)
        assert.deepEqual(held, { empty: true, ring: true })
        await page.keyboard.press('Shift+Tab')
        assert.equal(await page.evaluate(() => document.activeElement.matches('.type-filter-bar .tag-chip:last-child')), true)
      })
    })

    it(`${view}: the last row goes; Tab goes to the row now last, and Shift+Tab after the next last goes to the one before it`, async () => {
      await withDoor(async (door) => {
        await seedOrganisation(door)
        await seed(door, 5)
        const { page } = await openAnsweringDialogs(door)
        await navTo(page, view)
        await page.waitForFunction((selector) => document.querySelectorAll(`${selector} .windowed-item`).length === 5, list)
        const ids = []
        for (let i = 0; i < 5; i++) ids.push(await recordAt(page, list, i))

        await pressOnRecord(page, list, ids[4], action)
        await page.waitForSelector(`${list} [data-key="${ids[4]}"]`, { state: 'detached' })
        assert.equal((await focusOf(page, list)).list, true)
        await page.keyboard.press('Tab')
        assert.deepEqual(await focusOf(page, list).then((f) => [f.record, f.action]), [ids[3], 'edit'])

        await page.keyboard.press('Tab')
        assert.deepEqual(await focusOf(page, list).then((f) => [f.record, f.action]), [ids[3], action])
        await page.keyboard.press('Enter')
        await page.waitForSelector(`${list} [data-key="${ids[3]}"]`, { state: 'detached' })
        await page.keyboard.press('Shift+Tab')
        assert.deepEqual(await focusOf(page, list).then((f) => [f.record, f.action]), [ids[2], action])
      })
    })
  }
})

describe('a person who leaves the department filter on 保存', () => {
  // The department filter shows `members` of 技术部; `edit` leaves it for 市场部.
  const cases = [
    { name: 'from the middle: the next person’s 编辑 takes the focus', members: 3, edit: 1, focus: 1 },
    { name: 'the last: the person now last takes it', members: 3, edit: 2, focus: 1 },
    { name: 'the only one: the empty list takes it', members: 1, edit: 0, focus: 'empty' },
  ]
  for (const { name, members, edit, focus } of cases) {
    it(name, async () => {
      await withDoor(async (door) => {
        await seedOrganisation(door)
        const add = (person, department) =>
          door.invoke('add_person', { person: { name: person, role: '', department, phone: '', email: '' } })
        await add('罗宾', '市场部')
        for (const person of ['周宁', '顾远', '林夕'].slice(0, members)) await add(person, '技术部')
        const { page } = await openAnsweringDialogs(door)
        await navTo(page, 'organization')
        await page.waitForSelector('#department-filter')
        await page.selectOption('#department-filter', '技术部')
        await page.waitForFunction((n) => document.querySelectorAll('.people-list .person-card').length === n, members)
        const ids = await page.$$eval('.people-list .windowed-item', (slots) =>
          slots.sort((a, b) => a.dataset.index - b.dataset.index).map((slot) => slot.dataset.key)
        )

        await page.focus(`.person-card[data-person-id="${ids[edit]}"] .person-edit`)
        await page.keyboard.press('Enter')
        await page.waitForSelector('.person-edit-card')
        await page.focus('.person-edit-card input[placeholder="部门"]')
        await page.keyboard.press('Control+A')
        await page.keyboard.type('市场部')
        await page.focus('.person-edit-card [data-action="save"]')
        await page.keyboard.press('Enter')
        await page.waitForSelector('.person-edit-card', { state: 'detached' })
        await pageSettled(page)

        const focused = await page.evaluate(() => {
          const el = document.activeElement
          return {
            person: el.closest('[data-person-id]')?.dataset.personId ?? null,
            edit: el.classList.contains('person-edit'),
            empty: el.matches('.people-empty'),
            ring: el.matches(':focus-visible'),
          }
        })
        const stayed = ids.filter((_, i) => i !== edit)
        const wanted =
          focus === 'empty'
            ? { person: null, edit: false, empty: true }
            : { person: stayed[focus], edit: true, empty: false }
        assert.deepEqual(focused, { ...wanted, ring: true })
      })
    })
  }
})

describe("the dashboard's event rows", () => {
  // The focused row: its panel and event, and whether it shows a focus ring.
  const focusedRow = (page) =>
    page.evaluate(() => {
      const el = document.activeElement
      const panel = el.closest('[data-role]')?.dataset.role ?? null
      return {
        panel,
        id: el.dataset.eventId ?? null,
        region: el.getAttribute('role') === 'region' ? el.getAttribute('aria-label') : null,
        ring: el.matches(':focus-visible') && getComputedStyle(el).outlineStyle === 'solid',
      }
    })

  it('Tab reaches every row of 企业今日动态 and of 事件时间轴; Enter and Space open the event, and the focus comes back to its row', async () => {
    await onOneLocalDay((today) => withDoor(async (door) => {
      const org = await seedOrganisation(door)
      const ids = []
      for (let i = 0; i < 12; i++) {
        ids.push(
          await door.invoke('add_event', {
            event: {
              title: `今日巡检 ${String(i).padStart(2, '0')}`,
              event_type: '运营',
              status: 'pending',
              company_id: org.company_id,
              event_time: `${today}T08:${String(i).padStart(2, '0')}`,
            },
            operator: 'System',
          })
        )
      }
      const { page } = await openAnsweringDialogs(door)
      await page.waitForSelector('[data-role="today-events"] [data-event-id]')
      await page.waitForSelector('[data-role="latest"] [data-event-id]')
      await page.focus('[data-role="record-event"]')

      const reached = { boxes: [], 'today-events': [], latest: [] }
      const opened = {}
      for (let i = 0; i < 40; i++) {
        await page.keyboard.press('Tab')
        const row = await focusedRow(page)
        if (row.region) {
          // The scrolling box of today's events, before its rows.
          assert.equal(reached['today-events'].length, 0)
          reached.boxes.push(row.region)
          continue
        }
        if (!row.id) break
        assert.equal(row.ring, true, `no focus ring on ${JSON.stringify(row)}`)
        reached[row.panel].push(row.id)
        // Open the fifth row of each panel (Enter, then Space) and close the editor again.
        const open = { 'today-events': ['Enter', 'Escape'], latest: ['Space', 'save'] }[row.panel]
        if (reached[row.panel].length !== 5) continue
        await page.keyboard.press(open[0])
        await page.waitForSelector('.modal-overlay #event-title')
        opened[row.panel] = await page.inputValue('#event-title')
        if (open[1] === 'save') await saveWithKeyboard(page)
        else {
          await page.keyboard.press('Escape')
          await page.waitForSelector('.modal-overlay', { state: 'detached' })
        }
        assert.deepEqual(await focusedRow(page), row, `the focus did not come back to the ${row.panel} row`)
      }
      const newestFirst = [...ids].reverse().map(String)
      assert.deepEqual(reached, { boxes: ['企业今日动态'], 'today-events': newestFirst, latest: newestFirst.slice(0, 10) })
      assert.deepEqual(opened, { 'today-events': '今日巡检 07', latest: '今日巡检 07' })
    }))
  })

  // The event opened from a row leaves that row's panel in the editor.
  const leaving = [
    {
      name: '企业今日动态: its only event moves to yesterday; the panel’s empty state takes the focus, Tab goes on to 事件时间轴',
      panel: 'today-events',
      olderEvents: 0,
      newTime: (today) => `${dateAfter(today, -1)}T08:00`,
      held: '[data-role="today-events"] .dash-empty',
      tab: (id) => ({ panel: 'latest', id }),
    },
    {
      name: '事件时间轴: the event moves out of the ten latest; the list takes the focus, Tab goes to the newest row',
      panel: 'latest',
      olderEvents: 10,
      newTime: () => '2020-01-01T08:00',
      held: '[data-role="latest"] .windowed-list',
      tab: (id, newest) => ({ panel: 'latest', id: newest }),
    },
  ]
  for (const { name, panel, olderEvents, newTime, held, tab } of leaving) {
    it(name, async () => {
      await onOneLocalDay((today) => withDoor(async (door) => {
        await seedOrganisation(door)
        const add = (title, time) =>
          door.invoke('add_event', { event: { title, event_type: '运营', status: 'pending', event_time: time }, operator: 'System' })
        const older = []
        for (let i = 0; i < olderEvents; i++) {
          older.push(await add(`旧事件 ${i}`, `2024-01-${String(i + 1).padStart(2, '0')}T09:00`))
        }
        const id = String(await add('今日评审', `${today}T08:00`))
        const { page } = await openAnsweringDialogs(door)
        await page.focus(`[data-role="${panel}"] [data-event-id="${id}"]`)
        await page.keyboard.press('Enter')
        await page.waitForSelector('.modal-overlay #event-time')
        await page.fill('#event-time', newTime(today))
        await saveWithKeyboard(page)
        await page.waitForSelector(`[data-role="${panel}"] [data-event-id="${id}"]`, { state: 'detached' })
        assert.equal(await page.evaluate((selector) => document.activeElement.matches(selector), held), true)
        await page.keyboard.press('Tab')
        const row = await focusedRow(page)
        assert.deepEqual({ panel: row.panel, id: row.id }, tab(id, String(older.at(-1))))
      }))
    })
  }
})
