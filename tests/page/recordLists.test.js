import { describe, expect, it } from 'vitest'
import {
  awaitingRecords,
  displayedRecords,
  linkIndex,
  linkedNames,
  cachedLinkedNames,
  personName,
  recordCountText,
  shownLinkedNames,
  recordsById,
} from '../../frontend/src/lib/recordLists.js'

const all = [
  { id: 1, event_type: '合同' },
  { id: 2, event_type: '会议' },
  { id: 3, event_type: '合同' },
]
const hits = [{ id: 2, event_type: '会议' }, { id: 3, event_type: '合同' }]

describe('displayedRecords', () => {
  // [case, query, loading, filtered, type filter, ids shown]
  it.each([
    ['no search, all types', '', false, hits, '全部', [1, 2, 3]],
    ['no search, one type', '', false, hits, '合同', [1, 3]],
    ['a type outside the buttons only under 全部', '', false, hits, '付款', []],
    ['spaces only count as no search', '   ', false, [], '全部', [1, 2, 3]],
    ['search ended: hits, then the type', '合', false, hits, '合同', [3]],
    ['search ended with nothing', '合', false, [], '全部', []],
    ['search running: hits as they stand, no type', '合', true, hits, '合同', [2, 3]],
    ['search running with nothing yet', '合', true, [], '合同', []],
  ])('%s', (_case, query, loading, filtered, typeFilter, ids) => {
    const shown = displayedRecords({ query, loading, filtered, all, typeFilter, typeKey: 'event_type' })
    expect(shown.map((r) => r.id)).toEqual(ids)
  })
})

describe('awaitingRecords', () => {
  it.each([
    [false, '', true],
    [false, '   ', true],
    [false, '合同', false],
    [true, '', false],
    [true, '合同', false],
  ])('loaded %s, search %j: waits %s', (loaded, query, waits) => {
    expect(awaitingRecords({ loaded, query })).toBe(waits)
  })
})

describe('recordCountText', () => {
  it.each([
    [{ awaiting: true, loadFailed: false, searchFailed: false }, '正在加载…'],
    [{ awaiting: true, loadFailed: true, searchFailed: false }, '未能加载'],
    [{ awaiting: false, loadFailed: true, searchFailed: true }, '搜索失败'],
    [{ awaiting: false, loadFailed: false, searchFailed: true }, '搜索失败'],
    [{ awaiting: false, loadFailed: true, searchFailed: false }, '共 3 条事件'],
    [{ awaiting: false, loadFailed: false, searchFailed: false }, '共 3 条事件'],
  ])('%j → %s', (state, text) => {
    expect(recordCountText(state, '共 3 条事件')).toBe(text)
  })
})

describe('link lookups', () => {
  const links = [
    { id: 10, event_id: 1, asset_id: 7, relation_type: '关联资产' },
    { id: 11, event_id: 1, asset_id: null, person_id: 4, relation_type: '负责人' },
    { id: 12, event_id: 2, asset_id: 8, relation_type: '关联资产' },
    { id: 13, event_id: 1, asset_id: 9, relation_type: '关联资产' },
    { id: 14, event_id: 1, asset_id: 7, relation_type: '关联资产' },
    { id: 15, event_id: 1, asset_id: 99, relation_type: '关联资产' },
  ]
  const assetMap = { 7: { id: 7, name: '合同A' }, 8: { id: 8, name: '执照B' }, 9: { id: 9, name: '域名C' } }

  it('names the linked records in link order, duplicates kept, unknown ids skipped', () => {
    const byEvent = linkIndex(links, 'event_id', 'asset_id')
    expect(linkedNames(byEvent, 1, assetMap, 'name')).toEqual(['合同A', '域名C', '合同A'])
    expect(linkedNames(byEvent, 3, assetMap, 'name')).toEqual([])
    const events = recordsById([{ id: 1, title: '签约' }, { id: 2, title: '年检' }])
    expect(linkedNames(linkIndex(links, 'asset_id', 'event_id'), 7, events, 'title')).toEqual(['签约', '签约'])
  })

  // [person id, state of the people list, name shown]
  it.each([
    [5, undefined, '周航'],
    [5, 'loaded', '周航'],
    [6, 'loaded', ''], // a person without a name
    [404, 'loaded', ''],
    [null, 'loaded', ''],
    [5, 'failed', '未能加载'],
    [404, 'loading', '正在加载…'],
    [null, 'failed', ''], // no one named: nothing is missing
  ])('personName(%s) with the people %s', (id, status, name) => {
    expect(personName({ 5: { name: '周航' }, 6: { name: '' } }, id, status)).toBe(name)
  })

  // [state of the links, state of the assets, names shown for event 1 and 3]
  it.each([
    ['loaded', 'loaded', ['合同A', '域名C', '合同A'], []],
    ['failed', 'loaded', ['未能加载'], ['未能加载']],
    ['loaded', 'failed', ['未能加载'], ['未能加载']],
    ['loading', 'failed', ['正在加载…'], ['正在加载…']],
  ])('shownLinkedNames with the links %s and the assets %s', (relationships, assets, first, third) => {
    const namesOf = shownLinkedNames(
      cachedLinkedNames(linkIndex(links, 'event_id', 'asset_id'), assetMap, 'name'),
      ['relationships', 'assets'],
      { relationships, assets }
    )
    expect(namesOf(1)).toEqual(first)
    expect(namesOf(3)).toEqual(third)
    // The same array each time, so a card drawn again is not rendered anew.
    expect(namesOf(1)).toBe(namesOf(1))
  })
})
