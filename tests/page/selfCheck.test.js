import { describe, expect, it } from 'vitest'
import {
  checkedLists,
  databaseIdsFromGraph,
  needsDatabaseIds,
  selfCheckGraph,
} from '../../frontend/src/lib/selfCheck.js'

const EMPTY = { companies: [], persons: [], events: [], assets: [], relationships: [], entityRelationships: [] }

// The store's lists: revoked event 20 and archived asset 30 are hidden from them.
const FIXTURE = {
  companies: [{ id: 1, name: '星河科技' }],
  persons: [{ id: 7, name: '王工' }],
  events: [
    { id: 1, title: '年检', event_type: '检查', person_id: 7 },
    { id: 2, title: '维修', event_type: '检查', person_id: 7 },
    { id: 3, title: '孤立事件', event_type: '会议' },
    { id: 4, title: '杂项', event_type: '其他' },
    { id: 5, title: '附件事件', event_type: '会议' },
    { id: 6, title: '缺人', event_type: '会议', person_id: 99 },
  ],
  assets: [
    { id: 11, name: '锅炉', asset_type: '设备', responsible_person_id: 7 },
    { id: 12, name: '阀门', asset_type: '设备', responsible_person_id: 7 },
    { id: 13, name: '孤立资产', asset_type: '设备' },
    { id: 14, name: '缺人资产', asset_type: '设备', responsible_person_id: 98 },
  ],
  relationships: [
    { id: 1, event_id: 1, asset_id: 11, relation_type: '关联资产' },
    { id: 2, event_id: 1, asset_id: 11, relation_type: '关联资产' },
    { id: 3, event_id: 1, asset_id: 11, person_id: 7, relation_type: '关联资产' },
    { id: 4, event_id: 20, asset_id: 12, relation_type: '关联资产' },
    { id: 5, event_id: 2, asset_id: 30, relation_type: '关联资产' },
    { id: 6, event_id: 2, asset_id: 40, relation_type: '关联资产' },
    { id: 7, event_id: 50, asset_id: 12, relation_type: '关联资产' },
    { id: 8, event_id: 5, attachment_id: 3, relation_type: '附件' },
    { id: 9, event_id: 2, asset_id: 41, person_id: 7, relation_type: '关联资产' },
  ],
  entityRelationships: [
    { id: 1, source_type: 'event', source_id: 20, target_type: 'asset', target_id: 30, relation_label: '', relation_direction: 'both' },
    { id: 2, source_type: 'project', source_id: 5, target_type: 'company', target_id: 1, relation_label: '属于', relation_direction: 'both' },
    { id: 3, source_type: 'asset', source_id: 11, target_type: 'person', target_id: 97, relation_label: '保管', relation_direction: 'both' },
    { id: 4, source_type: 'event', source_id: 1, target_type: 'asset', target_id: 11, relation_label: '维护', relation_direction: 'both' },
    { id: 5, source_type: 'event', source_id: 1, target_type: 'asset', target_id: 11, relation_label: '维护', relation_direction: 'both' },
    { id: 6, source_type: 'event', source_id: 1, target_type: 'asset', target_id: 11, relation_label: '签署', relation_direction: 'both' },
    { id: 7, source_type: 'asset', source_id: 11, target_type: 'event', target_id: 1, relation_label: '维护', relation_direction: 'both' },
  ],
}

// What get_graph_data lists: every record of the database, the hidden ones included.
const GRAPH = {
  edges: [],
  nodes: [
    ...[1, 2, 3, 4, 5, 6, 20].map((id) => ({ entity_id: id, entity_type: 'event', id: `event_${id}` })),
    ...[11, 12, 13, 14, 30].map((id) => ({ entity_id: id, entity_type: 'asset', id: `asset_${id}` })),
    { entity_id: 7, entity_type: 'person', id: 'person_7' },
  ],
}

function row(issue) {
  const out = [issue.type, issue.severity, issue.message, issue.entity_type, issue.entity_id, issue.repairable]
  if (issue.related_ids) out.push(issue.related_ids)
  return out
}

describe('selfCheckGraph over the whole fixture', () => {
  it('reports every rule in order; links to the revoked event and the archived asset are valid', () => {
    const issues = selfCheckGraph(FIXTURE, databaseIdsFromGraph(GRAPH)).map(row)
    expect(issues).toEqual([
      ['orphaned_relationship', 'error', '关系 #6 引用了不存在的资产 ID: 40', 'relationship', 6, true],
      ['orphaned_relationship', 'error', '关系 #7 引用了不存在的事件 ID: 50', 'relationship', 7, true],
      ['orphaned_relationship', 'error', '关系 #9 引用了不存在的资产 ID: 41', 'relationship', 9, false],
      ['duplicate_relation', 'warning', '事件 #1 与资产 #11 存在重复关联', 'relationship', 2, true],
      ['duplicate_relation', 'warning', '事件 #1 与资产 #11 存在重复关联', 'relationship', 3, false],
      ['inconsistent_data', 'error', '事件"维修"关联了已删除的资产 ID: 40', 'event', 2, false, [40]],
      ['inconsistent_data', 'error', '事件"维修"关联了已删除的资产 ID: 41', 'event', 2, false, [41]],
      ['missing_relation', 'info', '事件"孤立事件"暂无任何关联（无资产、无负责人、无公司）', 'event', 3, false],
      ['missing_relation', 'info', '资产"孤立资产"暂无任何关联关系', 'asset', 13, false],
      ['missing_relation', 'info', '负责人王工存在2个"检查"类型事件（共性特征）: 年检、维修', 'person', 7, false, [1, 2]],
      ['missing_relation', 'info', '2个资产共享负责人(王工): 锅炉、阀门', 'person', 7, false, [11, 12]],
      ['inconsistent_data', 'warning', '事件"缺人"的负责人ID(99)不存在', 'event', 6, false],
      ['inconsistent_data', 'warning', '资产"缺人资产"的负责人ID(98)不存在', 'asset', 14, false],
      ['orphaned_relationship', 'error', '实体关系 #2 源引用不存在: project ID 5', 'entity_relationship', 2, false],
      ['orphaned_relationship', 'warning', '实体关系 #3 目标引用不存在: person ID 97', 'entity_relationship', 3, true],
      ['duplicate_relation', 'warning', '实体关系重复: event#1 → asset#11', 'entity_relationship', 5, true],
      ['duplicate_relation', 'warning', '实体关系重复: event#1 → asset#11', 'entity_relationship', 6, false],
    ])
  })

  it('offers no valid link for repair', () => {
    const issues = selfCheckGraph(FIXTURE, databaseIdsFromGraph(GRAPH))
    const offered = new Set(issues.filter((i) => i.repairable).map((i) => `${i.entity_type}#${i.entity_id}`))
    expect([...offered]).toEqual(['relationship#6', 'relationship#7', 'relationship#2', 'entity_relationship#3', 'entity_relationship#5'])
    for (const id of [1, 3, 4, 5, 8, 9]) expect(offered.has(`relationship#${id}`)).toBe(false)
    for (const id of [1, 2, 4, 6, 7]) expect(offered.has(`entity_relationship#${id}`)).toBe(false)
  })

  it('needs the database ids exactly when an end is not in the lists', () => {
    expect(needsDatabaseIds(FIXTURE)).toBe(true)
    expect(needsDatabaseIds({ ...EMPTY, events: [{ id: 1 }], assets: [{ id: 2 }], relationships: [{ id: 1, event_id: 1, asset_id: 2 }] })).toBe(false)
    expect(needsDatabaseIds({ ...EMPTY, events: [{ id: 1, person_id: 3 }] })).toBe(true)
    expect(needsDatabaseIds({ ...EMPTY, entityRelationships: [{ id: 1, source_type: 'project', source_id: 1, target_type: 'company', target_id: 2 }] })).toBe(false)
    expect(needsDatabaseIds({ ...EMPTY, entityRelationships: [{ id: 1, source_type: 'asset', source_id: 1, target_type: 'company', target_id: 2 }] })).toBe(true)
  })

  it('over the lists alone reports the hidden ends as missing (what the database ids prevent)', () => {
    const messages = selfCheckGraph(FIXTURE).map((i) => i.message)
    expect(messages).toContain('关系 #4 引用了不存在的事件 ID: 20')
    expect(messages).toContain('关系 #5 引用了不存在的资产 ID: 30')
    expect(messages).toContain('实体关系 #1 源引用不存在: event ID 20')
  })
})

describe('selfCheckGraph over lists that are not loaded', () => {
  const full = selfCheckGraph(FIXTURE, databaseIdsFromGraph(GRAPH)).map((i) => i.message)
  const pick = (indexes) => indexes.map((i) => full[i])
  const range = (from, to) => Array.from({ length: to - from + 1 }, (_, i) => from + i)

  // [list left out, the issues of the whole fixture that remain]: no rule
  // walks the list or judges by it; events, assets and persons are known from
  // the database ids.
  it.each([
    ['entityRelationships', pick(range(0, 12))],
    ['relationships', pick(range(9, 16))],
    ['events', pick([0, 1, 2, 3, 4, 8, 10, 12, ...range(13, 16)])],
    ['assets', pick([...range(0, 7), 9, 11, ...range(13, 16)])],
    ['persons', full.map((m) => m.replace('王工', '#7'))],
    ['companies', full],
  ])('without %s', (list, expected) => {
    const { lists } = checkedLists(FIXTURE, { ...Object.fromEntries(Object.keys(EMPTY).map((n) => [n, 'loaded'])), [list]: 'failed' })
    expect(lists[list]).toBe(null)
    expect(selfCheckGraph(lists, databaseIdsFromGraph(GRAPH)).map((i) => i.message)).toEqual(expected)
  })

  it('judges no end of an organisation while the organisations are not loaded', () => {
    const lists = {
      ...EMPTY,
      persons: [{ id: 2, name: 'p' }],
      entityRelationships: [{ id: 1, source_type: 'company', source_id: 5, target_type: 'person', target_id: 2 }],
    }
    expect(selfCheckGraph(lists).map((i) => i.message)).toEqual(['实体关系 #1 源引用不存在: company ID 5'])
    expect(selfCheckGraph({ ...lists, companies: null })).toEqual([])
  })

  it('a list left out needs the database ids for its kind of record', () => {
    const lists = { ...EMPTY, events: [{ id: 1 }], relationships: [{ id: 1, event_id: 1 }] }
    expect(needsDatabaseIds(lists)).toBe(false)
    expect(needsDatabaseIds({ ...lists, events: null })).toBe(true)
  })

  it('checkedLists leaves out every list not loaded and names it with its state', () => {
    const status = {
      companies: 'loaded', persons: 'loading', events: 'loaded', assets: 'failed',
      relationships: 'loaded', entityRelationships: 'failed', customTypes: 'failed',
    }
    const { lists, unchecked } = checkedLists({ ...FIXTURE, customTypes: [] }, status)
    expect(unchecked).toEqual([
      { list: 'persons', status: 'loading' },
      { list: 'assets', status: 'failed' },
      { list: 'entityRelationships', status: 'failed' },
    ])
    expect(lists.persons).toBe(null)
    expect(lists.assets).toBe(null)
    expect(lists.entityRelationships).toBe(null)
    expect(lists.events).toBe(FIXTURE.events)
    // A list the check does not read is passed on as it is.
    expect(lists.customTypes).toEqual([])
  })
})

describe('selfCheckGraph: single rules', () => {
  it.each([
    ['empty lists give no issue', {}, []],
    ['an event of type 其他 without links gives no issue', { events: [{ id: 1, title: 'a', event_type: '其他' }] }, []],
    ['an event with only an attachment link has a link', {
      events: [{ id: 1, title: 'a', event_type: '会议' }],
      relationships: [{ id: 1, event_id: 1, attachment_id: 2, relation_type: '附件' }],
    }, []],
    ['three links of one pair give two duplicates', {
      events: [{ id: 1, title: 'a', event_type: 'x', company_id: 1 }],
      assets: [{ id: 2, name: 'b', company_id: 1 }],
      relationships: [1, 2, 3].map((id) => ({ id, event_id: 1, asset_id: 2, relation_type: '关联资产' })),
    }, ['事件 #1 与资产 #2 存在重复关联', '事件 #1 与资产 #2 存在重复关联']],
    ['a hyphenated type is named whole; a missing person is shown as #id', {
      events: [
        { id: 1, title: 'a', event_type: '合规-年审', person_id: 5 },
        { id: 2, title: 'b', event_type: '合规-年审', person_id: 5 },
      ],
      persons: [{ id: 5, name: '甲' }],
    }, ['负责人甲存在2个"合规-年审"类型事件（共性特征）: a、b']],
    ['a link missing its event and asset gives two issues with its id', {
      relationships: [{ id: 4, event_id: 8, asset_id: 9, relation_type: '关联资产' }],
    }, ['关系 #4 引用了不存在的事件 ID: 8', '关系 #4 引用了不存在的资产 ID: 9']],
    ['opposite directions are not duplicates; an unknown end kind is missing', {
      companies: [{ id: 1 }],
      persons: [{ id: 2, name: 'p', company_id: 1 }],
      entityRelationships: [
        { id: 1, source_type: 'person', source_id: 2, target_type: 'company', target_id: 1, relation_label: 'a' },
        { id: 2, source_type: 'company', source_id: 1, target_type: 'person', target_id: 2, relation_label: 'a' },
        { id: 3, source_type: 'person', source_id: 2, target_type: 'team', target_id: 1, relation_label: 'a' },
      ],
    }, ['实体关系 #3 目标引用不存在: team ID 1']],
  ])('%s', (_, parts, messages) => {
    expect(selfCheckGraph({ ...EMPTY, ...parts }).map((i) => i.message)).toEqual(messages)
  })

  it('names a missing responsible person by id in a shared-person issue', () => {
    const assets = [{ id: 1, name: 'a', responsible_person_id: 9 }, { id: 2, name: 'b', responsible_person_id: 9 }]
    expect(selfCheckGraph({ ...EMPTY, assets }).map((i) => i.message)).toEqual([
      '2个资产共享负责人(#9): a、b',
      '资产"a"的负责人ID(9)不存在',
      '资产"b"的负责人ID(9)不存在',
    ])
  })
})
