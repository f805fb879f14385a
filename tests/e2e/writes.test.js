// What the user did stands, in a real browser against the loopback door: a
// revoke or archive on its way belongs to its record (no save writes the old
// state back, no view sends it twice), and a write the native core has done
// is reported as done even when the reload after it fails, its list then
// reading as not loaded.
import assert from 'node:assert/strict'
import { describe, it } from 'node:test'
import {
  boxShown,
  commandsAnswered,
  deferred,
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

// Holds the calls of `command` while the returned switch is on: `hold()` turns
// it on (the calls from then on wait), `release()` lets them go and turns it off.
async function holdable(page, command) {
  let gate = null
  await page.route(`**/ipc/${command}`, async (route) => {
    const waiting = gate
    if (waiting) await waiting.promise
    await route.continue()
  })
  return {
    hold: () => (gate = deferred()),
    release: () => {
      gate?.release()
      gate = null
    },
  }
}

// Fails the calls of `command` as the door fails a command, while `armed`.
async function failable(page, command) {
  const state = { armed: false }
  await page.route(`**/ipc/${command}`, (route) =>
    state.armed
      ? route.fulfill({ status: 400, contentType: 'application/json', body: JSON.stringify(`Failed: ${command}: database is locked`) })
      : route.continue()
  )
  return state
}

// Counts the requests of `command` the page sends from now on.
function countRequests(page, command) {
  const seen = { count: 0 }
  page.on('request', (request) => {
    if (request.url().endsWith(`/ipc/${command}`)) seen.count += 1
  })
  return seen
}

// The two kinds of record a list removes, with what tells them apart.
const KINDS = [
  {
    kind: 'event',
    view: 'events',
    action: 'revoke',
    command: 'revoke_event',
    reload: 'get_events',
    removal: 'REVOKE',
    pendingText: '该事件正在撤销，修改未保存',
    doneText: '该事件已撤销，修改未保存',
    failedText: '撤销失败',
    editedField: '#event-description',
    add: (door, org, title) =>
      door.invoke('add_event', {
        event: { title, event_type: '合同', description: '', status: 'pending', event_time: '2025-03-02T10:00', company_id: org.company_id },
        operator: 'System',
      }),
  },
  {
    kind: 'asset',
    view: 'assets',
    action: 'archive',
    command: 'archive_asset',
    reload: 'get_assets',
    removal: 'ARCHIVE',
    pendingText: '该资产正在归档，修改未保存',
    doneText: '该资产已归档，修改未保存',
    failedText: '归档失败',
    editedField: '#asset-notes',
    add: (door, org, name) =>
      door.invoke('add_asset', {
        asset: { name, asset_type: '合同', status: 'active', valid_until: '', company_id: org.company_id },
        operator: 'System',
      }),
  },
]

const card = (kind, id) => `[data-${kind}-id="${id}"]`

async function historyOf(door, kind, id) {
  const rows = await door.invoke('get_object_history', { objectType: kind, objectId: id })
  return rows.map((row) => row.action)
}

// Opens the editor by the card's 编辑, changes the edited field and saves;
// resolves once the editor has answered with the box `text` and is closed again.
async function editAndSave(opened, k, id, text) {
  const { page } = opened
  await page.click(`${card(k.kind, id)} [data-action="edit"]`)
  await page.fill(k.editedField, '改过的说明')
  await page.click('.modal [data-action="save"]')
  await boxShown(opened, text)
  await page.keyboard.press('Escape')
  await page.waitForSelector('.modal', { state: 'detached' })
}

describe('a revoke or archive belongs to its record', () => {
  for (const k of KINDS) {
    it(`${k.kind}: an editor saved while it is on its way, or after it, never writes the old state back`, async () => {
      await withDoor(async (door) => {
        const org = await seedOrganisation(door)
        const first = await k.add(door, org, '第一条')
        const second = await k.add(door, org, '第二条')
        const opened = await openAnsweringDialogs(door)
        const { page } = opened
        const command = await holdable(page, k.command)
        const reload = await holdable(page, k.reload)
        await navTo(page, k.view)
        await page.waitForSelector(card(k.kind, first))

        // The command itself on its way.
        command.hold()
        await page.click(`${card(k.kind, first)} [data-action="${k.action}"]`)
        await page.waitForSelector(`${card(k.kind, first)} [data-action="${k.action}"][aria-disabled="true"]`)
        await editAndSave(opened, k, first, k.pendingText)
        command.release()
        await page.waitForSelector(card(k.kind, first), { state: 'detached' })
        assert.deepEqual(await historyOf(door, k.kind, first), ['CREATE', k.removal])

        // Done, with the list's reload still on its way: the card is still drawn.
        reload.hold()
        const replied = page.waitForResponse((r) => r.url().endsWith(`/ipc/${k.command}`))
        await page.click(`${card(k.kind, second)} [data-action="${k.action}"]`)
        await replied
        await editAndSave(opened, k, second, k.doneText)
        reload.release()
        await page.waitForSelector(card(k.kind, second), { state: 'detached' })
        assert.deepEqual(await historyOf(door, k.kind, second), ['CREATE', k.removal])
        assert.equal(opened.dialogs.includes('保存失败'), false)
      })
    })

    it(`${k.kind}: leaving the list and coming back, it is still on its way and is never sent twice`, async () => {
      await withDoor(async (door) => {
        const org = await seedOrganisation(door)
        const id = await k.add(door, org, '只撤一次')
        const opened = await openAnsweringDialogs(door)
        const { page } = opened
        const command = await holdable(page, k.command)
        const sent = countRequests(page, k.command)
        await navTo(page, k.view)
        await page.waitForSelector(card(k.kind, id))

        command.hold()
        await page.click(`${card(k.kind, id)} [data-action="${k.action}"]`)
        await page.waitForFunction(() => document.querySelector('[aria-disabled="true"]'))
        await navTo(page, 'dashboard')
        await navTo(page, k.view)
        const button = page.locator(`${card(k.kind, id)} [data-action="${k.action}"]`)
        assert.equal(await button.getAttribute('aria-disabled'), 'true')
        const prompts = opened.dialogs.length
        await button.click({ force: true })
        await button.focus()
        await page.keyboard.press('Enter')
        await pageSettled(page)
        assert.equal(opened.dialogs.length, prompts, 'no second reason prompt')
        command.release()
        await page.waitForSelector(card(k.kind, id), { state: 'detached' })
        assert.equal(sent.count, 1)
        assert.deepEqual(await historyOf(door, k.kind, id), ['CREATE', k.removal])
      })
    })

    it(`${k.kind}: done when the list's reload fails, which the list then shows`, async () => {
      await withDoor(async (door) => {
        const org = await seedOrganisation(door)
        const id = await k.add(door, org, '重载失败')
        const opened = await openAnsweringDialogs(door)
        const { page } = opened
        const reload = await failable(page, k.reload)
        await navTo(page, k.view)
        await page.waitForSelector(card(k.kind, id))

        reload.armed = true
        await page.click(`${card(k.kind, id)} [data-action="${k.action}"]`)
        await page.waitForSelector('[data-role="load-failed"]')
        await commandsAnswered(page)
        assert.equal(opened.dialogs.includes(k.failedText), false, JSON.stringify(opened.dialogs))
        assert.deepEqual(await historyOf(door, k.kind, id), ['CREATE', k.removal])
      })
    })
  }
})

// No view lists an archived asset (the lists and the search leave them out)
// and the asset editor has no status field, so only an event is opened on its
// removed state and made active again: from today's events on the dashboard.
describe('a revoked event opened since and given another status is active again', () => {
  it('its save goes, and 撤销 then asks for a reason and revokes it once more', async () => {
    await onOneLocalDay((today) =>
      withDoor(async (door) => {
        const org = await seedOrganisation(door)
        const id = await door.invoke('add_event', {
          event: { title: '今日签约', event_type: '合同', description: '', status: 'pending', event_time: `${today}T10:00`, company_id: org.company_id },
          operator: 'System',
        })
        const opened = await openAnsweringDialogs(door)
        const { page } = opened
        const revokes = countRequests(page, 'revoke_event')
        await navTo(page, 'events')
        await page.click(`${card('event', id)} [data-action="revoke"]`)
        await page.waitForSelector(card('event', id), { state: 'detached' })

        // Today's events still list it, revoked; the editor opened on it saves a new status.
        await navTo(page, 'dashboard')
        const row = `[data-role="today-events"] ${card('event', id)}`
        await page.waitForFunction((selector) => document.querySelector(`${selector} .status-pill`)?.textContent === '已撤销', row)
        await page.click(row)
        await page.selectOption('#event-status', 'in_progress')
        await page.click('.modal [data-action="save"]')
        await page.waitForSelector('.modal', { state: 'detached' })
        assert.deepEqual(opened.dialogs, ['请输入撤销原因（可选）：'])
        assert.deepEqual(await historyOf(door, 'event', id), ['CREATE', 'REVOKE', 'UPDATE'])

        // Back in the list, its 撤销 is a revoke like any other.
        await navTo(page, 'events')
        const revoke = page.locator(`${card('event', id)} [data-action="revoke"]`)
        assert.equal(await revoke.getAttribute('aria-disabled'), null)
        await revoke.click()
        await page.waitForSelector(card('event', id), { state: 'detached' })
        assert.deepEqual(opened.dialogs, ['请输入撤销原因（可选）：', '请输入撤销原因（可选）：'])
        assert.equal(revokes.count, 2)
        assert.deepEqual(await historyOf(door, 'event', id), ['CREATE', 'REVOKE', 'UPDATE', 'REVOKE'])
      })
    )
  })
})

describe('a person written before a failed reload is reported as added or saved', () => {
  // Each place that adds a person: how the page gets there, how a name is
  // sent, and (for a form that stays) how it is sent again and its name field.
  const ADDS = [
    {
      where: 'the people view',
      open: (page) => navTo(page, 'organization'),
      send: async (page, name) => {
        await page.fill('input[placeholder="姓名 *"]', name)
        await page.focus('input[placeholder="姓名 *"]')
        await page.keyboard.press('Enter')
      },
      again: (page) => page.keyboard.press('Enter'),
      field: 'input[placeholder="姓名 *"]',
      blank: '请输入姓名',
    },
    {
      where: 'the settings',
      open: (page) => navTo(page, 'settings'),
      send: async (page, name) => {
        await page.fill('[data-section="people"] input[placeholder="姓名"]', name)
        await page.click('[data-section="people"] [data-action="quick-add"]')
      },
      again: (page) => page.click('[data-section="people"] [data-action="quick-add"]'),
      field: '[data-section="people"] input[placeholder="姓名"]',
      blank: '请输入负责人姓名',
    },
    {
      where: "the event editor's quick add",
      open: openPersonQuickAdd,
      send: async (page, name) => {
        await page.fill('.quick-add input[aria-label="姓名"]', name)
        await page.click('.quick-add button:has-text("添加并选中")')
      },
      again: null,
      field: null,
    },
  ]

  for (const c of ADDS) {
    it(`${c.where}: added once and reported as added, the form emptied`, async () => {
      await withDoor(async (door) => {
        await seedOrganisation(door)
        const opened = await openAnsweringDialogs(door)
        const { page } = opened
        const reload = await failable(page, 'get_persons')
        await c.open(page)
        reload.armed = true
        const added = page.waitForResponse((r) => r.url().endsWith('/ipc/add_person'))
        await c.send(page, '周新')
        await added
        if (c.field) {
          await page.waitForFunction((field) => document.querySelector(field).value === '', c.field)
          await c.again(page)
          await boxShown(opened, c.blank)
        } else {
          await page.waitForSelector('.quick-add', { state: 'detached' })
        }
        await commandsAnswered(page)
        assert.equal(opened.dialogs.includes('添加失败'), false, JSON.stringify(opened.dialogs))
        const people = await door.invoke('get_persons', {})
        assert.equal(people.filter((p) => p.name === '周新').length, 1)
      })
    })
  }

  it("the event editor's quick add: the chooser names the person until the list is back, and the event is saved with them", async () => {
    await withDoor(async (door) => {
      await seedOrganisation(door)
      const opened = await openAnsweringDialogs(door)
      const { page } = opened
      const reload = await failable(page, 'get_persons')
      await openPersonQuickAdd(page)
      await page.fill('.quick-add input[aria-label="姓名"]', '周新')
      await page.fill('.quick-add input[aria-label="部门"]', '法务')
      reload.armed = true
      await page.click('.quick-add button:has-text("添加并选中")')
      await page.waitForSelector('.quick-add', { state: 'detached' })
      const stored = (await door.invoke('get_persons', {})).find((p) => p.name === '周新')
      assert.equal(await page.$eval('#event-person', (b) => b.dataset.value), String(stored.id))
      assert.equal((await page.textContent('#event-person')).trim(), '周新（法务）')
      await page.click('.modal [data-action="save"]')
      await page.waitForSelector('.modal', { state: 'detached' })
      const events = await door.invoke('get_events', {})
      assert.deepEqual(events.map((e) => [e.title, e.person_id]), [['新人入职', stored.id]])
      assert.deepEqual(opened.dialogs, [])
    })
  })

  it('the people view: an edit is saved and the card closes', async () => {
    await withDoor(async (door) => {
      await seedOrganisation(door)
      const id = await door.invoke('add_person', { person: { name: '李雷', role: '', department: '', phone: '', email: '' } })
      const opened = await openAnsweringDialogs(door)
      const { page } = opened
      const reload = await failable(page, 'get_persons')
      await navTo(page, 'organization')
      await page.click(`[data-person-id="${id}"] button:has-text("编辑")`)
      await page.fill(`[data-person-id="${id}"] input[placeholder="电话"]`, '123')
      reload.armed = true
      await page.click(`[data-person-id="${id}"] [data-action="save"]`)
      await page.waitForSelector('.person-edit-card', { state: 'detached' })
      await page.waitForSelector('[data-role="load-failed"]')
      assert.equal(opened.dialogs.includes('保存失败'), false, JSON.stringify(opened.dialogs))
      const people = await door.invoke('get_persons', {})
      assert.equal(people.find((p) => p.id === id).phone, '123')
    })
  })
})

// Each form that adds a person, typed in while its add is on its way: the
// field typed in keeps its text, the stored name leaves the form, and the
// add pressed again sends nothing.
describe('a stored person never stays in the form it was added from', () => {
  const FORMS = [
    {
      where: 'the people view',
      open: (page) => navTo(page, 'organization'),
      name: 'input[placeholder="姓名 *"]',
      next: 'input[placeholder^="部门"]',
      send: (page) => page.keyboard.press('Enter'),
      add: '[data-action="add-person"]',
      blank: '请输入姓名',
    },
    {
      where: 'the settings',
      open: (page) => navTo(page, 'settings'),
      name: '[data-section="people"] input[placeholder="姓名"]',
      next: '[data-section="people"] input[placeholder="角色/职位"]',
      send: (page) => page.click('[data-section="people"] [data-action="quick-add"]'),
      add: '[data-section="people"] [data-action="quick-add"]',
      blank: '请输入负责人姓名',
    },
    {
      where: "the event editor's quick add",
      open: openPersonQuickAdd,
      name: '.quick-add input[aria-label="姓名"]',
      next: '.quick-add input[aria-label="部门"]',
      send: (page) => page.click('.quick-add button:has-text("添加并选中")'),
      add: '.quick-add button:has-text("添加并选中")',
      blank: '请输入姓名',
      chooses: true,
    },
  ]

  for (const f of FORMS) {
    it(`${f.where}: the next field typed in during a slow add`, async () => {
      await withDoor(async (door) => {
        await seedOrganisation(door)
        const opened = await openAnsweringDialogs(door)
        const { page } = opened
        await f.open(page)
        const held = await holdCommand(page, 'add_person')
        await page.focus(f.name)
        await page.keyboard.type('周新')
        await f.send(page)
        await held.reached
        await page.focus(f.next)
        await page.keyboard.type('技术部')
        held.release()
        await page.waitForFunction((name) => document.querySelector(name).value === '', f.name)
        assert.equal(await page.inputValue(f.next), '技术部')
        await page.click(f.add)
        await boxShown(opened, f.blank)
        const stored = (await door.invoke('get_persons', {})).filter((p) => p.name === '周新')
        assert.equal(stored.length, 1)
        if (f.chooses) assert.equal(await page.$eval('#event-person', (b) => b.dataset.value), String(stored[0].id))
      })
    })
  }
})
