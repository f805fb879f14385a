// The settings page's data sections in a real browser against the loopback
// door: backup and restore, both exports, and feedback against a stub service
// on 127.0.0.1 (no other network is used).
import assert from 'node:assert/strict'
import { existsSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs'
import { createServer } from 'node:http'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { after, before, describe, it } from 'node:test'
import * as XLSX from 'xlsx'
import { openPage, startBrowser, startDoor, waitForStartup } from './support/door.js'
import { STARTUP_COMMANDS } from '../page/support/startupCommands.js'
import { commandsAnswered, inStore, pageSettled, setDialogAnswer, until } from './support/harness.js'

let browser
before(async () => {
  browser = await startBrowser()
})
after(async () => {
  await browser?.close()
})

const errorsOf = (lines) =>
  lines.filter((l) => (l.type === 'error' || l.type === 'pageerror') && !l.text.startsWith('Failed to load resource'))

async function withDoor(fn) {
  const door = await startDoor()
  try {
    await fn(door)
  } finally {
    await door.stop()
  }
}

// Records every alert and confirmation of the page; confirmations are answered
// from `answers` (OK when it is empty).
function watchDialogs(page) {
  const seen = []
  const answers = []
  page.on('dialog', async (dialog) => {
    seen.push({ type: dialog.type(), message: dialog.message() })
    if (dialog.type() === 'confirm' && answers.length > 0 && answers.shift() === false) await dialog.dismiss()
    else await dialog.accept()
  })
  return {
    seen,
    answerNext: (answer) => answers.push(answer),
    // The next dialog after the first `from` ones.
    next: (from) => until(() => seen[from], 'a dialog'),
  }
}

// The page's application store, read inside the page.
function storeLists(page) {
  return page.evaluate(() => {
    const store = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('events')
    return {
      companies: store.companies.map((c) => c.name),
      persons: store.persons.map((p) => p.name),
      events: store.events.map((e) => e.title),
      assets: store.assets.map((a) => a.name),
    }
  })
}

// The commands sent from index `from` on, without the start-up's update
// check: it fires a few seconds after each page load, whenever that is.
const sentSince = (commands, from) => commands.slice(from).filter((name) => name !== 'plugin:updater|check')

async function openSettings(door, fragment = '') {
  const opened = await openPage(browser, { ...door, url: door.url + fragment })
  await waitForStartup(opened.page)
  await opened.page.click('.nav-item[data-view="settings"]')
  await opened.page.waitForSelector('.data-management')
  return { ...opened, dialogs: watchDialogs(opened.page) }
}

const event = (companyId, title, extra = {}) => ({
  title,
  event_type: '合同签署',
  status: 'pending',
  event_time: '2024-03-05T10:00',
  company_id: companyId,
  ...extra,
})

async function seed(door) {
  await door.invoke('init_db')
  const org = await door.invoke('initialize_organization', { name: '星河科技', orgCategory: 'enterprise', ownerName: '林岚' })
  await door.invoke('add_person', { person: { name: '周航', role: '法务', department: '法务部', company_id: org.company_id } })
  await door.invoke('add_event', { event: event(org.company_id, '备份前的事件'), operator: 'System' })
  await door.invoke('add_asset', {
    asset: { name: '租赁合同', asset_type: '合同', status: 'active', valid_until: '2030-01-31', company_id: org.company_id },
    operator: 'System',
  })
  return org
}

describe('backup and restore', () => {
  it('restores a backup: what was added after it is gone and every list is loaded again', async () => {
    await withDoor(async (door) => {
      const org = await seed(door)
      const { page, dialogs, commands, consoleLines } = await openSettings(door)

      await page.click('[data-action="backup"]')
      const done = await dialogs.next(0)
      const m = /^数据库备份成功！\n路径: (.+)$/.exec(done.message)
      assert.ok(m, done.message)
      const backupPath = m[1]
      assert.match(backupPath, /events_backup_\d{8}_\d{6}\.db$/)
      assert.ok(existsSync(backupPath))

      // Records written after the backup, then shown by the page.
      await door.invoke('add_event', { event: event(org.company_id, '备份后的事件'), operator: 'System' })
      await door.invoke('add_person', { person: { name: '后来的人' } })
      await page.reload()
      await waitForStartup(page)
      await page.click('.nav-item[data-view="settings"]')
      await page.waitForSelector('.data-management')
      assert.deepEqual((await storeLists(page)).events.sort(), ['备份前的事件', '备份后的事件'].sort())

      // Cancelling the file chooser sends nothing and says nothing.
      await setDialogAnswer(door, null)
      let sent = commands.length
      await page.click('[data-action="restore"]')
      await commandsAnswered(page)
      assert.deepEqual(sentSince(commands, sent), ['plugin:dialog|open'])
      assert.equal(dialogs.seen.length, 1)

      // Cancelling the confirmation sends nothing either.
      await setDialogAnswer(door, backupPath)
      dialogs.answerNext(false)
      sent = commands.length
      await page.click('[data-action="restore"]')
      assert.equal((await dialogs.next(1)).message, '恢复数据库将覆盖当前数据，确定继续？')
      await commandsAnswered(page)
      assert.deepEqual(sentSince(commands, sent), ['plugin:dialog|open'])

      await setDialogAnswer(door, backupPath)
      sent = commands.length
      await page.click('[data-action="restore"]')
      assert.deepEqual(await dialogs.next(2), { type: 'confirm', message: '恢复数据库将覆盖当前数据，确定继续？' })
      assert.deepEqual(await dialogs.next(3), { type: 'alert', message: '数据库恢复成功，请刷新查看数据。' })
      assert.deepEqual(sentSince(commands, sent), ['plugin:dialog|open', 'restore_database', ...STARTUP_COMMANDS])

      const lists = await storeLists(page)
      assert.deepEqual(lists.events, ['备份前的事件'])
      assert.deepEqual(lists.persons.sort(), ['周航', '林岚'].sort())
      assert.deepEqual(lists.companies, ['星河科技'])
      assert.deepEqual((await door.invoke('get_events')).map((e) => e.title), ['备份前的事件'])
      assert.equal(await page.getAttribute('[data-action="restore"]', 'aria-disabled'), null)
      assert.deepEqual(errorsOf(consoleLines), [])
      await page.close()
    })
  })

  it('refuses a text file named .db and leaves the data and the page as they were', async () => {
    await withDoor(async (door) => {
      await seed(door)
      const { page, dialogs, commands } = await openSettings(door)
      const before = await storeLists(page)
      const fake = join(mkdtempSync(join(tmpdir(), 'orvane-e2e-fake-')), 'notes.db')
      writeFileSync(fake, '这只是一个文本文件，不是数据库。\n'.repeat(100))

      await setDialogAnswer(door, fake)
      const sent = commands.length
      await page.click('[data-action="restore"]')
      assert.equal((await dialogs.next(0)).type, 'confirm')
      const refused = await dialogs.next(1)
      assert.equal(refused.type, 'alert')
      assert.match(refused.message, /^恢复失败：Failed to restore database: .*not a SQLite database/)
      assert.deepEqual(sentSince(commands, sent), ['plugin:dialog|open', 'restore_database'])

      assert.deepEqual(await storeLists(page), before)
      assert.deepEqual((await door.invoke('get_events')).map((e) => e.title), ['备份前的事件'])
      assert.deepEqual((await door.invoke('get_assets')).map((a) => a.name), ['租赁合同'])
      await page.close()
    })
  })
})

describe('exports', () => {
  it('downloads the JSON and the Excel export and both read back', async () => {
    await withDoor(async (door) => {
      const org = await seed(door)
      // A formula-like title, a missing description, an asset without expiry,
      // and an event of no organisation: all are exported as they are.
      await door.invoke('add_event', {
        event: event(org.company_id, '=HYPERLINK("http://x","点我")', { status: 'in_progress' }),
        operator: 'System',
      })
      await door.invoke('add_event', { event: event(null, '无组织事件', { description: '说明' }), operator: 'System' })
      await door.invoke('add_asset', {
        asset: { name: '无到期资产', asset_type: '设备', status: 'active', notes: '备注' },
        operator: 'System',
      })
      const { page, consoleLines } = await openSettings(door)

      const [jsonDownload] = await Promise.all([page.waitForEvent('download'), page.click('[data-action="json"]')])
      assert.match(jsonDownload.suggestedFilename(), /^orvane-backup-\d{13}\.json$/)
      const text = readFileSync(await jsonDownload.path(), 'utf8')
      const exported = JSON.parse(text)
      assert.deepEqual(Object.keys(exported), ['events', 'assets', 'persons', 'exportTime'])
      assert.equal(text, JSON.stringify(exported, null, 2))
      assert.deepEqual(exported.events, await door.invoke('get_events'))
      assert.deepEqual(exported.assets, await door.invoke('get_assets'))
      const persons = (await door.invoke('get_persons')).map((p) => (p.department ? { ...p, title: p.department } : p))
      assert.deepEqual(exported.persons, persons)
      assert.match(exported.exportTime, /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/)
      assert.equal(exported.exportTime, new Date(Number(/(\d{13})/.exec(jsonDownload.suggestedFilename())[1])).toISOString())

      const [xlsxDownload] = await Promise.all([page.waitForEvent('download'), page.click('[data-action="excel"]')])
      assert.match(xlsxDownload.suggestedFilename(), /^Orvane-导出-\d{13}\.xlsx$/)
      const book = XLSX.read(readFileSync(await xlsxDownload.path()), { type: 'buffer' })
      assert.deepEqual(book.SheetNames, ['事件', '资产'])
      const rows = (name) => XLSX.utils.sheet_to_json(book.Sheets[name], { header: 1, raw: false, defval: null })
      const events = await door.invoke('get_events')
      assert.deepEqual(rows('事件'), [
        ['标题', '类型', '状态', '时间', '描述', '创建时间'],
        ...events.map((e) => [e.title, e.event_type, e.status, e.event_time, e.description ?? '', e.created_at ?? '']),
      ])
      const assets = await door.invoke('get_assets')
      assert.deepEqual(rows('资产'), [
        ['名称', '类型', '到期时间', '状态', '备注', '创建时间'],
        ...assets.map((a) => [a.name, a.asset_type, a.valid_until ?? '', a.status, a.notes ?? '', a.created_at ?? '']),
      ])
      for (const sheet of Object.values(book.Sheets)) {
        for (const [ref, cell] of Object.entries(sheet)) {
          if (!ref.startsWith('!')) assert.equal(cell.t, 's', `${ref} is a text cell`)
          if (!ref.startsWith('!')) assert.equal(cell.f, undefined, `${ref} holds no formula`)
        }
      }
      assert.equal(await page.getAttribute('[data-action="excel"]', 'aria-disabled'), null)
      // The workbook was written by the export worker, not on the page's thread.
      assert.deepEqual(consoleLines.filter((l) => l.text.includes('导出线程无法启动')), [])
      assert.deepEqual(errorsOf(consoleLines), [])
      await page.close()
    })
  })
})

describe('exports by keyboard', () => {
  it('the button that ran an export has the focus again when it ends, so Enter exports again', async () => {
    await withDoor(async (door) => {
      await seed(door)
      const { page } = await openSettings(door)
      await page.focus('[data-action="json"]')
      for (let round = 0; round < 2; round++) {
        const [download] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('Enter')])
        assert.match(download.suggestedFilename(), /\.json$/)
        await page.waitForFunction(() => document.activeElement?.dataset.action === 'json')
      }
      await page.close()
    })
  })
})

describe('exports after a failed start-up load', () => {
  it('a list that could not be loaded: no file, an alert naming it, and the dashboard never says all is well', async () => {
    await withDoor(async (door) => {
      await seed(door)
      const page = await browser.context.newPage()
      const consoleLines = []
      page.on('console', (msg) => consoleLines.push({ type: msg.type(), text: msg.text() }))
      const dialogs = watchDialogs(page)
      // The events cannot be read during the start-up load.
      await page.route('**/ipc/get_events', (route) =>
        route.fulfill({ status: 400, contentType: 'application/json', body: '"Failed to fetch events: database is locked"' })
      )
      await page.goto(door.url)
      await waitForStartup(page)
      await page.waitForSelector('[data-role="expiry"] [data-role="load-failed"]')
      assert.equal(await page.locator('.content-area:has-text("一切安好")').count(), 0)
      assert.equal(await page.locator('.content-area [data-role="loading"]').count(), 0)
      assert.equal(await page.locator('[data-counter="total"] [data-role="load-failed"]').textContent().then((t) => t.trim()), '未能加载')

      await page.click('.nav-item[data-view="settings"]')
      await page.waitForSelector('.data-management')
      let downloads = 0
      page.on('download', () => (downloads += 1))
      const message = '导出失败：事件、资产未能加载，没有保存文件。请重新打开应用后再试。'
      // Reached and pressed with the keyboard alone.
      await page.focus('[data-action="json"]')
      await page.keyboard.press('Enter')
      assert.deepEqual(await dialogs.next(0), { type: 'alert', message })
      await page.click('[data-action="excel"]')
      assert.deepEqual(await dialogs.next(1), { type: 'alert', message })
      // An export that ran would have offered its file before its button was idle again.
      await page.waitForSelector('[data-action="json"][aria-busy="false"]')
      await page.waitForSelector('[data-action="excel"][aria-busy="false"]')
      await pageSettled(page)
      assert.equal(downloads, 0)
      assert.ok(consoleLines.some((l) => l.text.startsWith('加载数据失败:')))

      // Once the lists are read again, the export saves the whole of them.
      await page.unroute('**/ipc/get_events')
      await inStore(page, async (store) => {
        await store.loadEvents()
        await store.loadAssets()
      })
      const [download] = await Promise.all([page.waitForEvent('download'), page.click('[data-action="json"]')])
      const exported = JSON.parse(readFileSync(await download.path(), 'utf8'))
      assert.deepEqual(exported.events, await door.invoke('get_events'))
      assert.deepEqual(exported.assets, await door.invoke('get_assets'))
      assert.equal(exported.events.length, 1)
      await page.close()
    })
  })
})

// A feedback service on 127.0.0.1 whose answer the test chooses. It allows
// cross-origin posts (the page's origin is the door's).
async function startStub() {
  const received = []
  const state = { mode: 'ok' }
  const server = createServer((req, res) => {
    res.setHeader('Access-Control-Allow-Origin', '*')
    res.setHeader('Access-Control-Allow-Headers', 'Content-Type')
    res.setHeader('Access-Control-Allow-Methods', 'POST')
    if (req.method === 'OPTIONS') {
      res.writeHead(204).end()
      return
    }
    let body = ''
    req.on('data', (chunk) => (body += chunk))
    req.on('end', () => {
      received.push({ mode: state.mode, contentType: req.headers['content-type'], body })
      if (state.mode === 'ok') res.writeHead(200, { 'Content-Type': 'application/json' }).end('{"success":true}')
      else if (state.mode === 'refuse')
        res.writeHead(422, { 'Content-Type': 'application/json' }).end('{"success":false,"error":"内容不合规"}')
      else if (state.mode === 'html') res.writeHead(502, { 'Content-Type': 'text/html' }).end('<html><body>Bad Gateway</body></html>')
      // 'hang': no answer at all.
    })
  })
  await new Promise((r) => server.listen(0, '127.0.0.1', r))
  return {
    url: `http://127.0.0.1:${server.address().port}/feedback`,
    received,
    state,
    async close() {
      server.closeAllConnections()
      await new Promise((r) => server.close(r))
    },
  }
}

describe('feedback', () => {
  it('sends to the service and keeps a local history; refusals, error pages and a hang end in one alert each', async () => {
    const stub = await startStub()
    try {
      await withDoor(async (door) => {
        await seed(door)
        const { page, dialogs } = await openSettings(door, `&feedback=${encodeURIComponent(stub.url)}`)
        const send = '[data-action="send-feedback"]'
        assert.equal(await page.$('.feedback-unconfigured'), null)

        // A blank description is refused before anything is sent.
        await page.fill('#feedback-content', '   ')
        await page.click(send)
        assert.deepEqual(await dialogs.next(0), { type: 'alert', message: '请填写反馈内容' })
        assert.equal(stub.received.length, 0)

        await page.click('.type-pill:has-text("功能需求")')
        await page.fill('#feedback-content', '  希望支持批量导入  ')
        await page.click(send)
        assert.deepEqual(await dialogs.next(1), { type: 'alert', message: '反馈已发送！感谢您的宝贵意见。' })
        const report = JSON.parse(stub.received[0].body)
        assert.equal(stub.received[0].contentType, 'application/json')
        assert.deepEqual(Object.keys(report), ['type', 'typeLabel', 'content', 'app', 'version', 'time', 'os', 'stats'])
        assert.deepEqual(
          { ...report, time: undefined, os: undefined },
          {
            type: 'feature',
            typeLabel: '功能需求',
            content: '  希望支持批量导入  ',
            app: 'Orvane Orvane (Orvane)',
            version: '2.0.0',
            time: undefined,
            os: undefined,
            stats: { events: 1, assets: 1, persons: 2 },
          }
        )
        assert.equal(await page.inputValue('#feedback-content'), '')
        assert.match(await page.textContent('.history-title'), /反馈历史（本地保存 1 条）/)
        const stored = JSON.parse(await page.evaluate(() => localStorage.getItem('orvane_feedback_history')))
        assert.deepEqual(stored.map((e) => [e.type, e.content]), [['feature', '  希望支持批量导入  ']])

        // Failures: the description stays for another try, the history is unchanged.
        const failures = [
          ['refuse', (m) => m === '发送失败：内容不合规'],
          ['html', (m) => m.startsWith('发送失败：') && m !== '发送失败：发送失败' && m !== '发送失败：网络错误'],
        ]
        let at = 2
        for (const [mode, expected] of failures) {
          stub.state.mode = mode
          await page.fill('#feedback-content', `第 ${at} 次`)
          await page.click(send)
          const alert = await dialogs.next(at++)
          assert.ok(expected(alert.message), `${mode}: ${alert.message}`)
          assert.equal(await page.inputValue('#feedback-content'), `第 ${at - 1} 次`)
        }

        // A service that never answers: the button is busy until the 20 s time-out.
        stub.state.mode = 'hang'
        await page.click(send)
        await until(() => stub.received.some((r) => r.mode === 'hang'), 'the hanging request')
        assert.equal(await page.getAttribute(send, 'aria-disabled'), 'true')
        assert.match(await page.textContent(send), /发送中\.\.\./)
        const timedOut = await until(() => dialogs.seen[at], 'the time-out alert', 40_000)
        assert.equal(timedOut.message, '发送失败：请求超时（20 秒内没有回复）')
        at++
        await page.waitForSelector(`${send}:not([aria-disabled])`)
        assert.match(await page.textContent('.history-title'), /（本地保存 1 条）/)

        // History: open, delete one entry (after its confirmation), clear all.
        stub.state.mode = 'ok'
        await page.click(send)
        assert.equal((await dialogs.next(at++)).message, '反馈已发送！感谢您的宝贵意见。')
        await page.click('.feedback-history button:has-text("展开")')
        await page.waitForSelector('.history-item')
        assert.equal(await page.locator('.history-item').count(), 2)
        assert.equal(await page.textContent('.history-item >> nth=0 >> .history-badge'), '功能需求')
        await page.click('.history-item >> nth=0 >> .history-delete')
        assert.equal((await dialogs.next(at++)).message, '确定删除此反馈记录？')
        await until(async () => (await page.locator('.history-item').count()) === 1, 'one entry left')
        await page.click('.feedback-history button:has-text("清空")')
        assert.equal((await dialogs.next(at++)).message, '确定清空所有反馈记录？此操作不可恢复！')
        await page.waitForSelector('.feedback-history', { state: 'detached' })
        assert.equal(await page.evaluate(() => localStorage.getItem('orvane_feedback_history')), null)
        await page.close()
      })
    } finally {
      await stub.close()
    }
  })

  it('without a configured address says so and sends nothing', async () => {
    await withDoor(async (door) => {
      await seed(door)
      const { page } = await openSettings(door)
      assert.match(await page.textContent('.feedback-unconfigured'), /未配置反馈服务地址/)
      assert.equal(await page.isDisabled('[data-action="send-feedback"]'), true)
      await page.close()
    })
  })
})
