// Relation intelligence in a real browser against the loopback door: the
// store's members over the lists the page loaded, the self-check against the
// native side's hidden records, and text recognition with the engine that the
// page serves itself.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mkdtempSync, readFileSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { after, describe, it } from 'node:test'
import { openPage, waitForStartup } from './support/door.js'
import { browser, errorsOf, inStore, seedOrganisation, useBrowser, withDoor } from './support/harness.js'

useBrowser()

async function seedLinks(door) {
  const org = await seedOrganisation(door)
  const event = (title, type) =>
    door.invoke('add_event', {
      event: { title, event_type: type, status: 'pending', event_time: '2025-03-01T10:00', company_id: org.company_id },
      operator: 'System',
    })
  const asset = (name, type) =>
    door.invoke('add_asset', {
      asset: { name, asset_type: type, status: 'active', company_id: org.company_id, valid_until: '' },
      operator: 'System',
    })
  const link = (event_id, asset_id) => door.invoke('add_relationship', { relationship: { event_id, asset_id, relation_type: '关联资产' } })
  const audit = await event('锅炉年检', '年检')
  const repair = await event('锅炉维修', '维修')
  const boiler = await asset('一号锅炉', '锅炉')
  const licence = await asset('营业执照', '证照')
  const links = { first: await link(audit, boiler), doubled: await link(audit, boiler), repair: await link(repair, licence) }
  return { org, audit, repair, boiler, licence, links }
}

describe('relation intelligence in the page', () => {
  it('suggests assets for a draft from the loaded lists', async () => {
    await withDoor(async (door) => {
      const { org, boiler } = await seedLinks(door)
      const { page, consoleLines } = await openPage(browser, door)
      await waitForStartup(page)
      const found = await inStore(page, (store, companyId) =>
        store.autoSuggestRelationships({ title: '一号锅炉压力检查', event_type: '年检', description: '', company_id: companyId }), org.company_id)
      assert.equal(found[0].asset_id, boiler)
      assert.deepEqual(found[0].match_reasons, ['同公司: 星河科技', '强类型关联: "年检" ↔ "锅炉"', '标题/描述包含资产名称"一号锅炉"', '描述包含类型关键词"锅炉"'])
      assert.equal(found[0].score, 3 + 4.5 + 4 + 1.5)
      assert.deepEqual(errorsOf(consoleLines), [])
      await page.close()
    })
  })

  it('self-check: a duplicate is found and repaired; links to a revoked event and an archived asset stay valid', async () => {
    await withDoor(async (door) => {
      const { audit, repair, licence, links } = await seedLinks(door)
      const { page, consoleLines } = await openPage(browser, door)
      await waitForStartup(page)
      const check = () => inStore(page, async (store) => {
        await store.loadAllRelationships()
        return (await store.selfCheckGraph()).filter((i) => i.severity !== 'info')
      })
      const first = await check()
      assert.deepEqual(first.map((i) => [i.type, i.entity_type, i.entity_id, i.repairable]), [
        ['duplicate_relation', 'relationship', links.doubled, true],
      ])
      await inStore(page, (store, id) => store.deleteRelationship(id), links.doubled)

      await inStore(page, (store, args) => store.revokeEvent(args.repair, '重复录入'), { repair })
      await inStore(page, (store, args) => store.archiveAsset(args.licence, '过期'), { licence })
      await inStore(page, (store) => store.loadAllRelationships())
      const after = await check()
      assert.deepEqual(after, [])
      const remaining = await door.invoke('get_all_relationships')
      assert.deepEqual(remaining.map((r) => r.id), [links.first, links.repair])
      assert.ok(remaining.some((r) => r.event_id === audit))
      assert.deepEqual(errorsOf(consoleLines), [])
      await page.close()
    })
  })
})

describe('text recognition served by the door', () => {
  const folder = mkdtempSync(join(tmpdir(), 'orvane-ocr-e2e-'))
  after(() => rmSync(folder, { recursive: true, force: true }))

  it('recognises a picture with the engine from the page origin and nothing else', async () => {
    await withDoor(async (door) => {
      const png = join(folder, 'licence.png')
      execFileSync(process.env.ORVANE_CONVERT ?? '/usr/bin/convert', [
        '-size', '1000x400', 'xc:white', '-font', 'Noto-Sans-CJK-SC', '-pointsize', '44', '-fill', 'black',
        '-annotate', '+40+80', '公司名称：星河科技有限公司', '-annotate', '+40+170', '法定代表人：李明',
        '-annotate', '+40+260', '有效期至：2030-12-31', '-annotate', '+40+350', '合同金额：5万元', png,
      ])
      await door.invoke('init_db')
      const { page, consoleLines } = await openPage(browser, door)
      const foreign = []
      const served = []
      // The door answers the delayed update check with 400 (it has no updater);
      // every other request must succeed.
      const failed = []
      page.on('request', (req) => {
        if (!req.url().startsWith(door.origin) && !req.url().startsWith('data:') && !req.url().startsWith('blob:')) foreign.push(req.url())
      })
      page.on('response', (res) => {
        if (res.status() >= 400 && !res.url().includes('/ipc/plugin%3Aupdater')) failed.push(res.url())
        if (res.url().includes('/ocr/')) served.push([new URL(res.url()).pathname, res.status(), res.headers()['content-type'].split(';')[0]])
      })
      await waitForStartup(page)
      const dataUrl = `data:image/png;base64,${readFileSync(png).toString('base64')}`
      const fields = await inStore(page, (store, image) => store.ocrImage(image), dataUrl)
      assert.deepEqual(fields, { company_name: '星河科技有限公司', legal_person: '李明', valid_until: '2030-12-31', amount: '5万' })
      assert.deepEqual(foreign, [])
      assert.deepEqual(failed, [])
      assert.deepEqual(served.sort(), [
        ['/ocr/core/tesseract-core-simd-lstm.wasm.js', 200, 'text/javascript'],
        ['/ocr/lang/chi_sim.traineddata.gz', 200, 'application/octet-stream'],
        ['/ocr/worker.min.js', 200, 'text/javascript'],
      ])
      assert.deepEqual(errorsOf(consoleLines).filter((l) => !l.text.startsWith('Failed to load resource')), [])
      await page.close()
    })
  })
})
