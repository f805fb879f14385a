// Asset cards in a real browser: the linked events' tags show whole, as many
// as fit the card, then "+N" for the rest, at two window widths; the row's
// tooltip keeps the full list.
import assert from 'node:assert/strict'
import { describe, it } from 'node:test'
import { layoutSteady, navTo, openLoaded, seedOrganisation, useBrowser, withDoor } from './support/harness.js'

useBrowser()

const TITLES = ['年度服务器采购签署仪式', '维修', '机房搬迁第二阶段验收会议', '审批', '续约谈判', '付款', '巡检']

async function seedAssetWithEvents(door, titles) {
  const asset = await door.invoke('add_asset', {
    asset: { name: '服务器采购合同', asset_type: '合同', status: 'active', valid_until: '', event_time: '2025-01-02T10:00' },
    operator: 'System',
  })
  for (const title of titles) {
    const event = await door.invoke('add_event', {
      event: { title, event_type: '合同', status: 'pending', event_time: '2025-01-02T10:00' },
      operator: 'System',
    })
    await door.invoke('add_relationship', { relationship: { event_id: event, asset_id: asset, relation_type: '关联资产' } })
  }
  return asset
}

// The tag row of the card: which tags are drawn and where, next to the list's box.
function tagRow(page, assetId) {
  return page.$eval(`[data-asset-id="${assetId}"] .rc-tags`, (row) => {
    const list = row.querySelector('.rc-tag-list').getBoundingClientRect()
    const drawn = [...row.querySelectorAll('.rc-tag')].filter((t) => getComputedStyle(t).visibility !== 'hidden')
    return {
      tooltip: row.title,
      listRight: list.right,
      tags: drawn.map((t) => ({
        text: t.textContent.trim(),
        right: t.getBoundingClientRect().right,
        more: t.hasAttribute('data-more-tags'),
      })),
    }
  })
}

describe('asset card tags', () => {
  it('show whole, then "+N" for the rest, and refit when the window narrows', async () => {
    await withDoor(async (door) => {
      await seedOrganisation(door)
      const assetId = await seedAssetWithEvents(door, TITLES)
      const { page } = await openLoaded(door)
      await navTo(page, 'assets')
      await page.waitForSelector(`[data-asset-id="${assetId}"] .rc-tags`)
      for (const width of [1280, 980, 1600]) {
        await page.setViewportSize({ width, height: 820 })
        await layoutSteady(page, `[data-asset-id="${assetId}"] .rc-tag`)
        const row = await tagRow(page, assetId)
        assert.equal(row.tooltip, TITLES.join(', '))
        const events = row.tags.filter((t) => !t.more)
        const more = row.tags.filter((t) => t.more)
        assert.ok(events.length >= 1, `${width}: no tag drawn`)
        for (const tag of row.tags) {
          assert.ok(tag.right <= row.listRight + 0.5, `${width}: "${tag.text}" ends at ${tag.right}, the row at ${row.listRight}`)
        }
        assert.deepEqual(events.map((t) => t.text), TITLES.slice(0, events.length))
        assert.deepEqual(more.map((t) => t.text), [`+${TITLES.length - events.length}`], `${width}`)
        // The next tag would not have fitted beside "+N".
        const next = await page.$eval(
          `[data-asset-id="${assetId}"] .rc-tag.rc-tag-out:not([data-more-tags])`,
          (t) => t.getBoundingClientRect().width
        )
        assert.ok(more[0].right + 6 + next > row.listRight, `${width}: one more tag would have fitted`)
      }
      await page.close()
    })
  })
})
