import { describe, expect, it } from 'vitest'
import { queryEntityGraph } from '../../frontend/src/lib/graphQuery.js'

const LISTS = {
  companies: [{ id: 1, name: '星河科技', org_category: 'enterprise' }, { id: 2, name: '无类公司' }],
  projects: [],
  persons: [
    { id: 7, name: '王工', department: '设备部', company_id: 1 },
    { id: 8, name: '李工', department: '设备部', company_id: 1 },
    { id: 9, name: '赵工', department: '设备部', company_id: 2 },
    { id: 10, name: '孤人' },
  ],
  events: [
    { id: 1, title: '锅炉年检', event_type: '检查', person_id: 7, company_id: 1, project_id: 3 },
    { id: 2, title: '阀门检查', event_type: '检查', person_id: 7 },
    { id: 3, title: '杂务', event_type: '其他', person_id: 7 },
    { id: 4, title: '共享事件', event_type: '维修', person_id: 8 },
  ],
  assets: [
    { id: 11, name: '一号锅炉', asset_type: '锅炉', responsible_person_id: 7, company_id: 1 },
    { id: 12, name: '阀门', asset_type: '阀门', responsible_person_id: 8, company_id: 1 },
    { id: 13, name: '仪表', asset_type: '仪表', company_id: 1 },
    { id: 14, name: '仪表二', asset_type: '仪表', company_id: 1 },
    { id: 15, name: '压力表', asset_type: '仪表', responsible_person_id: 9, company_id: 2 },
  ],
  relationships: [
    { id: 1, event_id: 1, asset_id: 11 },
    { id: 2, event_id: 1, asset_id: 11 },
    { id: 3, event_id: 1, asset_id: 99 },
    { id: 4, event_id: 4, asset_id: 11 },
    { id: 5, event_id: 4, asset_id: 99 },
    { id: 7, event_id: 4, person_id: 7 },
    { id: 8, person_id: 7, asset_id: 12 },
    { id: 9, person_id: 7, asset_id: 13 },
    { id: 10, person_id: 7, asset_id: 15 },
  ],
  attachments: [{ id: 1, event_id: 1 }, { id: 2, asset_id: 11 }],
  entityRelationships: [
    { id: 1, source_type: 'event', source_id: 1, target_type: 'company', target_id: 2, relation_label: '', is_auto: true },
    { id: 2, source_type: 'asset', source_id: 11, target_type: 'event', target_id: 4, relation_label: 'x', is_auto: false },
    { id: 3, source_type: 'event', source_id: 1, target_type: 'event', target_id: 1, relation_label: '自环', is_auto: false },
    { id: 4, source_type: 'project', source_id: 3, target_type: 'event', target_id: 1, relation_label: '', is_auto: false },
  ],
}

const ids = (records) => records.map((r) => r.id)

describe('queryEntityGraph', () => {
  it('an event: direct assets, person, company, same-person events, shared assets, attachments, entity links', () => {
    const result = queryEntityGraph('event', 1, LISTS)
    expect(result.entity).toEqual({ id: 1, type: 'event', name: '锅炉年检', data: LISTS.events[0] })
    expect(result.entity.data).not.toBe(LISTS.events[0])
    const r = result.related_entities
    expect([ids(r.assets), ids(r.events), ids(r.persons), ids(r.attachments), ids(r.companies), ids(r.projects)])
      .toEqual([[11], [2, 4, 1], [7], [1], [1, 2], []])
    expect(result.summary.split('\n')).toEqual([
      '【事件】锅炉年检',
      '类型: 检查',
      '关联资产: 1 项 - 一号锅炉',
      '关联事件: 3 条',
      '关联人员: 1 人',
      '关联公司: 2 家 - 星河科技、无类公司',
      '附件: 1 个',
      '关联路径 (7 条):',
      '  → [asset] 直接关联资产: 一号锅炉',
      '  → [person] 负责人: 王工',
      '  → [company] 所属公司 (enterprise): 星河科技',
      '  → [event] 同负责人同类问题: 王工 / 检查: 阀门检查',
      '  → [event] 共享资产: 一号锅炉: 共享事件',
      '  → [company] 系统推断关联: 无类公司',
      '  → [event] 自环: 锅炉年检',
    ])
    expect(result.links[0]).toEqual({ entity_type: 'asset', entity_id: 11, entity_name: '一号锅炉', relation: '直接关联资产' })
  })

  it('an asset linked twice to one event lists it once; company peers need a different person', () => {
    const a1 = queryEntityGraph('asset', 11, LISTS)
    expect(a1.links.map((l) => [l.entity_type, l.entity_id, l.relation])).toEqual([
      ['event', 1, '直接关联事件'],
      ['event', 4, '直接关联事件'],
      ['person', 7, '负责人'],
      ['company', 1, '所属公司 (enterprise)'],
      ['asset', 12, '同公司: 星河科技'],
      ['asset', 13, '同公司: 星河科技'],
      ['asset', 14, '同公司: 星河科技'],
    ])
    expect(ids(a1.related_entities.attachments)).toEqual([2])

    const a3 = queryEntityGraph('asset', 13, LISTS)
    expect(a3.summary.split('\n')).toEqual([
      '【资产】仪表',
      '资产类型: 仪表',
      '关联资产: 2 项 - 一号锅炉、阀门',
      '关联事件: 0 条',
      '关联人员: 0 人',
      '关联公司: 1 家 - 星河科技',
      '关联路径 (3 条):',
      '  → [company] 所属公司 (enterprise): 星河科技',
      '  → [asset] 同公司: 星河科技: 一号锅炉',
      '  → [asset] 同公司: 星河科技: 阀门',
    ])
  })

  it('a person: managed assets and events, company, linked events, department, shared management', () => {
    const p = queryEntityGraph('person', 7, LISTS)
    expect(p.summary.split('\n')).toEqual([
      '【人员】王工',
      '部门: 设备部',
      '关联资产: 1 项 - 一号锅炉',
      '关联事件: 4 条',
      '关联人员: 2 人',
      '关联公司: 1 家 - 星河科技',
      '关联路径 (8 条):',
      '  → [asset] 负责的资产: 一号锅炉',
      '  → [event] 负责的事件: 锅炉年检',
      '  → [event] 负责的事件: 阀门检查',
      '  → [event] 负责的事件: 杂务',
      '  → [company] 所属公司 (enterprise): 星河科技',
      '  → [event] 关系表关联事件: 共享事件',
      '  → [person] 同部门: 设备部: 李工',
      // 阀门's responsible person 李工 is already listed by department
      '  → [person] 共享管理资产: 压力表: 赵工',
    ])
  })

  it('a person without anything gives the four bare lines', () => {
    expect(queryEntityGraph('person', 10, LISTS).summary).toBe('【人员】孤人\n关联资产: 0 项 - 无\n关联事件: 0 条\n关联人员: 0 人')
  })

  it.each([
    ['company', 1],
    ['event', 99],
    ['asset', '11'],
    ['', 1],
  ])('%s %j gives null', (type, id) => {
    expect(queryEntityGraph(type, id, LISTS)).toBeNull()
  })

  it('an event of type 其他 does not gather same-person events', () => {
    const q = queryEntityGraph('event', 3, LISTS)
    expect(q.links.map((l) => l.relation)).toEqual(['负责人'])
  })
})
