// The large data set of the page benchmarks: 100,000 events, 100,000 assets and
// 200,000 relationships (BENCH_EVENTS, BENCH_ASSETS, BENCH_RELATIONSHIPS change
// the counts), written with the sqlite3 shell into a database whose schema
// init_db created, under one organisation with its owner.
import { execFileSync } from 'node:child_process'
import { join } from 'node:path'
import { startDoor } from '../../tests/e2e/support/door.js'

export const EVENTS = Number(process.env.BENCH_EVENTS ?? 100_000)
export const ASSETS = Number(process.env.BENCH_ASSETS ?? 100_000)
export const RELATIONSHIPS = Number(process.env.BENCH_RELATIONSHIPS ?? 200_000)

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

// Creates a data folder with the large data set and returns its path (the
// XDG_DATA_HOME to start the door with).
export async function seedLargeDataFolder() {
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
  console.log(
    `seeded ${EVENTS} events, ${ASSETS} assets, ${RELATIONSHIPS} relationships in ${((performance.now() - seedStart) / 1000).toFixed(1)} s`
  )
  return door.dataHome
}

export function median(values) {
  const sorted = [...values].sort((a, b) => a - b)
  const mid = Math.floor(sorted.length / 2)
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2
}
