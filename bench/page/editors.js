// Opening the record editors: in headless Chromium against the loopback door
// on the benchmark database (10,000 people, 100,000 events and assets; see
// bench/commands/fixture.h), the asset editor and the event editor opened
// from their list, new ("新增资产", "新增事件") and on a card, ROUNDS times
// each. Reported: the longest task of the page's thread from the click until
// the dialog is drawn and the thread is free again, and that time itself.
// Limit: the longest task stays under 200 ms.
//
//   npm run bench:editors     (needs build/src/main/orvane-serve, dist/ and
//                              build/bench/commands/orvane_bench_seed)
import { execFileSync } from 'node:child_process'
import { mkdtempSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { openPage, serveBinary, startBrowser, startDoor, waitForStartup } from '../../tests/e2e/support/door.js'
import { median } from './seed.js'

const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 5)
const LONGEST_TASK_LIMIT_MS = 200
const seedTool = join(serveBinary, '../../../bench/commands/orvane_bench_seed')

// In the page: clicks `opener`, waits for `ready` to be drawn and for a task
// posted after the next frame, then for the long tasks of that span; closes
// the dialog with its "取消" button.
function openOnce(page, { opener, ready }) {
  return page.evaluate(
    async ({ opener, ready }) => {
      const tasks = []
      const observer = new PerformanceObserver((list) => tasks.push(...list.getEntries()))
      observer.observe({ type: 'longtask' })
      const nextFrameThenTask = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)))
      const start = performance.now()
      document.querySelector(opener).click()
      for (;;) {
        await nextFrameThenTask()
        if (document.querySelector(ready)) break
      }
      const shownMs = performance.now() - start
      // Long tasks are reported after they end; let the observer catch up.
      await new Promise((r) => setTimeout(r, 100))
      observer.disconnect()
      const longest = Math.max(0, ...tasks.filter((t) => t.startTime + t.duration >= start).map((t) => t.duration))
      const cancel = [...document.querySelectorAll('.modal-footer button')].find((b) => b.textContent.trim() === '取消')
      cancel.click()
      return { shownMs, longest }
    },
    { opener, ready }
  )
}

async function main() {
  const dataHome = mkdtempSync(join(tmpdir(), 'orvane-bench-editors-'))
  process.stdout.write(execFileSync(seedTool, [dataHome]))
  const served = await startDoor({ dataHome })
  const browser = await startBrowser()
  await browser.context.setExtraHTTPHeaders({ 'Accept-Encoding': 'identity' })
  try {
    const { page, consoleLines } = await openPage(browser, served)
    await waitForStartup(page)
    const held = await page.evaluate(() => {
      const store = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('events')
      return [store.persons.length, store.events.length, store.assets.length]
    })
    console.log(`page holds ${held[0]} people, ${held[1]} events, ${held[2]} assets`)

    const cases = [
      { label: 'asset editor, new', view: 'assets', opener: '.asset-list [data-role="add"]', ready: '#asset-person' },
      { label: 'asset editor, on a card', view: 'assets', opener: '.asset-list [data-asset-id]', ready: '#asset-person' },
      { label: 'event editor, new', view: 'events', opener: '.event-list [data-role="add"]', ready: '#event-person' },
      { label: 'event editor, on a card', view: 'events', opener: '.event-list [data-event-id]', ready: '#event-person' },
    ]
    const results = new Map(cases.map((c) => [c.label, []]))
    for (let round = 0; round < ROUNDS; round++) {
      for (const c of cases) {
        await page.click(`.nav-item[data-view="${c.view}"]`)
        await page.waitForSelector(c.opener)
        await page.waitForTimeout(300)
        results.get(c.label).push(await openOnce(page, c))
        await page.waitForSelector('.modal', { state: 'detached' })
        await page.waitForTimeout(300)
      }
    }
    const errors = consoleLines.filter(
      (l) => l.type === 'pageerror' || (l.type === 'error' && !l.text.startsWith('Failed to load resource'))
    )
    if (errors.length > 0) throw new Error(`the page logged errors: ${JSON.stringify(errors)}`)

    for (const [label, runs] of results) {
      const longest = Math.max(...runs.map((r) => r.longest))
      console.log(
        `${label.padEnd(24)} longest task ${runs.map((r) => r.longest.toFixed(0)).join(', ')} ms ` +
          `(worst ${longest.toFixed(0)} ms, limit ${LONGEST_TASK_LIMIT_MS} ms) ` +
          `${longest < LONGEST_TASK_LIMIT_MS ? 'within the limit' : 'OVER THE LIMIT'}; ` +
          `shown after ${median(runs.map((r) => r.shownMs)).toFixed(0)} ms (median)`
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
