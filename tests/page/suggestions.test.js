import { describe, expect, it } from 'vitest'
import { AffinityScorer } from '../../frontend/src/lib/affinity.js'
import {
  autoSuggestRelationships,
  discoverTransitiveRelations,
  findPersonRelations,
  findRelatedAssets,
  findRelatedEvents,
} from '../../frontend/src/lib/suggestions.js'
import { inZone, useZone } from './support/zone.js'

const EMPTY = { companies: [], persons: [], events: [], assets: [], relationships: [], customTypes: [] }
const NOW = Date.UTC(2025, 0, 15)

function lists(parts) {
  return { ...EMPTY, ...parts }
}

function suggest(form, parts, now = NOW) {
  const l = lists(parts)
  return autoSuggestRelationships(form, l, new AffinityScorer(l), now)
}

// [id, score, reasons, auto_selected] of each suggestion, scores rounded to 1e-9.
function summary(list, idKey = 'asset_id', reasonsKey = 'match_reasons', extra = []) {
  return list.map((s) => [s[idKey], Math.round(s.score * 1e9) / 1e9, s[reasonsKey], ...extra.map((k) => s[k])])
}

describe('autoSuggestRelationships: worked fixtures', () => {
  it('a strong type match with company, person, name, keyword and notes hits', () => {
    const parts = {
      companies: [{ id: 1, name: '星河科技', org_category: 'enterprise' }],
      persons: [{ id: 7, name: '王工' }],
      assets: [
        { id: 11, name: '实验设备', asset_type: '实验设备', company_id: 1, responsible_person_id: 7, notes: '每年校准一次', valid_until: '2099-01-01' },
        { id: 12, name: '示波器', asset_type: '电子仪器', company_id: 2, notes: '实验室公用' },
        { id: 14, name: '校', asset_type: '其他', valid_until: '2025-04-15' },
        { id: 15, name: 'X', asset_type: '设备', company_id: 3, responsible_person_id: 7 },
        { id: 0, name: '实验设备', asset_type: '实验设备' },
        { name: '实验设备', asset_type: '实验设备' },
      ],
    }
    const form = { title: '实验设备 A-100 校准', event_type: '实验设备校准', description: '按计划校准实验设备', company_id: 1, person_id: 7 }
    expect(summary(suggest(form, parts), 'asset_id', 'match_reasons', ['auto_selected'])).toEqual([
      [11, 17, [
        '同公司: 星河科技',
        '同负责人: 王工',
        '强类型关联: "实验设备校准" ↔ "实验设备"',
        '标题/描述包含资产名称"实验设备"',
        '描述包含类型关键词"实验设备"',
        '关键词匹配资产备注',
      ], true],
      [15, 7, ['同负责人: 王工', '类型关联: "实验设备校准" ↔ "设备"', '描述包含类型关键词"设备"'], true],
      [14, 1, ['资产有效期临近'], false],
    ])
    const first = suggest(form, parts)[0]
    expect(first).toMatchObject({ asset_name: '实验设备', asset_type: '实验设备' })
  })

  it('a company and affinity case from the stored links', () => {
    const parts = {
      companies: [{ id: 2, name: '明德学校', org_category: 'school' }],
      events: [
        { id: 1, title: '春季家长会', event_type: '家长会' },
        { id: 2, title: '秋季家长会', event_type: '家长会' },
        { id: 3, title: '冬季家长会', event_type: '家长会' },
      ],
      assets: [
        { id: 21, name: '签到表A', asset_type: '签到表', company_id: 2 },
        { id: 22, name: '三号教室', asset_type: '教室', company_id: 2 },
        { id: 23, name: '投影仪', asset_type: '设备', company_id: 9 },
      ],
      relationships: [
        { id: 1, event_id: 1, asset_id: 21 },
        { id: 2, event_id: 2, asset_id: 21 },
        { id: 3, event_id: 3, asset_id: 22 },
      ],
    }
    const form = { title: '期中家长会', event_type: '家长会', company_id: 2 }
    expect(summary(suggest(form, parts))).toEqual([
      [21, 7.3, ['同公司: 明德学校', '强类型关联: "家长会" ↔ "签到表"']],
      [22, 6.3, ['同公司: 明德学校', '类型关联: "家长会" ↔ "教室"']],
    ])
  })

  it('a custom-type rule case: weights 6, absent and 0, a weight that is no number, ties in list order', () => {
    const parts = {
      companies: [{ id: 3, name: '正言律所', org_category: 'law_firm' }],
      customTypes: [
        { category: 'event', name: '劳动仲裁', relation_rules: JSON.stringify([
          { target_type: '劳动合同', weight: 6 },
          { target_type: '文书', weight: 0 },
          { target_type: '办公用品', weight: 'x' },
        ]) },
        { category: 'asset', name: '证据材料', relation_rules: '[{"target_type":"劳动仲裁"}]' },
      ],
      assets: [
        { id: 31, name: '张某劳动合同', asset_type: '劳动合同', company_id: 4 },
        { id: 32, name: '证据', asset_type: '证据材料', company_id: 4 },
        { id: 33, name: '仲裁申请书', asset_type: '文书' },
        { id: 34, name: '笔', asset_type: '办公用品' },
        { id: 35, name: '劳动合同副本', asset_type: '劳动合同' },
      ],
    }
    const form = { title: '张某劳动仲裁', event_type: '劳动仲裁', description: '提交证据', company_id: 3 }
    expect(summary(suggest(form, parts))).toEqual([
      [32, 10.5, ['强类型关联: "劳动仲裁" ↔ "证据材料"', '标题/描述包含资产名称"证据"', '描述包含类型关键词"证据"']],
      [31, 6.5, ['强类型关联: "劳动仲裁" ↔ "劳动合同"', '描述包含类型关键词"劳动"']],
      [35, 6.5, ['强类型关联: "劳动仲裁" ↔ "劳动合同"', '描述包含类型关键词"劳动"']],
      [33, 5, ['强类型关联: "劳动仲裁" ↔ "文书"']],
    ])
  })
})

describe('autoSuggestRelationships: single rules', () => {
  it.each([
    ['an empty form finds only assets expiring within 90 days, each with 1 point', {},
      [
        { id: 1, name: '甲证', asset_type: '证照', valid_until: '2025-04-15' }, // exactly 90 days later
        { id: 2, name: '乙证', asset_type: '证照', valid_until: '2025-04-16' },
        { id: 3, name: '丙证', asset_type: '证照', valid_until: '2024-10-17' }, // exactly 90 days before
        { id: 4, name: '丁证', asset_type: '证照', valid_until: '2025-02-30' },
        { id: 5, name: '戊证', asset_type: '证照', valid_until: '2025-01-20T08:00' },
      ],
      [[1, 1, ['资产有效期临近'], false], [3, 1, ['资产有效期临近'], false], [5, 1, ['资产有效期临近'], false]]],
    ['a one-character name is never found by name; a name inside a longer word is', { title: '采购打印机墨盒' },
      [{ id: 1, name: '墨', asset_type: '耗材' }, { id: 2, name: '打印机', asset_type: '耗材' }],
      [[2, 4, ['标题/描述包含资产名称"打印机"'], true]]],
    ['names are found in any letter case', { title: 'Replace the UPS battery' },
      [{ id: 1, name: 'ups', asset_type: 'x' }],
      [[1, 4, ['标题/描述包含资产名称"ups"'], true]]],
    ['a name containing 备注 that matches by name and notes gets both points but only the name reason', { title: '带上 备注本' },
      [{ id: 1, name: '备注本', asset_type: '文具', notes: '会议备注本' }],
      [[1, 5, ['标题/描述包含资产名称"备注本"'], true]]],
    ['a note matches through any word of two or more characters; the first such word counts once', { title: '检查；防火门，消防栓', description: '门' },
      [{ id: 1, name: '甲', asset_type: '乙', notes: '三楼消防栓 防火门' }],
      [[1, 1, ['关键词匹配资产备注'], false]]],
    ['the responsible person not in the list: score 3 and the fallback reason', { person_id: 8 },
      [{ id: 1, name: '甲', asset_type: '乙', responsible_person_id: 8 }],
      [[1, 3, ['多维弱关联匹配'], true]]],
    ['the company is named even when not in the list', { company_id: 5 },
      [{ id: 1, name: '甲', asset_type: '乙', company_id: 5 }],
      [[1, 3, ['同公司: '], true]]],
    ['only the first keyword of the type found in the text counts', { title: '合同与文件' },
      [{ id: 1, name: '甲', asset_type: '行政审批文件' }],
      [[1, 1.5, ['描述包含类型关键词"文件"'], false]]],
    ['a weak type match: affinity below 2', { event_type: '志愿者档案' },
      [{ id: 1, name: '甲', asset_type: '校务文档' }],
      [[1, 1, ['弱类型关联: "志愿者档案" ↔ "校务文档"'], false]]],
  ])('%s', (_, form, assets, expected) => {
    expect(summary(suggest(form, { assets }), 'asset_id', 'match_reasons', ['auto_selected'])).toEqual(expected)
  })
})

describe('findRelatedEvents (in Asia/Shanghai, whose clocks do not change)', () => {
  useZone('Asia/Shanghai')

  const parts = lists({
    persons: [{ id: 7, name: '王工' }],
    events: [
      { id: 1, person_id: 7, event_type: '设备故障', title: '锅炉压力偏高', company_id: 1, event_time: '2025-03-17T09:00' },
      { id: 2, person_id: 7, event_type: '设备维护', title: '月度检查', company_id: 2, event_time: '2025-03-17T09:01' },
      { id: 3, person_id: 8, event_type: '设备故障', title: '压力', company_id: 1, event_time: 'bad' },
      { id: 4, person_id: 9, event_type: '其他', title: '无关', company_id: 1, event_time: '2025-06-01T00:00' },
      { id: 5, person_id: 7, event_type: '其他', title: 'x' },
      { id: 6, person_id: 9, event_type: '会议', title: '炉', company_id: 5 },
      { id: 7, person_id: 9, event_type: '会议', title: '无', company_id: 5, event_time: '2025-04-09T09:00' },
    ],
  })
  const form = { person_id: 7, title: '锅炉压力异常', event_type: '设备故障', company_id: 1, event_time: '2025-03-10T09:00' }

  it('scores person, type, title, organisation and time, highest first', () => {
    const found = findRelatedEvents(form, parts, new AffinityScorer(parts))
    expect(summary(found, 'event_id', 'match_reasons', ['auto_selected'])).toEqual([
      [1, 10, ['同负责人同类问题: 王工 / 设备故障', '同类型: 设备故障', '标题高度相似', '事件时间接近（7天内）'], true],
      [3, 4, ['同类型: 设备故障', '标题高度相似'], true],
      [2, 3, ['同负责人关联事件: 王工 / 设备维护', '事件时间相近（30天内）'], true],
      [6, 1.5, ['标题部分相似'], false],
      [5, 1, ['同负责人关联事件: 王工 / 其他'], false],
      [7, 1, ['事件时间相近（30天内）'], false],
      [4, 0.5, [], false],
    ])
    expect(found[0]).toMatchObject({ event_title: '锅炉压力偏高', event_type: '设备故障' })
  })

  it.each([
    ['two events of one person both of type 其他 get no points for person or type', { person_id: 7, event_type: '其他' },
      [{ id: 1, person_id: 7, event_type: '其他', title: 'a' }], []],
    ['the same person with a strongly related type scores 3', { person_id: 7, event_type: '设备' },
      [{ id: 1, person_id: 7, event_type: '设备维修', title: 'a' }],
      [[1, 3, ['同负责人关联事件: 王工 / 设备维修']]]],
    ['a person not in the list is named with the empty text', { person_id: 8, event_type: '巡检' },
      [{ id: 1, person_id: 8, event_type: '巡检', title: 'a' }],
      [[1, 5, ['同负责人同类问题:  / 巡检', '同类型: 巡检']]]],
    ['times 7 days apart give 2 points, 7 days and a minute 1', { event_time: '2025-03-01T00:00' },
      [{ id: 1, title: 'a', event_type: 'x', event_time: '2025-03-08T00:00' },
        { id: 2, title: 'a', event_type: 'x', event_time: '2025-02-22T00:00' },
        { id: 3, title: 'a', event_type: 'x', event_time: '2025-03-08T00:01' },
        { id: 4, title: 'a', event_type: 'x', event_time: '2025-03-31T00:01' }],
      [[1, 2, ['事件时间接近（7天内）']], [2, 2, ['事件时间接近（7天内）']], [3, 1, ['事件时间相近（30天内）']]]],
    ['two titles sharing two neighbouring characters are highly similar', { title: '年检报告' },
      [{ id: 1, title: '车辆年检', event_type: 'x' }, { id: 2, title: '检年', event_type: 'x' }],
      [[1, 2.5, ['标题高度相似']], [2, 1.5, ['标题部分相似']]]],
  ])('%s', (_, form, events, expected) => {
    const l = lists({ persons: [{ id: 7, name: '王工' }], events })
    expect(summary(findRelatedEvents(form, l, new AffinityScorer(l)), 'event_id')).toEqual(expected)
  })
})

describe('findRelatedEvents: event times are local times, and their distance is the time that passes', () => {
  const NEAR = [1, 2, ['事件时间接近（7天内）']]
  const CLOSE = [1, 1, ['事件时间相近（30天内）']]
  // [zone, form's time, event's time, found]
  it.each([
    ['Asia/Shanghai', '2025-03-02T12:00', '2025-03-09T13:00', [CLOSE]], // 7 days and an hour
    ['America/New_York', '2025-03-02T12:00', '2025-03-09T13:00', [NEAR]], // clocks go forward on the 9th: 7 × 24 hours pass
    ['America/New_York', '2025-03-02T12:00', '2025-03-09T12:00', [NEAR]], // 7 days less an hour
    ['Australia/Sydney', '2025-04-01T12:00', '2025-04-08T11:30', [CLOSE]], // clocks go back on the 6th: 7 days and half an hour
    ['Asia/Shanghai', '2025-04-01T12:00', '2025-04-08T11:30', [NEAR]],
    ['Europe/London', '2025-03-26T12:00', '2025-04-25T12:30', [CLOSE]], // clocks go forward on the 30th: 30 days less half an hour
    ['Asia/Shanghai', '2025-03-26T12:00', '2025-04-25T12:30', []], // 30 days and half an hour
  ])('in %s, %s and %s', (zone, formTime, eventTime, expected) => {
    inZone(zone, () => {
      const l = lists({ events: [{ id: 1, title: 'a', event_type: 'x', event_time: eventTime }] })
      expect(summary(findRelatedEvents({ event_time: formTime }, l, new AffinityScorer(l)), 'event_id')).toEqual(expected)
    })
  })
})

describe('findRelatedAssets', () => {
  const parts = lists({
    companies: [{ id: 1, name: '星河科技' }],
    persons: [{ id: 7, name: '王工' }],
    events: [{ id: 10, title: '年检' }, { id: 11, title: '维修' }],
    assets: [
      { id: 1, name: '一号锅炉', asset_type: '锅炉', responsible_person_id: 7, company_id: 1, valid_until: '2025-06-01' },
      { id: 2, name: '二号锅炉', asset_type: '锅炉', responsible_person_id: 8, company_id: 2, valid_until: '2025-06-30' },
      { id: 3, name: '压力表', asset_type: '锅炉配件', responsible_person_id: 7, company_id: 1 },
      { id: 4, name: 'A', asset_type: '车辆', responsible_person_id: 7 },
      { id: 5, name: 'B', asset_type: '车辆', company_id: 1 },
      { id: 6, name: 'C', asset_type: '车辆' },
      { id: 7, name: 'D', asset_type: '车辆', valid_until: '2025-07-02' },
    ],
    relationships: [
      { id: 1, event_id: 10, asset_id: 1 },
      { id: 2, event_id: 11, asset_id: 1 },
      { id: 3, event_id: 10, asset_id: 1 },
      { id: 4, event_id: 12, asset_id: 1 },
      { id: 5, event_id: 10, asset_id: 3 },
      { id: 6, event_id: 12, asset_id: 6 },
    ],
  })

  it('scores type, person, company, shared events, names and expiry; labels by the strongest tie', () => {
    const found = findRelatedAssets(1, parts, new AffinityScorer(parts))
    expect(summary(found, 'target_asset_id', 'match_reasons', ['relation_label'])).toEqual([
      [3, 11, ['类型关联: 锅炉 ↔ 锅炉配件', '同负责人: 王工', '同公司: 星河科技', '共享事件: 年检, 年检'], '共享事件关联'],
      [2, 5.5, ['同资产类型: 锅炉', '名称相似', '有效期相近'], '类型关联'],
      [6, 4, ['共享事件: #12'], '共享事件关联'],
      [4, 3, ['同负责人: 王工'], '同负责人关联'],
      [5, 2, ['同公司: 星河科技'], '类型关联'],
    ])
    expect(found[0]).toMatchObject({ target_asset_name: '压力表', target_asset_type: '锅炉配件' })
  })

  it('gives an empty list for an asset the store does not hold', () => {
    expect(findRelatedAssets(99, parts, new AffinityScorer(parts))).toEqual([])
  })
})

describe('findPersonRelations', () => {
  const parts = lists({
    companies: [{ id: 1, name: '星河科技' }],
    persons: [
      { id: 1, name: '甲', department: '财务部', company_id: 1 },
      { id: 2, name: '乙', department: '财务部', company_id: 1 },
      { id: 3, name: '丙', department: '人事部', company_id: 1 },
      { id: 4, name: '丁', department: '财务部', company_id: 2 },
      { id: 5, name: '戊' },
    ],
    events: [
      { id: 1, person_id: 1, event_type: '报销' },
      { id: 2, person_id: 1, event_type: '其他' },
      { id: 3, person_id: 1, event_type: '审计' },
      { id: 4, person_id: 1, event_type: '报销' },
      { id: 5, person_id: 2, event_type: '审计' },
      { id: 6, person_id: 2, event_type: '报销' },
      { id: 7, person_id: 2, event_type: '其他' },
      { id: 8, person_id: 3, event_type: '其他' },
    ],
  })

  it('scores department, company and common event types', () => {
    expect(summary(findPersonRelations(1, parts), 'target_person_id')).toEqual([
      [2, 8, ['同部门: 财务部', '同公司: 星河科技', '共同参与事件类型: 报销, 审计']],
      [4, 3, ['同部门: 财务部']],
      [3, 2, ['同公司: 星河科技']],
    ])
    expect(findPersonRelations(1, parts)[0].target_person_name).toBe('乙')
    expect(findPersonRelations(99, parts)).toEqual([])
  })
})

describe('discoverTransitiveRelations', () => {
  it('proposes event pairs, asset pairs and person-asset pairs, each group by score', () => {
    const parts = lists({
      persons: [{ id: 7, name: '王工' }, { id: 8, name: '李工' }, { id: 9, name: '赵工' }],
      events: [
        { id: 1, title: 'E1', person_id: 7, event_type: '巡检' },
        { id: 2, title: 'E2', person_id: 7, event_type: '巡检' },
        { id: 3, title: 'E3', person_id: 8, event_type: '其他' },
        { id: 4, title: 'E4', person_id: 8, event_type: '其他' },
      ],
      assets: [
        { id: 11, name: 'A1', asset_type: '锅炉', responsible_person_id: 7 },
        { id: 12, name: 'A2', asset_type: '锅炉', responsible_person_id: 9 },
        { id: 13, name: 'A3', asset_type: '阀门', responsible_person_id: 7 },
      ],
      relationships: [
        { id: 1, event_id: 1, asset_id: 11 },
        { id: 2, event_id: 1, asset_id: 11 },
        { id: 3, event_id: 2, asset_id: 11 },
        { id: 4, event_id: 3, asset_id: 11 },
        { id: 5, event_id: 3, asset_id: 12 },
        { id: 6, event_id: 4, asset_id: 12 },
        { id: 7, event_id: 99, asset_id: 12 },
        { id: 8, event_id: 1, asset_id: 13 },
        { id: 9, event_id: 4, person_id: 7 },
      ],
    })
    const pairs = (group) => group.details.map((d) => [d.source_id, d.target_id, d.score, d.path])
    const groups = discoverTransitiveRelations(parts)
    expect(groups.map((g) => [g.between, g.suggestions_count])).toEqual([
      ['事件 ↔ 事件', 4], ['资产 ↔ 资产', 2], ['人员 → 资产', 4],
    ])
    expect(pairs(groups[0])).toEqual([
      [1, 2, 7, '通过资产「A1」'],
      [3, 4, 5, '通过资产「A2」'],
      [1, 3, 3, '通过资产「A1」'],
      [2, 3, 3, '通过资产「A1」'],
    ])
    expect(pairs(groups[1])).toEqual([
      [11, 13, 5, '通过事件「E1」'],
      [11, 12, 5, '通过事件「E3」'],
    ])
    expect(pairs(groups[2])).toEqual([
      [7, 11, 5, '人员「王工」→ 事件「E1」→ 资产「A1」'],
      [7, 13, 5, '人员「王工」→ 事件「E1」→ 资产「A3」'],
      [8, 11, 2, '人员「李工」→ 事件「E3」→ 资产「A1」'],
      [8, 12, 2, '人员「李工」→ 事件「E3」→ 资产「A2」'],
    ])
    expect(groups[0].details[0]).toMatchObject({ source_name: 'E1', target_name: 'E2' })
  })

  it('gives an empty list without relationships', () => {
    expect(discoverTransitiveRelations(lists({ events: [{ id: 1, title: 'a' }], assets: [{ id: 2, name: 'b' }] }))).toEqual([])
  })
})
