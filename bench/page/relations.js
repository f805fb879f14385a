// Relation intelligence benchmark: in headless Chromium against the loopback
// door, the store's `autoSuggestRelationships` and `findRelatedEvents` for one
// draft and `selfCheckGraph` for the whole store, next to the page's start-up
// load of the same data, measured in the same run.
//
// Data: 100,000 events, 100,000 assets and 200,000 relationships (BENCH_EVENTS,
// BENCH_ASSETS, BENCH_RELATIONSHIPS change them), and a second, smaller set of
// 10,000 / 10,000 / 20,000 on which the linear reference forms of the tests
// (tests/page/support/relationsLinear.js) run side by side. Every
// thousandth event is revoked, so the first self-check of a page has to learn
// the hidden records from `get_graph_data`.
//
//   npm run bench:relations        (needs build/src/main/orvane-serve and dist/)
import { execFileSync } from 'node:child_process'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { build } from 'vite'
import { openPage, startBrowser, startDoor, waitForStartup } from '../../tests/e2e/support/door.js'

const LARGE = {
  events: Number(process.env.BENCH_EVENTS ?? 100_000),
  assets: Number(process.env.BENCH_ASSETS ?? 100_000),
  relationships: Number(process.env.BENCH_RELATIONSHIPS ?? 200_000),
}
const SMALL = { events: 10_000, assets: 10_000, relationships: 20_000 }
const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 3)
const CALLS = Number(process.env.BENCH_CALLS ?? 5)

function median(values) {
  const sorted = [...values].sort((a, b) => a - b)
  const mid = Math.floor(sorted.length / 2)
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2
}

function seedSql({ events, assets, relationships }, companyId, ownerId) {
  return `
BEGIN;
INSERT INTO persons (name, department, company_id) VALUES ('二号负责人', '法务', ${companyId});
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${events})
INSERT INTO events (title, event_type, description, status, event_time, company_id, person_id)
SELECT CASE i % 5 WHEN 0 THEN '合同评审 ' WHEN 1 THEN '设备巡检 ' WHEN 2 THEN '年度审计 ' WHEN 3 THEN '会议 ' ELSE '证照年检 ' END || i,
       CASE i % 6 WHEN 0 THEN '合同签署' WHEN 1 THEN '审批' WHEN 2 THEN 'meeting' WHEN 3 THEN '设备维护' WHEN 4 THEN '其他' ELSE '合规' END,
       '第 ' || i || ' 条记录的说明', CASE WHEN i % 1000 = 0 THEN '已撤销' ELSE 'active' END,
       printf('2024-%02d-%02dT%02d:%02d', 1 + i % 12, 1 + i % 28, i % 24, i % 60), ${companyId},
       CASE i % 3 WHEN 0 THEN NULL ELSE ${ownerId} + i % 2 END
FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${assets})
INSERT INTO assets (name, asset_type, responsible_person_id, valid_until, notes, status, company_id)
SELECT CASE i % 4 WHEN 0 THEN '供应合同 ' WHEN 1 THEN '锅炉 ' WHEN 2 THEN '营业执照 ' ELSE '资产 ' END || i,
       CASE i % 5 WHEN 0 THEN '合同' WHEN 1 THEN '设备' WHEN 2 THEN '营业执照' WHEN 3 THEN '实验设备' ELSE '文书' END,
       CASE i % 4 WHEN 0 THEN NULL ELSE ${ownerId} + i % 2 END,
       date('now', '+' || (i % 400 - 30) || ' days'), '备注 ' || i || ' 年度审查', 'active',
       CASE i % 7 WHEN 0 THEN NULL ELSE ${companyId} END
FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${relationships})
INSERT INTO relationships (event_id, asset_id, relation_type)
SELECT 1 + i % ${events}, 1 + (i * 7 + i / ${events}) % ${assets}, '关联资产' FROM n;
COMMIT;
`
}

// A data folder with the organisation and the seeded records.
async function seededDoor(counts) {
  const door = await startDoor()
  await door.invoke('init_db')
  const org = await door.invoke('initialize_organization', { name: '基准测试组织', orgCategory: 'enterprise', ownerName: '测试负责人' })
  await door.stop({ keepData: true })
  const database = join(door.dataHome, 'com.halvorine.orvane', 'events.db')
  execFileSync('sqlite3', [database], { input: seedSql(counts, org.company_id, org.owner_id) })
  return { dataHome: door.dataHome, org }
}

// The linear reference forms, bundled for the page as one script.
async function linearFormsScript() {
  const output = await build({
    configFile: false,
    logLevel: 'silent',
    build: {
      write: false,
      minify: false,
      lib: {
        entry: fileURLToPath(new URL('../../tests/page/support/relationsLinear.js', import.meta.url)),
        formats: ['iife'],
        name: 'RelationsLinear',
      },
    },
  })
  return output[0].output[0].code
}

// Runs in the page: times each member CALLS times (the affinity cache emptied
// before each suggestion call, so every call starts cold).
async function measureMembers(page, { draft, calls, linear }) {
  return page.evaluate(
    async ({ draft, calls, linear }) => {
      const store = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('events')
      const lists = () => ({
        companies: store.companies, persons: store.persons, events: store.events, assets: store.assets,
        relationships: store.relationships, customTypes: store.customTypes, entityRelationships: store.entityRelationships,
        attachments: store.attachments, projects: store.projects,
      })
      const time = async (fn) => {
        const start = performance.now()
        const result = await fn()
        return [performance.now() - start, Array.isArray(result) ? result.length : 0]
      }
      const out = {}
      const record = (name, [ms, count]) => {
        out[name] ??= { ms: [], count }
        out[name].ms.push(ms)
      }
      // The first check of the page reads get_graph_data (links reach revoked
      // events); later checks over the same event, asset and person lists recall it.
      record('selfCheckGraph, first (reads)', await time(() => store.selfCheckGraph()))
      for (let i = 0; i < calls; i += 1) {
        store.invalidateAffinityCache()
        record('autoSuggestRelationships', await time(() => store.autoSuggestRelationships(draft)))
        store.invalidateAffinityCache()
        record('findRelatedEvents', await time(() => store.findRelatedEvents(draft)))
        record('selfCheckGraph, again', await time(() => store.selfCheckGraph()))
        record('get_graph_data alone', await time(() => store.getGraphData()))
        // The same check when every end is in the lists (the links to revoked events left out): no read.
        const all = store.relationships
        const loaded = new Set(store.events.map((e) => e.id))
        store.relationships = all.filter((r) => !r.event_id || loaded.has(r.event_id))
        record('selfCheckGraph, all ends loaded', await time(() => store.selfCheckGraph()))
        store.relationships = all
        if (linear) {
          const L = window.RelationsLinear
          record('linear autoSuggest', await time(() => L.linearAutoSuggest(draft, lists(), new Map(), Date.now())))
          record('linear findRelatedEvents', await time(() => L.linearRelatedEvents(draft, lists(), new Map())))
          const hidden = { events: [], assets: [], persons: [] }
          record('linear selfCheck (lists only)', await time(() => L.linearSelfCheck(lists(), hidden)))
        }
      }
      return out
    },
    { draft, calls, linear }
  )
}

async function runScale(browser, counts, { linear }) {
  const { dataHome, org } = await seededDoor(counts)
  const door = await startDoor({ dataHome })
  const script = linear ? await linearFormsScript() : null
  try {
    const startups = []
    let members = null
    for (let round = 0; round < ROUNDS; round++) {
      const { page, consoleLines } = await openPage(browser, door)
      await waitForStartup(page)
      startups.push(await page.evaluate(() => performance.getEntriesByName('orvane-startup-loaded')[0].startTime))
      if (round === ROUNDS - 1) {
        if (script) await page.addScriptTag({ content: script })
        const draft = {
          title: '合同 资产 123 年度审查', event_type: '合同签署', description: '审查供应合同与锅炉 77 的备注',
          company_id: org.company_id, person_id: org.owner_id, event_time: '2024-05-01T10:00',
        }
        members = await measureMembers(page, { draft, calls: CALLS, linear })
      }
      const errors = consoleLines.filter((l) => l.type === 'pageerror')
      if (errors.length > 0) throw new Error(`the page failed: ${JSON.stringify(errors)}`)
      await page.close()
    }
    return { startup: median(startups), startups, members }
  } finally {
    await door.stop()
  }
}

function report(label, counts, { startup, startups, members }) {
  console.log(`\n${label}: ${counts.events} events, ${counts.assets} assets, ${counts.relationships} relationships`)
  console.log(`  start-up load (navigation to loaded): ${startups.map((v) => v.toFixed(0)).join(', ')} ms, median ${startup.toFixed(0)} ms`)
  for (const [name, { ms, count }] of Object.entries(members)) {
    const m = median(ms)
    console.log(`  ${name.padEnd(32)} median ${m.toFixed(1).padStart(8)} ms  (${(m / startup).toFixed(3)}× start-up; ${count} results; runs ${ms.map((v) => v.toFixed(0)).join(', ')})`)
  }
}

async function main() {
  const browser = await startBrowser()
  // Plain replies, as in the start-up benchmark: the page is compared with the core, not the encoder.
  await browser.context.setExtraHTTPHeaders({ 'Accept-Encoding': 'identity' })
  try {
    report('large', LARGE, await runScale(browser, LARGE, { linear: false }))
    report('small', SMALL, await runScale(browser, SMALL, { linear: true }))
    console.log('\nThe first selfCheckGraph reads get_graph_data (links reach revoked events, which the lists hide); later ones recall it.')
  } finally {
    await browser.close()
  }
}

main().catch((err) => {
  console.error(err)
  process.exit(1)
})
