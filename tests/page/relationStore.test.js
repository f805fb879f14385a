// The store's relation members: they read the store's lists as they stand,
// share the affinity cache, and the self-check learns the hidden records.
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { createFakeBridge } from './support/fakeBridge.js'
import { markLoaded } from './support/loadedLists.js'

vi.mock('../../frontend/src/bridge.js', () => import('./support/bridgeMock.js'))

import { invoke } from '../../frontend/src/bridge.js'
import { useEventsStore } from '../../frontend/src/stores/events.js'

let bridge
let store

beforeEach(() => {
  bridge = createFakeBridge()
  invoke.mockImplementation(bridge.invoke)
  setActivePinia(createPinia())
  store = useEventsStore()
})

const rule = (weight) => [{ id: 1, category: 'event', name: '设备维修', relation_rules: JSON.stringify([{ target_type: '设备', weight }]) }]

describe('affinity cache in the store', () => {
  it('keeps values until the custom types are loaded, and through a failed load', async () => {
    expect(store.computeTypeAffinity('设备维修', '设备')).toBe(3)
    bridge.set('get_custom_types', rule(1))
    store.customTypes = rule(1)
    expect(store.computeTypeAffinity('设备维修', '设备')).toBe(3) // cached
    await store.loadCustomTypes()
    expect(store.computeTypeAffinity('设备维修', '设备', 'enterprise')).toBe(1.5)
    bridge.fail('get_custom_types', 'boom')
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    await store.loadCustomTypes()
    expect(store.customTypes).toEqual([])
    expect(store.computeTypeAffinity('设备维修', '设备')).toBe(1) // cache kept
    store.invalidateAffinityCache()
    expect(store.computeTypeAffinity('设备维修', '设备')).toBe(3)
  })

  it('a relationship added later does not change a cached affinity', () => {
    store.events = [{ id: 1, event_type: '巡检' }]
    store.assets = [{ id: 2, asset_type: '锅炉', name: '一号' }]
    expect(store.computeTypeAffinity('巡检', '锅炉')).toBe(0)
    store.relationships = [{ id: 1, event_id: 1, asset_id: 2 }]
    expect(store.computeTypeAffinity('巡检', '锅炉')).toBe(0)
    expect(store.autoSuggestRelationships({ event_type: '巡检' })).toEqual([])
    store.invalidateAffinityCache()
    expect(store.autoSuggestRelationships({ event_type: '巡检' })).toEqual([
      { asset_id: 2, asset_name: '一号', asset_type: '锅炉', score: 4, match_reasons: ['强类型关联: "巡检" ↔ "锅炉"'], auto_selected: true },
    ])
  })
})

describe('the store exposes every relation member over its lists', () => {
  it('answers from the lists it holds', () => {
    store.companies = [{ id: 1, name: '星河', org_category: 'school' }]
    store.persons = [{ id: 7, name: '王工', department: '设备部', company_id: 1 }, { id: 8, name: '李工', department: '设备部', company_id: 1 }]
    store.events = [{ id: 1, title: '年检', event_type: '检查', person_id: 7 }, { id: 2, title: '年检复查', event_type: '检查', person_id: 7 }]
    store.assets = [{ id: 3, name: '锅炉', asset_type: '设备', company_id: 1 }, { id: 4, name: '锅炉二', asset_type: '设备', company_id: 1 }]
    store.relationships = [{ id: 1, event_id: 1, asset_id: 3 }, { id: 2, event_id: 2, asset_id: 3 }]
    expect(store.computeTextSimilarity('实验设备', '设备')).toBeCloseTo(1 / 3, 12)
    expect(store.extractKeywordsFromType('实验设备')).toEqual(['实验设备', '实验', '验设', '设备'])
    expect(store.autoSuggestRelationships({ title: '锅炉检修', company_id: 1 }).map((s) => s.asset_id)).toEqual([3, 4])
    expect(store.findRelatedEvents({ title: '年检', event_type: '检查', person_id: 7 }).map((s) => s.event_id)).toEqual([1, 2])
    expect(store.findRelatedAssets(3).map((s) => s.target_asset_id)).toEqual([4])
    expect(store.findPersonRelations(7).map((s) => s.target_person_id)).toEqual([8])
    expect(store.discoverTransitiveRelations().map((g) => g.between)).toEqual(['事件 ↔ 事件', '人员 → 资产'])
    expect(store.queryEntityGraph('asset', 3).summary.split('\n')[0]).toBe('【资产】锅炉')
    expect(store.parseOcrTextEnhanced('法人代表：张三').result).toEqual({ legal_person: '张三' })
    expect(bridge.calls).toEqual([])
  })
})

describe('selfCheckGraph in the store', () => {
  const graph = {
    edges: [],
    nodes: [
      { entity_id: 1, entity_type: 'event', id: 'event_1', label: 'a', status: 'pending', sub_label: 'x' },
      { entity_id: 9, entity_type: 'event', id: 'event_9', label: 'r', status: '已撤销', sub_label: 'x' },
      { entity_id: 2, entity_type: 'asset', id: 'asset_2', label: 'b', status: 'active', sub_label: 'y' },
      { entity_id: 8, entity_type: 'asset', id: 'asset_8', label: 'z', status: '已失效', sub_label: 'y' },
    ],
  }

  beforeEach(() => {
    markLoaded(store)
    store.events = [{ id: 1, title: 'a', event_type: '其他' }]
    store.assets = [{ id: 2, name: 'b', asset_type: 'y', company_id: 1 }]
  })

  it('leaves out the lists that are not loaded, names them, and asks the database for their kind', async () => {
    bridge.set('get_graph_data', graph)
    // An orphaned entity relationship and a link to a missing asset, in lists
    // whose last loads failed (they hold an older reply).
    store.entityRelationships = [{ id: 4, source_type: 'event', source_id: 1, target_type: 'asset', target_id: 66 }]
    store.relationships = [{ id: 1, event_id: 1, asset_id: 2, relation_type: '关联资产' }]
    store.listStatus.entityRelationships = 'failed'
    store.listStatus.events = 'failed'
    const report = await store.selfCheckReport()
    expect(report).toEqual({
      issues: [],
      unchecked: [
        { list: 'events', status: 'failed' },
        { list: 'entityRelationships', status: 'failed' },
      ],
    })
    // The event end of the link is judged by the database, not by the failed list.
    expect(bridge.names()).toEqual(['get_graph_data'])
    store.listStatus.entityRelationships = 'loaded'
    store.listStatus.events = 'loaded'
    expect((await store.selfCheckReport()).issues.map((i) => i.message)).toEqual(['实体关系 #4 目标引用不存在: asset ID 66'])
    expect(await store.selfCheckGraph()).toEqual((await store.selfCheckReport()).issues)
  })

  it('sends nothing when every end is in the lists', async () => {
    store.relationships = [{ id: 1, event_id: 1, asset_id: 2, relation_type: '关联资产' }, { id: 2, event_id: 1, asset_id: 2, relation_type: '关联资产' }]
    const issues = await store.selfCheckGraph()
    expect(issues.map((i) => [i.type, i.entity_id, i.repairable])).toEqual([['duplicate_relation', 2, true]])
    expect(bridge.names()).toEqual([])
  })

  it('reads the database ids once when an end is hidden and keeps links to revoked and archived records', async () => {
    bridge.set('get_graph_data', graph)
    store.relationships = [
      { id: 1, event_id: 9, asset_id: 2, relation_type: '关联资产' },
      { id: 2, event_id: 1, asset_id: 8, relation_type: '关联资产' },
      { id: 3, event_id: 1, asset_id: 77, relation_type: '关联资产' },
    ]
    const issues = await store.selfCheckGraph()
    expect(bridge.calls).toEqual([{ name: 'get_graph_data', args: {} }])
    expect(issues.map((i) => [i.message, i.repairable])).toEqual([
      ['关系 #3 引用了不存在的资产 ID: 77', true],
      ['事件"a"关联了已删除的资产 ID: 77', false],
    ])
  })

  it('keeps what the read told while the lists stay and it decides every unloaded end', async () => {
    bridge.set('get_graph_data', graph)
    const reads = () => bridge.names().filter((n) => n === 'get_graph_data').length
    store.relationships = [{ id: 1, event_id: 9, asset_id: 2, relation_type: '关联资产' }]
    await store.selfCheckGraph()
    store.relationships = [...store.relationships, { id: 2, event_id: 1, asset_id: 5, relation_type: '关联资产' }]
    const issues = await store.selfCheckGraph() // asset 5 is below the highest asset id read: known missing
    expect(issues.map((i) => i.message)).toEqual(['关系 #2 引用了不存在的资产 ID: 5', '事件"a"关联了已删除的资产 ID: 5'])
    expect(reads()).toBe(1)
    store.relationships = [...store.relationships, { id: 3, event_id: 1, asset_id: 50, relation_type: '关联资产' }]
    await store.selfCheckGraph() // asset 50 is above it: it may have been added since
    expect(reads()).toBe(2)
    store.events = [...store.events]
    await store.selfCheckGraph() // a reloaded list: read again
    expect(reads()).toBe(3)
  })

  it('rejects with "图谱检查失败" when the database ids cannot be read', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    bridge.fail('get_graph_data', 'events: disk I/O error')
    store.relationships = [{ id: 1, event_id: 9, asset_id: 2, relation_type: '关联资产' }]
    await expect(store.selfCheckGraph()).rejects.toThrow('图谱检查失败')
  })
})
