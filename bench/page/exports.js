// Export benchmark: in headless Chromium against the loopback door with
// 100,000 events and 100,000 assets loaded by the page, the settings page's
// Excel and JSON exports (click to the download being offered) next to what
// SheetJS alone (aoa_to_sheet + write of the same rows) and JSON.stringify
// alone need for the same lists, on the page's thread of the same page, in
// the same run. Also reported: the longest gap between two animation frames
// while each ran (how long the page could neither paint nor answer input), the
// longest tasks, and the peak memory (resident size of the browser's processes
// above what they held before).
//
//   npm run bench:exports     (needs build/src/main/orvane-serve and dist/)
//
// Counts: BENCH_EVENTS, BENCH_ASSETS; rounds: BENCH_ROUNDS (default 3).
import { execFileSync } from 'node:child_process'
import { readFileSync, readdirSync } from 'node:fs'
import { createRequire } from 'node:module'
import { join } from 'node:path'
import { openPage, startBrowser, startDoor, waitForStartup } from '../../tests/e2e/support/door.js'

const EVENTS = Number(process.env.BENCH_EVENTS ?? 100_000)
const ASSETS = Number(process.env.BENCH_ASSETS ?? 100_000)
const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 3)
const require = createRequire(import.meta.url)

function median(values) {
  const sorted = [...values].sort((a, b) => a - b)
  const mid = Math.floor(sorted.length / 2)
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2
}

function seedSql(companyId, ownerId) {
  return `
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${EVENTS})
INSERT INTO events (title, event_type, description, status, event_time, company_id, person_id)
SELECT '事件 ' || i, CASE i % 4 WHEN 0 THEN '合同签署' WHEN 1 THEN '审批' WHEN 2 THEN 'meeting' ELSE '合规' END,
       CASE WHEN i % 5 = 0 THEN NULL ELSE '第 ' || i || ' 条记录的说明' END, 'in_progress',
       printf('2024-%02d-%02dT%02d:%02d', 1 + i % 12, 1 + i % 28, i % 24, i % 60), ${companyId}, ${ownerId}
FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${ASSETS})
INSERT INTO assets (name, asset_type, responsible_person_id, valid_until, notes, status, company_id)
SELECT '资产 ' || i, CASE i % 3 WHEN 0 THEN '合同' WHEN 1 THEN '设备' ELSE '营业执照' END, ${ownerId},
       CASE WHEN i % 7 = 0 THEN NULL ELSE date('now', '+' || (i % 400 - 30) || ' days') END,
       '备注 ' || i, 'active', ${companyId}
FROM n;
COMMIT;
`
}

// Resident memory (KiB) of every process below this one, the door excepted.
function descendantsRssKiB() {
  const parent = new Map()
  const rss = new Map()
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue
    try {
      if (readFileSync(`/proc/${name}/comm`, 'utf8').trim() === 'orvane-serve') continue
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8')
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ')
      parent.set(Number(name), Number(fields[1]))
      rss.set(Number(name), Number(fields[21]) * 4)
    } catch {
      // the process ended meanwhile
    }
  }
  let total = 0
  for (const [pid, kib] of rss) {
    for (let p = pid; p && p !== 1; p = parent.get(p)) {
      if (p === process.pid && pid !== process.pid) {
        total += kib
        break
      }
    }
  }
  return total
}

// Runs `fn` while sampling memory every 25 ms; gives fn's value and the peak
// above the level before it started (MiB).
async function withMemory(fn) {
  const base = descendantsRssKiB()
  let peak = base
  const timer = setInterval(() => {
    peak = Math.max(peak, descendantsRssKiB())
  }, 25)
  try {
    const value = await fn()
    peak = Math.max(peak, descendantsRssKiB())
    return { value, peakMiB: (peak - base) / 1024 }
  } finally {
    clearInterval(timer)
  }
}

// Inside the page: a watch of the page's thread (longest gap between timer
// ticks) and a hook that notes when a download is offered.
function pageHelpers() {
  window.__offered = []
  const create = URL.createObjectURL.bind(URL)
  URL.createObjectURL = (blob) => {
    window.__offered.push({ at: performance.now(), size: blob.size })
    return create(blob)
  }
  HTMLAnchorElement.prototype.click = function () {} // offer, but do not save the file
  // The longest gap between two animation frames: how long the page could
  // neither paint nor answer input.
  window.__watchThread = () => {
    const start = performance.now()
    let last = start
    let longest = 0
    window.__gapAt = 0
    let frame = requestAnimationFrame(function tick(now) {
      if (now - last > longest) {
        longest = now - last
        window.__gapAt = last - start
      }
      last = now
      frame = requestAnimationFrame(tick)
    })
    return () => {
      cancelAnimationFrame(frame)
      const end = performance.now()
      if (end - last > longest) {
        longest = end - last
        window.__gapAt = last - start
      }
      return longest
    }
  }
  window.__tasks = []
  new PerformanceObserver((list) => {
    for (const t of list.getEntries()) window.__tasks.push({ start: t.startTime, ms: t.duration })
  }).observe({ type: 'longtask' })
  window.__store = () => document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('events')
}

async function main() {
  const door = await startDoor()
  await door.invoke('init_db')
  const org = await door.invoke('initialize_organization', { name: '基准测试组织', orgCategory: 'enterprise', ownerName: '测试负责人' })
  await door.stop({ keepData: true })
  const database = join(door.dataHome, 'com.halvorine.orvane', 'events.db')
  execFileSync('sqlite3', [database], { input: seedSql(org.company_id, org.owner_id) })
  console.log(`seeded ${EVENTS} events and ${ASSETS} assets`)

  const served = await startDoor({ dataHome: door.dataHome })
  const browser = await startBrowser()
  await browser.context.setExtraHTTPHeaders({ 'Accept-Encoding': 'identity' })
  try {
    const { page } = await openPage(browser, served)
    await waitForStartup(page)
    await page.evaluate(pageHelpers)
    await page.addScriptTag({ path: require.resolve('xlsx/dist/xlsx.full.min.js') })
    await page.click('.nav-item[data-view="settings"]')
    await page.waitForSelector('.data-management')
    const loaded = await page.evaluate(() => [window.__store().events.length, window.__store().assets.length])
    console.log(`page holds ${loaded[0]} events and ${loaded[1]} assets`)

    // The page's export: click to the download being offered.
    const viaButton = (action) =>
      withMemory(() =>
        page.evaluate(async (action) => {
          const before = window.__offered.length
          const stop = window.__watchThread()
          const start = performance.now()
          document.querySelector(`[data-action="${action}"]`).click()
          while (window.__offered.length === before) await new Promise((r) => setTimeout(r, 2))
          const offered = window.__offered[before]
          const stallMs = stop()
          const longest = window.__tasks
            .filter((t) => t.start >= start)
            .map((t) => Math.round(t.ms))
            .sort((a, b) => b - a)
            .slice(0, 3)
          return { ms: offered.at - start, stallMs, gapAt: window.__gapAt, bytes: offered.size, longest }
        }, action)
      )

    // The same rows written by SheetJS alone, and the same lists by JSON.stringify alone.
    const sheetjsAlone = () =>
      withMemory(() =>
        page.evaluate(() => {
          const store = window.__store()
          const text = (v) => (v === null || v === undefined ? '' : String(v))
          const events = [['标题', '类型', '状态', '时间', '描述', '创建时间']]
          for (const e of store.events) events.push([e.title, e.event_type, e.status, e.event_time, text(e.description), text(e.created_at)])
          const assets = [['名称', '类型', '到期时间', '状态', '备注', '创建时间']]
          for (const a of store.assets) assets.push([a.name, a.asset_type, text(a.valid_until), a.status, text(a.notes), text(a.created_at)])
          const stop = window.__watchThread()
          const start = performance.now()
          const book = XLSX.utils.book_new()
          XLSX.utils.book_append_sheet(book, XLSX.utils.aoa_to_sheet(events), '事件')
          XLSX.utils.book_append_sheet(book, XLSX.utils.aoa_to_sheet(assets), '资产')
          const bytes = XLSX.write(book, { type: 'array', bookType: 'xlsx' })
          return { ms: performance.now() - start, stallMs: stop(), bytes: bytes.byteLength }
        })
      )
    const stringifyAlone = () =>
      withMemory(() =>
        page.evaluate(() => {
          const store = window.__store()
          const start = performance.now()
          const text = JSON.stringify(
            { events: store.events, assets: store.assets, persons: store.persons, exportTime: new Date().toISOString() },
            null,
            2
          )
          const ms = performance.now() - start
          return { ms, stallMs: ms, bytes: new Blob([text]).size }
        })
      )

    // The same watch over an idle page: what the machine's load alone costs.
    const idleStall = await page.evaluate(async () => {
      const stop = window.__watchThread()
      await new Promise((r) => setTimeout(r, 3000))
      return stop()
    })
    console.log(`idle page, longest frame gap over 3 s: ${idleStall.toFixed(0)} ms`)

    const results = { excel: [], sheetjs: [], json: [], stringify: [] }
    for (let round = 0; round < ROUNDS; round++) {
      results.sheetjs.push(await sheetjsAlone())
      results.excel.push(await viaButton('excel'))
      await page.waitForSelector('[data-action="excel"]:not([disabled])')
      results.stringify.push(await stringifyAlone())
      results.json.push(await viaButton('json'))
      await page.waitForSelector('[data-action="json"]:not([disabled])')
    }

    const line = (label, runs) => {
      const ms = median(runs.map((r) => r.value.ms))
      const stall = median(runs.map((r) => r.value.stallMs))
      const peak = Math.max(...runs.map((r) => r.peakMiB))
      const size = runs[0].value.bytes / 1024 / 1024
      const tasks = runs.map((r) => r.value.longest).filter(Boolean)
      const gapsAt = runs.filter((r) => r.value.gapAt !== undefined).map((r) => `+${(r.value.gapAt / 1000).toFixed(1)} s`)
      console.log(
        `${label.padEnd(34)} ${runs.map((r) => r.value.ms.toFixed(0)).join(', ')} ms (median ${ms.toFixed(0)} ms); ` +
          `longest frame gap ${stall.toFixed(0)} ms; peak memory +${peak.toFixed(0)} MiB; file ${size.toFixed(1)} MiB` +
          (gapsAt.length ? ` (starting at ${gapsAt.join(', ')})` : '') +
          (tasks.length ? `; longest tasks ${tasks.map((t) => `[${t.join(', ')}]`).join(' ')} ms` : '')
      )
      return ms
    }
    const excel = line('Excel export (page, click→offer)', results.excel)
    const sheetjs = line('SheetJS alone (aoa_to_sheet+write)', results.sheetjs)
    const json = line('JSON export (page, click→offer)', results.json)
    const stringify = line('JSON.stringify alone', results.stringify)
    // Each round's export against the library alone in the same round: the
    // machine's load changes between rounds, the ratio much less.
    const perRound = (mine, alone) => mine.map((r, i) => r.value.ms / alone[i].value.ms)
    for (const [label, ratio, rounds] of [
      ['Excel export / SheetJS alone', excel / sheetjs, perRound(results.excel, results.sheetjs)],
      ['JSON export / JSON.stringify alone', json / stringify, perRound(results.json, results.stringify)],
    ]) {
      const worst = Math.max(...rounds)
      console.log(
        `ratio ${label}: medians ${ratio.toFixed(2)}, per round ${rounds.map((r) => r.toFixed(2)).join(', ')} ` +
          `(limit 2.00) ${worst <= 2 ? 'within the limit in every round' : 'OVER THE LIMIT'}`
      )
    }
  } finally {
    await browser.close()
    await served.stop()
  }
}

main().catch((err) => {
  console.error(err)
  process.exit(1)
})
