// Scrolling in the real window: `orvane_bench_window` (the desktop app with
// the probe of probe.js) under Xvfb on the benchmark database (10 organisations,
// 10,000 people, 100,000 events and assets, 200,000 links; see
// bench/commands/fixture.h), and for each view of the probe — a short page
// first, then the long lists — 40 wheel notches over 2 s through XTEST over the
// content area. Reported per view: the frames the page drew in the 3 s from
// the first wheel event and the longest gap between two of them, the worst of
// the rounds against the short page's worst gap (limit 2×).
//
//   npm run bench:window     (needs the benchmarks built: scripts/build build -DCMAKE_BUILD_TYPE=Release)
//
// BENCH_SHOTS=FOLDER keeps a screenshot of each view as the wheel starts;
// BENCH_KEEP=1 keeps the work folder (data folder, the probe's downloads).
import { execFileSync, spawn, spawnSync } from 'node:child_process'
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { dirname, join, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'

const here = fileURLToPath(import.meta.url)
const build = resolve(process.env.ORVANE_BUILD ?? join(dirname(here), '../../build'))
const seedTool = join(build, 'bench/commands/orvane_bench_seed')
const windowApp = join(build, 'bench/window/orvane_bench_window')
const input = join(build, 'bench/window/orvane_bench_x11_input')
const NOTCHES = 40
const WHEEL_MS = 2000
// A point over the content area's left padding (1280 × 800 window at the
// screen's corner), so the wheel scrolls the view, never a list inside it.
const POINTER = '250,460'
const GAP_LIMIT = 2

if (!process.env.ORVANE_BENCH_IN_XVFB) {
  const run = spawnSync('xvfb-run', ['-a', '-s', '-screen 0 1400x900x24', process.execPath, here], {
    stdio: 'inherit',
    env: { ...process.env, ORVANE_BENCH_IN_XVFB: '1' },
  })
  process.exit(run.status ?? 1)
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms))

// The window asks where to save each of the probe's downloads; Return takes
// the save box's own folder (the download folder) and file name.
function answerSaveBox() {
  spawnSync(input, ['保存文件', 'key:Return'], { stdio: 'ignore' })
}

async function waitForFile(folder, test, app, timeoutMs = 180_000) {
  const start = Date.now()
  for (;;) {
    answerSaveBox()
    const name = existsSync(folder) ? readdirSync(folder).find(test) : undefined
    if (name && !name.endsWith('.part')) {
      const path = join(folder, name)
      try {
        return { name, data: JSON.parse(readFileSync(path, 'utf8')) }
      } catch {
        // still being written
      }
    }
    if (app.exitCode !== null) throw new Error(`the window ended (${app.exitCode})`)
    if (Date.now() - start > timeoutMs) throw new Error('timed out waiting for the probe')
    await sleep(100)
  }
}

// Ends the window and waits until it is gone (killed outright after 10 s).
async function endWindow(app) {
  if (app.exitCode !== null || app.signalCode !== null) return
  const exited = new Promise((resolve) => app.once('exit', resolve))
  app.kill('SIGTERM')
  const timer = setTimeout(() => app.kill('SIGKILL'), 10_000)
  await exited
  clearTimeout(timer)
}

// Removes the work folder. WebKit's own processes may still be writing into
// it for a moment after the window has gone, so a folder not yet empty is
// tried again; a folder that cannot be removed is reported and left, never
// in the way of the summary.
function removeWork(work) {
  try {
    rmSync(work, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 })
  } catch (err) {
    console.warn(`could not remove ${work}: ${err.message}`)
  }
}

function gapsOf(frames) {
  const gaps = []
  let last = 0
  for (const at of frames) {
    gaps.push(at - last)
    last = at
  }
  return gaps
}

async function main() {
  for (const tool of [seedTool, windowApp, input]) {
    if (!existsSync(tool)) throw new Error(`${tool} is missing: build the benchmarks first`)
  }
  const work = mkdtempSync(join(tmpdir(), 'orvane-bench-window-'))
  const dataHome = join(work, 'data')
  const home = join(work, 'home')
  const downloads = join(home, 'Downloads')
  mkdirSync(downloads, { recursive: true })
  process.stdout.write(execFileSync(seedTool, [dataHome]))

  const app = spawn(windowApp, [], {
    env: { ...process.env, XDG_DATA_HOME: dataHome, HOME: home, XDG_CONFIG_HOME: join(home, '.config') },
    stdio: ['ignore', 'ignore', 'pipe'],
  })
  let stderr = ''
  app.stderr.on('data', (chunk) => (stderr += chunk))
  const results = new Map()
  try {
    const seen = new Set()
    for (;;) {
      const next = await waitForFile(
        downloads,
        (n) => !seen.has(n) && (n.startsWith('ready-') || n === 'done.json' || n === 'failed.json'),
        app
      )
      seen.add(next.name)
      if (next.name === 'failed.json') throw new Error(`the probe failed: ${next.data.error}`)
      if (next.name === 'done.json') break
      const [, view, round] = /^ready-(\w+)-(\d+)\.json$/.exec(next.name)
      if (process.env.BENCH_SHOTS) execFileSync('import', ['-window', 'root', join(process.env.BENCH_SHOTS, `${view}-${round}.png`)])
      execFileSync(input, ['Orvane', `wheel:${POINTER},${NOTCHES},${WHEEL_MS}`])
      const framesName = `frames-${view}-${round}.json`
      const { data } = await waitForFile(downloads, (n) => n === framesName, app)
      const gaps = gapsOf(data.frames)
      const run = { frames: data.frames.length, worst: Math.max(...gaps), wheels: data.wheels, scrolled: data.scrolled }
      if (!results.has(view)) results.set(view, [])
      results.get(view).push(run)
      console.log(
        `${view} round ${round}: ${run.frames} frames in 3 s, longest gap ${run.worst.toFixed(0)} ms ` +
          `(${run.wheels} wheel events, scrolled to ${run.scrolled} px of ${next.data.scrollHeight})`
      )
    }
  } catch (err) {
    console.error(stderr.split('\n').slice(-20).join('\n'))
    console.error(`offered: ${readdirSync(downloads).join(', ')}`)
    throw err
  } finally {
    await endWindow(app)
    if (process.env.BENCH_KEEP) console.log(`kept ${work}`)
    else removeWork(work)
  }

  const worstOf = (runs) => Math.max(...runs.map((r) => r.worst))
  const short = worstOf(results.get('short'))
  for (const [view, runs] of results) {
    const worst = worstOf(runs)
    const frames = runs.map((r) => r.frames).join(', ')
    const line = `${view.padEnd(10)} frames in 3 s: ${frames}; worst gap ${worst.toFixed(0)} ms`
    if (view === 'short') console.log(`${line} (the short page)`)
    else {
      const ratio = worst / short
      console.log(
        `${line}, ${ratio.toFixed(2)}× the short page's (limit ${GAP_LIMIT.toFixed(2)}) ${ratio <= GAP_LIMIT ? 'within the limit' : 'OVER THE LIMIT'}`
      )
    }
  }
}

main().catch((err) => {
  console.error(err)
  process.exit(1)
})
