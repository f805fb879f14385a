// What the browser tests share on top of door.js: one Chromium per test file,
// a fresh door per case, the page opened and loaded, the application store
// reached from the test, and a seeded organisation.
import assert from 'node:assert/strict'
import { after, before } from 'node:test'
import { openPage, startBrowser, startDoor, unansweredCommands, waitForStartup } from './door.js'

// The test file's Chromium, set once `useBrowser()` has registered its hooks
// and the first test is about to run.
export let browser

// Starts `browser` before the file's first test and closes it after the last.
export function useBrowser() {
  before(async () => {
    browser = await startBrowser()
  })
  after(async () => {
    await browser?.close()
  })
}

// The errors the page wrote (console errors and uncaught ones). With
// `refused: false` the browser's own line for a refused request is left out
// (the update check of a build without an update endpoint is one).
export function errorsOf(lines, { refused = true } = {}) {
  return lines.filter(
    (l) => (l.type === 'error' || l.type === 'pageerror') && (refused || !l.text.startsWith('Failed to load resource'))
  )
}

// Runs `fn(door)` against a door on a fresh data folder and stops it after.
export async function withDoor(fn) {
  const door = await startDoor()
  try {
    await fn(door)
  } finally {
    await door.stop()
  }
}

// The local date of `from` (now by default) shifted by `days`, as YYYY-MM-DD
// (the browser and the door run in the test's zone).
export function localDate(days = 0, from = new Date()) {
  const d = new Date(from.getTime())
  d.setDate(d.getDate() + days)
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`
}

// 12:00 local time on the date YYYY-MM-DD: far from either midnight, so a page
// clock started there stays on that date for the whole case.
export function localNoon(dateText) {
  const [year, month, day] = dateText.split('-').map(Number)
  return new Date(year, month - 1, day, 12)
}

// The date YYYY-MM-DD `days` after the date YYYY-MM-DD `dateText`.
export function dateAfter(dateText, days) {
  return localDate(days, localNoon(dateText))
}

// Runs `fn(today)` with `today` the local date at its start. The door reads
// "today" from the real clock (today's events), so a case that seeds records
// for `today` and reads them back through the door holds only while the date
// stays the same; when the date changed while it ran and it failed, it runs
// once more on the new date (which a run of minutes cannot leave again).
export async function onOneLocalDay(fn) {
  const today = localDate()
  try {
    return await fn(today)
  } catch (error) {
    if (localDate() === today) throw error
  }
  return fn(localDate())
}

// Runs `fn(clocked)` with a Chromium of its own whose pages run on a clock
// started at `at` (a Date), and closes it after.
export async function withBrowserAt(at, fn) {
  const clocked = await startBrowser({ clockAt: at })
  try {
    return await fn(clocked)
  } finally {
    await clocked.close()
  }
}

// Creates the database and the organisation 星河科技 with its owner 林岚 (so
// the page shows no onboarding); resolves with the organisation the door returns.
export async function seedOrganisation(door) {
  await door.invoke('init_db')
  return door.invoke('initialize_organization', { name: '星河科技', orgCategory: 'enterprise', ownerName: '林岚' })
}

// Opens the page in `inBrowser` (the file's Chromium by default) and waits for
// its start-up load.
export async function openLoaded(door, inBrowser = browser) {
  const opened = await openPage(inBrowser, door)
  await waitForStartup(opened.page)
  return opened
}

// Opens the page like `openLoaded`, answering every alert and confirmation
// with OK and keeping their texts in `opened.dialogs`.
export async function openAnsweringDialogs(door, inBrowser = browser) {
  const opened = await openPage(inBrowser, door)
  opened.dialogs = []
  opened.page.on('dialog', (dialog) => {
    opened.dialogs.push(dialog.message())
    dialog.accept().catch(() => {})
  })
  await waitForStartup(opened.page)
  return opened
}

// Runs `fn(store, arg)` in the page with the application store and resolves
// with what it returns; `fn` is sent as source, so it sees only its arguments.
export function inStore(page, fn, arg) {
  return page.evaluate(
    ([source, value]) => {
      const store = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('events')
      // eslint-disable-next-line no-new-func
      return new Function('store', 'value', `return (${source})(store, value)`)(store, value)
    },
    [fn.toString(), arg]
  )
}

// A promise and the function that resolves it.
export function deferred() {
  let release
  const promise = new Promise((resolve) => (release = resolve))
  return { promise, release }
}

// Resolves once a box whose text holds `text` has been shown on a page opened
// by `openAnsweringDialogs`; fails after 30 s.
export async function boxShown(opened, text) {
  const deadline = Date.now() + 30_000
  while (!opened.dialogs.some((d) => d.includes(text))) {
    if (Date.now() > deadline) assert.fail(`no box "${text}"; saw ${JSON.stringify(opened.dialogs)}`)
    await opened.page.waitForTimeout(50)
  }
}

// Holds every call of `command` from `page` until `release()`; `reached`
// resolves at the first. Calls after the release pass at once.
export async function holdCommand(page, command) {
  const gate = deferred()
  const reached = deferred()
  await page.route(`**/ipc/${command}`, async (route) => {
    reached.release()
    await gate.promise
    await route.continue()
  })
  return { release: gate.release, reached: reached.promise }
}

// Polls `holds()` (run here in the test; it may be async) until it gives a
// true value, and resolves with that value; fails after `timeout` ms, naming
// `what`.
export async function until(holds, what, timeout = 30_000) {
  const deadline = Date.now() + timeout
  for (;;) {
    const value = await holds()
    if (value) return value
    if (Date.now() > deadline) assert.fail(`timed out waiting for ${what}`)
    await new Promise((resolve) => setTimeout(resolve, 25))
  }
}

// Resolves once the page has drawn two frames and then run a timer: what it
// had set going when called (a render, a focus moved on the next tick, a box
// shown from a timer) has happened. A check that something did NOT happen
// after a press waits for this first.
export function pageSettled(page) {
  return page.evaluate(
    () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(resolve, 0))))
  )
}

// Resolves once every command `page` (opened by door.js `openPage`) has sent
// has had its reply and the page has acted on it (`pageSettled`), also when a
// reply leads to more commands; fails after 30 s.
export async function commandsAnswered(page) {
  const waiting = unansweredCommands(page)
  do {
    await until(() => waiting.size === 0, 'the replies to the commands on their way')
    await pageSettled(page)
  } while (waiting.size > 0)
}

// Resolves once the boxes of the elements matching `selector` (where each is
// and whether it is drawn) have stayed the same over three animation frames
// in a row: what a resize sets going over several frames (a new measure, other
// columns, a refit) has come to rest. Fails after 30 s.
export function layoutSteady(page, selector) {
  return page.evaluate(async (sel) => {
    const layout = () =>
      JSON.stringify(
        [...document.querySelectorAll(sel)].map((el) => {
          const r = el.getBoundingClientRect()
          return [r.left, r.top, r.width, r.height, getComputedStyle(el).visibility]
        })
      )
    const deadline = Date.now() + 30_000
    let last = null
    for (let same = 0; same < 3; ) {
      await new Promise((resolve) => requestAnimationFrame(resolve))
      const now = layout()
      same = now === last ? same + 1 : 0
      last = now
      if (Date.now() > deadline) throw new Error(`the layout of ${sel} never came to rest`)
    }
  }, selector)
}

// Opens a new event's editor from the event list by the keyboard, gives it a
// title and opens the quick add of a person ("+ 新人"), whose name field is then shown.
export async function openPersonQuickAdd(page) {
  await navTo(page, 'events')
  await page.focus('.event-list [data-role="add"]')
  await page.keyboard.press('Enter')
  await page.waitForSelector('.modal-overlay #event-title')
  await page.fill('#event-title', '新人入职')
  await page.focus('.modal-overlay .person-row > .btn')
  await page.keyboard.press('Enter')
  await page.waitForSelector('.quick-add input')
}

// Switches the view with the sidebar entry of `view`.
export async function navTo(page, view) {
  await page.click(`.nav-item[data-view="${view}"]`)
}

// Sets the path the door's file-open dialog answers next (null: the user cancels).
export async function setDialogAnswer(door, path) {
  const response = await fetch(`${door.origin}/test/dialog-open`, {
    method: 'POST',
    headers: { 'X-Orvane-Key': door.key, 'Content-Type': 'application/json' },
    body: JSON.stringify(path),
  })
  if (response.status !== 200) throw new Error(`the door refused the dialog answer: ${response.status}`)
}

// Presses Tab until `holds(arg)`, run in the page, is true; fails after 60 presses.
export async function tabUntil(page, holds, arg) {
  for (let i = 0; i < 60; i++) {
    await page.keyboard.press('Tab')
    if (await page.evaluate(holds, arg)) return
  }
  assert.fail(`Tab never got there: ${holds}`)
}

// Presses 开始检查 in the settings' self-check (the settings view is shown)
// and waits until the check has ended with a result.
export async function runSelfCheck(page) {
  await page.locator('[data-section="self-check"] button:has-text("开始检查")').click()
  await page.waitForFunction(() => {
    const section = document.querySelector('[data-section="self-check"]')
    return section.querySelector('.check-head button').textContent.trim() === '开始检查' && section.querySelector('.counters')
  })
}
