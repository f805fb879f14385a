// Starts the loopback door (`orvane-serve`) on a fresh data folder and a
// headless Chromium, for the browser tests and the page benchmark.
import { spawn } from 'node:child_process'
import { mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { dirname, join, resolve } from 'node:path'
import { createInterface } from 'node:readline'
import { fileURLToPath } from 'node:url'
import { chromium } from 'playwright-core'

const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), '../../..')

export const serveBinary = process.env.ORVANE_SERVE ?? join(repoRoot, 'build/src/main/orvane-serve')
export const chromiumBinary = process.env.ORVANE_CHROMIUM ?? '/usr/bin/chromium'

// Starts the door with XDG_DATA_HOME set to `dataHome` (a new temporary folder
// unless given) and waits for its "Serving at" line.
export async function startDoor({ dataHome = mkdtempSync(join(tmpdir(), 'orvane-e2e-')) } = {}) {
  const child = spawn(serveBinary, [], {
    env: { ...process.env, XDG_DATA_HOME: dataHome },
    stdio: ['ignore', 'pipe', 'pipe'],
  })
  let stderr = ''
  child.stderr.on('data', (chunk) => (stderr += chunk))
  const lines = createInterface({ input: child.stdout })
  const address = await new Promise((resolvePromise, reject) => {
    const timer = setTimeout(() => reject(new Error(`orvane-serve did not start: ${stderr}`)), 20_000)
    child.once('exit', (code) => {
      clearTimeout(timer)
      reject(new Error(`orvane-serve ended with ${code}: ${stderr}`))
    })
    lines.on('line', (line) => {
      const m = /^Serving at (http:\/\/127\.0\.0\.1:\d+)\/#key=(\S+)$/.exec(line.trim())
      if (m) {
        clearTimeout(timer)
        resolvePromise({ origin: m[1], key: m[2] })
      }
    })
  })
  child.removeAllListeners('exit')

  async function invoke(name, args = {}) {
    const response = await fetch(`${address.origin}/ipc/${encodeURIComponent(name)}`, {
      method: 'POST',
      headers: { 'X-Orvane-Key': address.key, 'Content-Type': 'application/json' },
      body: JSON.stringify(args),
    })
    const body = await response.text()
    if (response.status === 200) return JSON.parse(body)
    throw new Error(`${name} failed (${response.status}): ${body}`)
  }

  async function stop({ keepData = false } = {}) {
    if (child.exitCode === null && child.signalCode === null) {
      const ended = new Promise((r) => child.once('exit', r))
      child.kill('SIGTERM')
      const timer = setTimeout(() => child.kill('SIGKILL'), 5000)
      await ended
      clearTimeout(timer)
    }
    if (!keepData) rmSync(dataHome, { recursive: true, force: true })
  }

  return {
    ...address,
    dataHome,
    url: `${address.origin}/#key=${address.key}`,
    invoke,
    stop,
  }
}

// A headless Chromium of its own profile; `close()` removes the profile. With
// `clockAt` (a Date) its pages run on Playwright's clock, which starts at that
// moment before any page loads and then runs at the real pace.
export async function startBrowser({ clockAt } = {}) {
  const profile = mkdtempSync(join(tmpdir(), 'orvane-chromium-'))
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumBinary,
    headless: true,
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
    viewport: { width: 1280, height: 820 },
  })
  if (clockAt !== undefined) {
    await context.clock.install({ time: clockAt })
    // The clock puts a stand-in for `performance` that drops marks; the page's
    // own marks (waitForStartup reads one) still reach the real timeline.
    await context.addInitScript(() => {
      const real = globalThis.__pwClock?.builtins?.performance
      if (!real || real === performance) return
      performance.mark = real.mark.bind(real)
      performance.getEntriesByName = real.getEntriesByName.bind(real)
    })
  }
  return {
    context,
    async close() {
      await context.close()
      rmSync(profile, { recursive: true, force: true })
    },
  }
}

// The commands each page opened by `openPage` has sent and has had no reply to yet.
const unanswered = new WeakMap()
export const unansweredCommands = (page) => unanswered.get(page)

// Opens the page and records what it writes to the console, its uncaught
// errors and the commands it sends.
export async function openPage(browser, door) {
  const page = await browser.context.newPage()
  const consoleLines = []
  const commands = []
  const waiting = new Set()
  unanswered.set(page, waiting)
  page.on('console', (msg) => consoleLines.push({ type: msg.type(), text: msg.text() }))
  page.on('pageerror', (err) => consoleLines.push({ type: 'pageerror', text: String(err) }))
  page.on('request', (req) => {
    const m = /\/ipc\/([^?]+)$/.exec(new URL(req.url()).pathname)
    if (!m) return
    commands.push(decodeURIComponent(m[1]))
    waiting.add(req)
  })
  page.on('requestfinished', (req) => waiting.delete(req))
  page.on('requestfailed', (req) => waiting.delete(req))
  await page.goto(door.url)
  return { page, consoleLines, commands }
}

// Resolves when the page's start-up load has ended.
export async function waitForStartup(page) {
  await page.waitForFunction(() => performance.getEntriesByName('orvane-startup-loaded').length > 0, null, {
    timeout: 60_000,
  })
}
