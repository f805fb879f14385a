// Record view benchmark: in headless Chromium against the loopback door with
// the large data set (bench/page/seed.js),
//  - the time from a click on the sidebar entry until the event list (and the
//    asset list) is interactive — its cards drawn, a frame painted and the
//    main thread free for the next task — next to the time the store needs to
//    reload that list (`loadEvents`, `loadAssets`), measured in the same run;
//  - during a 5-second scroll through the asset list, the share of the main
//    thread's time spent in long tasks (over 50 ms).
//
//   npm run bench:views        (needs build/src/main/orvane-serve and dist/)
import { openPage, startBrowser, startDoor, waitForStartup } from '../../tests/e2e/support/door.js'
import { median, seedLargeDataFolder } from './seed.js'

const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 5)
const SCROLL_MS = 5000
// Pixels scrolled per frame: 120 (about 7,000 px a second, a fast wheel or
// fling) unless BENCH_SCROLL_STEP says otherwise.
const SCROLL_STEP = Number(process.env.BENCH_SCROLL_STEP ?? 120)
const SWITCH_LIMIT = 0.5
const LONG_TASK_LIMIT = 0.25

// In the page: the store's reload of one list, in milliseconds.
function timeReload(page, action) {
  return page.evaluate(async (name) => {
    const store = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('events')
    const start = performance.now()
    await store[name]()
    return performance.now() - start
  }, action)
}

// In the page: from a click on the sidebar entry of `view` until a card
// matching `cardSelector` is drawn and a task posted after the next frame runs.
function timeSwitch(page, view, cardSelector) {
  return page.evaluate(
    async ({ view, cardSelector }) => {
      const nextFrameThenTask = () =>
        new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)))
      const start = performance.now()
      document.querySelector(`.nav-item[data-view="${view}"]`).click()
      for (;;) {
        await nextFrameThenTask()
        if (document.querySelector(cardSelector)) return performance.now() - start
      }
    },
    { view, cardSelector }
  )
}

// In the page: scrolls the content area down for `duration` ms, `step` pixels
// per frame, and returns the long-task time and the number of frames.
function scrollAndMeasure(page, duration, step) {
  return page.evaluate(async ({ duration, step }) => {
    const scroller = document.querySelector('.content-area')
    let longTaskMs = 0
    const observer = new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) longTaskMs += entry.duration
    })
    observer.observe({ type: 'longtask' })
    const start = performance.now()
    let frames = 0
    await new Promise((resolve) => {
      const advance = () => {
        frames += 1
        scroller.scrollTop += step
        if (performance.now() - start >= duration) resolve()
        else requestAnimationFrame(advance)
      }
      requestAnimationFrame(advance)
    })
    await new Promise((resolve) => setTimeout(resolve, 100))
    observer.disconnect()
    return { longTaskMs, elapsed: performance.now() - start, frames, scrollTop: scroller.scrollTop }
  }, { duration, step })
}

async function main() {
  const dataHome = await seedLargeDataFolder()
  const served = await startDoor({ dataHome })
  const browser = await startBrowser()
  if (process.env.BENCH_COMPRESSED !== '1') {
    await browser.context.setExtraHTTPHeaders({ 'Accept-Encoding': 'identity' })
  }
  try {
    const { page, consoleLines } = await openPage(browser, served)
    // The update check fails in a build without an update endpoint; any other
    // refused command is an error of the run.
    const refused = []
    page.on('response', (response) => {
      const url = response.url()
      if (url.includes('/ipc/') && response.status() !== 200 && !url.includes('updater')) refused.push(url)
    })
    await waitForStartup(page)
    const results = { events: { reload: [], switch: [] }, assets: { reload: [], switch: [] } }
    for (let round = 0; round < ROUNDS; round++) {
      for (const [list, view, card, reload] of [
        ['events', 'events', '.event-list [data-event-id]', 'loadEvents'],
        ['assets', 'assets', '.asset-list [data-asset-id]', 'loadAssets'],
      ]) {
        await page.click('.nav-item[data-view="history"]')
        results[list].reload.push(await timeReload(page, reload))
        await page.waitForTimeout(200)
        results[list].switch.push(await timeSwitch(page, view, card))
      }
    }

    await page.click('.nav-item[data-view="assets"]')
    await page.waitForSelector('.asset-list [data-asset-id]')
    const scroll = await scrollAndMeasure(page, SCROLL_MS, SCROLL_STEP)

    const errors = [
      ...refused,
      ...consoleLines.filter(
        (l) => l.type === 'pageerror' || (l.type === 'error' && !l.text.startsWith('Failed to load resource'))
      ),
    ]
    if (errors.length > 0) throw new Error(`the page logged errors: ${JSON.stringify(errors)}`)

    const fmt = (values) => values.map((v) => v.toFixed(0)).join(', ')
    for (const list of ['events', 'assets']) {
      const reload = median(results[list].reload)
      const shown = median(results[list].switch)
      const ratio = shown / reload
      console.log(`${list}: store reload ${fmt(results[list].reload)} ms (median ${reload.toFixed(0)} ms)`)
      console.log(`${list}: switch to interactive ${fmt(results[list].switch)} ms (median ${shown.toFixed(0)} ms)`)
      console.log(
        `${list}: ratio switch / reload ${ratio.toFixed(2)} (limit ${SWITCH_LIMIT.toFixed(2)}) ${ratio <= SWITCH_LIMIT ? 'within the limit' : 'OVER THE LIMIT'}`
      )
    }
    const share = scroll.longTaskMs / scroll.elapsed
    console.log(
      `asset list scroll (${SCROLL_STEP} px a frame): ${scroll.elapsed.toFixed(0)} ms, ${scroll.frames} frames, scrolled to ${scroll.scrollTop} px, long tasks ${scroll.longTaskMs.toFixed(0)} ms`
    )
    console.log(
      `asset list scroll: long-task share ${(share * 100).toFixed(1)} % (limit ${(LONG_TASK_LIMIT * 100).toFixed(0)} %) ${share < LONG_TASK_LIMIT ? 'within the limit' : 'OVER THE LIMIT'}`
    )
  } finally {
    await browser.close()
    await served.stop()
  }
}

main().catch((err) => {
  console.error(err)
  process.exit(1)
})
