// Page start-up benchmark: in headless Chromium against the loopback door,
// the time from navigation to the end of the page's start-up load, next to the
// time the native core alone needs to answer the same ten commands, measured
// by the same browser calling the door in the same run.
//
// Data: 100,000 events, 100,000 assets and 200,000 relationships (counts can
// be changed with BENCH_EVENTS, BENCH_ASSETS, BENCH_RELATIONSHIPS), written
// with the sqlite3 shell into a database whose schema init_db created.
//
//   node bench/page/startup.js        (needs build/src/main/orvane-serve and dist/)
import { openPage, startBrowser, startDoor, waitForStartup } from '../../tests/e2e/support/door.js'
import { STARTUP_COMMANDS } from '../../tests/page/support/startupCommands.js'
import { median, seedLargeDataFolder } from './seed.js'

const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 5)

async function main() {
  const dataHome = await seedLargeDataFolder()
  const served = await startDoor({ dataHome })
  const browser = await startBrowser()
  // The door compresses replies for clients that accept it, at a cost that
  // grows with the reply; both measurements ask for plain replies unless
  // BENCH_COMPRESSED=1, so they compare the page with the core, not the encoder.
  if (process.env.BENCH_COMPRESSED !== '1') {
    await browser.context.setExtraHTTPHeaders({ 'Accept-Encoding': 'identity' })
  }
  try {
    const native = []
    const page = []
    for (let round = 0; round < ROUNDS; round++) {
      // The native core alone: the ten commands in order, each reply read whole.
      const probe = await browser.context.newPage()
      await probe.goto(`${served.origin}/nothing-here`)
      native.push(
        await probe.evaluate(
          async ({ commands, key }) => {
            const start = performance.now()
            for (const name of commands) {
              const response = await fetch(`/ipc/${name}`, {
                method: 'POST',
                headers: { 'X-Orvane-Key': key, 'Content-Type': 'application/json' },
                body: '{}',
              })
              await response.arrayBuffer()
              if (response.status !== 200) throw new Error(`${name}: ${response.status}`)
            }
            return performance.now() - start
          },
          { commands: STARTUP_COMMANDS, key: served.key }
        )
      )
      await probe.close()

      // The page: navigation to the end of its start-up load.
      const { page: shell, consoleLines } = await openPage(browser, served)
      await waitForStartup(shell)
      page.push(await shell.evaluate(() => performance.getEntriesByName('orvane-startup-loaded')[0].startTime))
      const errors = consoleLines.filter((l) => l.type === 'error' || l.type === 'pageerror')
      if (errors.length > 0) throw new Error(`the page logged errors: ${JSON.stringify(errors)}`)
      await shell.close()
    }
    const nativeMs = median(native)
    const pageMs = median(page)
    const ratio = pageMs / nativeMs
    console.log(`native core, ten commands:      ${native.map((v) => v.toFixed(0)).join(', ')} ms (median ${nativeMs.toFixed(0)} ms)`)
    console.log(`page, navigation to loaded:     ${page.map((v) => v.toFixed(0)).join(', ')} ms (median ${pageMs.toFixed(0)} ms)`)
    console.log(`ratio page / native: ${ratio.toFixed(2)} (limit 2.00) ${ratio <= 2 ? 'within the limit' : 'OVER THE LIMIT'}`)
  } finally {
    await browser.close()
    await served.stop()
  }
}

main().catch((err) => {
  console.error(err)
  process.exit(1)
})
