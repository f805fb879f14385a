// The window benchmark's probe: added to the page of `orvane_bench_window`
// only (see CMakeLists.txt), never to the app's. Once the start-up load has
// ended it opens each view of VIEWS in turn through its sidebar entry (and
// the view's tab, if named), ROUNDS
// times over, waits for the view to settle, scrolls the content area back to
// its top and offers "ready-NAME-ROUND.json" as a download; the driver
// (scroll.js) then turns the mouse wheel over the window. From the first
// wheel event on, the probe notes the time of every animation frame for
// FRAMES_MS and offers "frames-NAME-ROUND.json": { frames: [ms since the
// first wheel event], wheels, scrolled }. Last comes "done.json", or
// "failed.json" with the error.
const VIEWS = [
  { name: 'short', view: 'settings', ready: '.data-management' },
  { name: 'events', view: 'events', ready: '.event-list [data-event-id]' },
  { name: 'assets', view: 'assets', ready: '.asset-list [data-asset-id]' },
  { name: 'people', view: 'organization', ready: '[data-person-id]' },
  { name: 'reminders', view: 'reminders', tab: '[data-tab="expired"]', ready: '.reminder-card' },
]
const ROUNDS = 3
const FRAMES_MS = 3000
const SETTLE_MS = 1500

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms))

async function until(test, what, timeoutMs = 120_000) {
  const start = performance.now()
  while (!test()) {
    if (performance.now() - start > timeoutMs) throw new Error(`timed out waiting for ${what}`)
    await sleep(50)
  }
}

// A download is a navigation of its own: one started before the last has
// begun would cancel it, so each offer waits a moment.
async function offer(name, data) {
  const a = document.createElement('a')
  a.href = URL.createObjectURL(new Blob([JSON.stringify(data)], { type: 'application/json' }))
  a.download = name
  document.body.appendChild(a)
  a.click()
  a.remove()
  await sleep(500)
}

function framesFor(ms, start) {
  return new Promise((resolve) => {
    const frames = []
    requestAnimationFrame(function tick(now) {
      frames.push(now - start)
      if (now - start < ms) requestAnimationFrame(tick)
      else resolve(frames)
    })
  })
}

async function measure({ name, view, tab, ready }, round) {
  document.querySelector(`.nav-item[data-view="${view}"]`).click()
  if (tab) {
    await until(() => document.querySelector(tab), `the ${view} view`)
    document.querySelector(tab).click()
  }
  await until(() => document.querySelector(ready), `the ${view} view`)
  await sleep(SETTLE_MS)
  const scroller = document.querySelector('.content-area')
  scroller.scrollTop = 0
  await sleep(200)
  let wheels = 0
  const count = () => (wheels += 1)
  window.addEventListener('wheel', count, { capture: true, passive: true })
  // The frames are noted from the first wheel event on.
  const recorded = new Promise((resolve) =>
    window.addEventListener('wheel', () => resolve(framesFor(FRAMES_MS, performance.now())), {
      once: true,
      capture: true,
      passive: true,
    })
  )
  await offer(`ready-${name}-${round}.json`, { scrollHeight: scroller.scrollHeight, clientHeight: scroller.clientHeight })
  const frames = await recorded
  window.removeEventListener('wheel', count, { capture: true })
  await offer(`frames-${name}-${round}.json`, { frames, wheels, scrolled: scroller.scrollTop })
}

async function run() {
  await until(() => performance.getEntriesByName('orvane-startup-loaded').length > 0, 'the start-up load')
  await sleep(SETTLE_MS)
  for (let round = 1; round <= ROUNDS; round++) {
    for (const step of VIEWS) await measure(step, round)
  }
  await offer('done.json', {})
}

run().catch((err) => offer('failed.json', { error: String(err?.stack ?? err) }))
