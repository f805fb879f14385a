import { describe, expect, it } from 'vitest'
import {
  AffinityScorer,
  categoryBonus,
  computeTypeAffinity,
  ruleWeight,
} from '../../frontend/src/lib/affinity.js'

const NO_LISTS = { customTypes: [], relationships: [], events: [], assets: [] }

function rulesType(category, name, rules, extra = {}) {
  return { category, name, relation_rules: typeof rules === 'string' ? rules : JSON.stringify(rules), ...extra }
}

function affinity(first, second, lists = {}, category) {
  return computeTypeAffinity(first, second, category, { ...NO_LISTS, ...lists }, new Map())
}

describe('rule weights', () => {
  it.each([
    [{}, 5],
    [{ weight: null }, 5],
    [{ weight: false }, 5],
    [{ weight: 0 }, 5],
    [{ weight: '' }, 5],
    [{ weight: 2 }, 2],
    [{ weight: '3' }, 3],
    [{ weight: ' 1.5 ' }, 1.5],
    [{ weight: true }, 1],
    [{ weight: -1 }, -1],
    [{ weight: 'x' }, NaN],
  ])('%j weighs %d', (rule, weight) => {
    expect(ruleWeight(rule)).toBe(weight)
  })
})

describe('affinity by custom-type rules', () => {
  // labels chosen so that their own similarity would give 4
  const event = '设备维修'
  const asset = '设备'
  it.each([
    ['a rule with weight 0 counts as 5', [rulesType('event', event, [{ target_type: asset, weight: 0 }])], 5],
    ['an empty-text weight counts as 5', [rulesType('event', event, [{ target_type: asset, weight: '' }])], 5],
    ['a missing weight counts as 5', [rulesType('event', event, [{ target_type: asset }])], 5],
    ['weight 2 wins over a higher label similarity', [rulesType('event', event, [{ target_type: asset, weight: 2 }])], 2],
    ['a numeric text weight is its number', [rulesType('event', event, [{ target_type: asset, weight: '6' }])], 6],
    ['a negative weight passes on to the next stage', [rulesType('event', event, [{ target_type: asset, weight: -2 }])], 3],
    ['the first rule naming the asset type decides', [rulesType('event', event, [{ target_type: '其他' , weight: 1 }, { target_type: asset, weight: 2 }, { target_type: asset, weight: 4 }])], 2],
    ['the earlier of two same-named event types decides', [
      rulesType('event', event, [{ target_type: asset, weight: 1 }], { company_id: 1 }),
      rulesType('event', event, [{ target_type: asset, weight: 4 }], { company_id: 2 }),
    ], 1],
    ['a same-named type without a matching rule is passed over', [
      rulesType('event', event, [{ target_type: '合同', weight: 1 }]),
      rulesType('event', event, [{ target_type: asset, weight: 2 }]),
    ], 2],
    ['rules that are not JSON are passed over', [
      rulesType('event', event, '[{target_type:'),
      rulesType('event', event, [{ target_type: asset, weight: 2 }]),
    ], 2],
    ['rules that are not an array are passed over', [
      rulesType('event', event, { target_type: asset, weight: 1 }),
      rulesType('event', event, [null, 7, { target_type: asset, weight: 2 }]),
    ], 2],
    ['an empty rules text is not read', [rulesType('event', event, ''), rulesType('asset', asset, [{ target_type: event, weight: 1 }])], 1],
    ['a rule on the asset type is found when the event type has none', [rulesType('asset', asset, [{ target_type: event, weight: 1 }])], 1],
    ['a rule on the event type comes before one on the asset type', [
      rulesType('asset', asset, [{ target_type: event, weight: 1 }]),
      rulesType('event', event, [{ target_type: asset, weight: 2 }]),
    ], 2],
    ['a rule names its other type exactly', [rulesType('event', event, [{ target_type: '设备 ', weight: 1 }])], 3],
    ['rules are directional: an asset type named like the event type does not apply', [rulesType('event', asset, [{ target_type: event, weight: 1 }])], 3],
    ['category must match the side', [rulesType('asset', event, [{ target_type: asset, weight: 1 }])], 3],
  ])('%s', (_, customTypes, expected) => {
    expect(affinity(event, asset, { customTypes })).toBe(expected)
  })

  it('a weight that is no number falls below every threshold and stops the stages', () => {
    const customTypes = [rulesType('event', '设备维修', [{ target_type: '设备', weight: 'x' }])]
    const a = affinity('设备维修', '设备', { customTypes }, 'enterprise')
    expect(Number.isNaN(a)).toBe(true)
    for (const threshold of [0.05, 1, 1.5, 2, 3, 4]) expect(a >= threshold).toBe(false)
  })
})

// `links` event-asset links from events of type 巡检, `pairs` of them to assets of type 锅炉.
function linkShare(pairs, links) {
  const events = []
  const assets = [{ id: 1, asset_type: '锅炉' }, { id: 2, asset_type: '台账' }]
  const relationships = []
  for (let i = 0; i < links; i += 1) {
    events.push({ id: 100 + i, event_type: '巡检' })
    relationships.push({ id: i + 1, event_id: 100 + i, asset_id: i < pairs ? 1 : 2 })
  }
  return { events, assets, relationships }
}

describe('affinity by shares of stored links', () => {
  it.each([
    [1, 2, 4],
    [5, 10, 4],
    [3, 10, 3],
    [4, 10, 3],
    [1, 10, 2],
    [2, 10, 2],
    [1, 11, 1],
    [0, 10, 0],
  ])('%d of %d links reach the asset type: %d', (pairs, links, expected) => {
    expect(affinity('巡检', '锅炉', linkShare(pairs, links))).toBe(expected)
  })

  it('counts only links whose event is found; a link to an unknown asset counts for the event only', () => {
    const lists = linkShare(1, 1)
    lists.relationships.push(
      { id: 50, event_id: 100, asset_id: 999 }, // asset not found: event count 2
      { id: 51, event_id: 999, asset_id: 1 }, // event not found: not counted
      { id: 52, event_id: 100 }, // no asset: not counted
    )
    for (let i = 0; i < 3; i += 1) lists.relationships.push({ id: 60 + i, event_id: 999, asset_id: 1 })
    expect(affinity('巡检', '锅炉', lists)).toBe(4) // 1 of 2
    lists.relationships.push({ id: 70, event_id: 100, asset_id: 2 }, { id: 71, event_id: 100, asset_id: 2 })
    expect(affinity('巡检', '锅炉', lists)).toBe(2) // 1 of 4
  })

  it('rules come before link shares', () => {
    const lists = { ...linkShare(1, 1), customTypes: [rulesType('asset', '锅炉', [{ target_type: '巡检', weight: 1 }])] }
    expect(affinity('巡检', '锅炉', lists)).toBe(1)
  })
})

describe('affinity by label similarity', () => {
  it.each([
    ['设备', '设备', 4],
    ['实验设备', '设备', 3], // 0.333
    ['实验设备', '医疗设备', 2], // 0.2
    ['取证', '证据链', 1], // 0.125
    ['志愿者档案', '校务文档', 1], // exactly 0.05
    ['校务文档', '行政审批文件', 0], // 0.043
    ['采购', '合同', 0],
    ['', '', 0],
  ])('%j and %j: %d', (first, second, expected) => {
    expect(affinity(first, second)).toBe(expected)
  })
})

describe('category bonus', () => {
  it.each([
    ['enterprise', 0.5],
    ['law_firm', 0.4],
    ['school', 0.3],
    ['hospital', 0.3],
    ['government', 0.2],
    ['non_profit', 0],
    ['other', 0],
    ['我的类别', 0],
    ['toString', 0],
  ])('%s adds %f', (category, bonus) => {
    expect(categoryBonus(category)).toBe(bonus)
    expect(affinity('实验设备', '设备', {}, category)).toBeCloseTo(3 + bonus, 12)
  })

  it('is not added to 0 nor without a category', () => {
    expect(affinity('采购', '合同', {}, 'enterprise')).toBe(0)
    expect(affinity('实验设备', '设备', {}, undefined)).toBe(3)
    expect(affinity('实验设备', '设备', {}, null)).toBe(3)
  })
})

describe('affinity cache', () => {
  it('holds the base of every pair asked, 0 included, under "{first}||{second}"', () => {
    const cache = new Map()
    const scorer = new AffinityScorer(NO_LISTS, cache)
    expect(scorer.affinity('实验设备', '设备', 'enterprise')).toBe(3.5)
    expect(scorer.affinity('实验设备', '设备', 'government')).toBeCloseTo(3.2, 12)
    expect(scorer.affinity('实验设备', '设备')).toBe(3)
    expect(scorer.affinity('采购', '合同', 'school')).toBe(0)
    expect([...cache]).toEqual([['实验设备||设备', 3], ['采购||合同', 0]])
  })

  it('keeps a value through changes of the links until it is emptied', () => {
    const cache = new Map()
    const lists = linkShare(0, 4)
    expect(new AffinityScorer(lists, cache).affinity('巡检', '锅炉')).toBe(0)
    const grown = linkShare(4, 4)
    expect(new AffinityScorer(grown, cache).affinity('巡检', '锅炉')).toBe(0)
    expect(new AffinityScorer(grown, new Map()).affinity('巡检', '锅炉')).toBe(4)
  })

  it('serves a cached value without reading the lists', () => {
    const cache = new Map([['a||b', 2]])
    const exploding = { get customTypes() { throw new Error('read') } }
    expect(new AffinityScorer(exploding, cache).affinity('a', 'b', 'enterprise')).toBe(2.5)
  })
})
