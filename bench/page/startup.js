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
import { execFileSync } from 'node:child_process'
import { join } from 'node:path'
import { openPage, startBrowser, startDoor, waitForStartup } from '../../tests/e2e/support/door.js'
import { STARTUP_COMMANDS } from '../../tests/page/support/startupCommands.js'

const EVENTS = Number(process.env.BENCH_EVENTS ?? 100_000)
const ASSETS = Number(process.env.BENCH_ASSETS ?? 100_000)
const RELATIONSHIPS = Number(process.env.BENCH_RELATIONSHIPS ?? 200_000)
const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 5)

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
       '第 ' || i || ' 条记录的说明', 'active',
       printf('2024-%02d-%02dT%02d:%02d', 1 + i % 12, 1 + i % 28, i % 24, i % 60), ${companyId}, ${ownerId}
FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${ASSETS})
INSERT INTO assets (name, asset_type, responsible_person_id, valid_until, notes, status, company_id)
SELECT '资产 ' || i, CASE i % 3 WHEN 0 THEN '合同' WHEN 1 THEN '设备' ELSE '营业执照' END, ${ownerId},
       date('now', '+' || (i % 400 - 30) || ' days'), '备注 ' || i, 'active', ${companyId}
FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${RELATIONSHIPS})
INSERT INTO relationships (event_id, asset_id, relation_type)
SELECT 1 + i % ${EVENTS}, 1 + (i * 7) % ${ASSETS}, '关联资产' FROM n;
COMMIT;
`
}

async function main() {
  const door = await startDoor()
  await door.invoke('init_db')
  const org = await door.invoke('initialize_organization', {
    name: '基准测试组织',
    orgCategory: 'enterprise',
    ownerName: '测试负责人',
  })
  await door.stop({ keepData: true })

  const database = join(door.dataHome, 'com.halvorine.orvane', 'events.db')
  const seedStart = performance.now()
  execFileSync('sqlite3', [database], { input: seedSql(org.company_id, org.owner_id) })
  console.log(`seeded ${EVENTS} events, ${ASSETS} assets, ${RELATIONSHIPS} relationships in ${((performance.now() - seedStart) / 1000).toFixed(1)} s`)

  const served = await startDoor({ dataHome: door.dataHome })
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
