// The indexed relation modules against their linear reference forms on a
// random fixture with the awkward cases mixed in: doubled links, links to
// hidden and missing records, records without ids' partners, equal scores.
import { describe, expect, it } from 'vitest'
import { AffinityScorer } from '../../frontend/src/lib/affinity.js'
import {
  autoSuggestRelationships,
  discoverTransitiveRelations,
  findPersonRelations,
  findRelatedAssets,
  findRelatedEvents,
} from '../../frontend/src/lib/suggestions.js'
import { selfCheckGraph } from '../../frontend/src/lib/selfCheck.js'
import { queryEntityGraph } from '../../frontend/src/lib/graphQuery.js'
import {
  linearAffinity,
  linearAutoSuggest,
  linearEntityGraph,
  linearPersonRelations,
  linearRelatedAssets,
  linearRelatedEvents,
  linearSelfCheck,
  linearTransitive,
} from './support/relationsLinear.js'

function random(seed) {
  let a = seed >>> 0
  return () => {
    a = (a + 0x6d2b79f5) >>> 0
    let t = a
    t = Math.imul(t ^ (t >>> 15), t | 1)
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61)
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296
  }
}

const EVENT_TYPES = ['设备故障', '设备维护', '年检', '其他', '合同签署', '劳动仲裁', '']
const ASSET_TYPES = ['设备', '实验设备', '合同', '劳动合同', '证照', '锅炉', '营业执照']
const CHARS = '设备合同锅炉年检维修压力阀门实验证照劳动仲裁采购'
const CATEGORIES = ['enterprise', 'school', 'law_firm', 'other', null]

function makeFixture(seed, size) {
  const rnd = random(seed)
  const pick = (list) => list[Math.floor(rnd() * list.length)]
  const int = (n) => 1 + Math.floor(rnd() * n)
  const maybe = (p, value) => (rnd() < p ? value() : null)
  const text = (min, max) => {
    let s = ''
    const n = min + Math.floor(rnd() * (max - min + 1))
    for (let i = 0; i < n; i += 1) s += pick(CHARS)
    return s
  }
  const date = () => {
    if (rnd() < 0.05) return 'not a date'
    const d = new Date(Date.UTC(2024, 6, 1) + Math.floor(rnd() * 700) * 86_400_000)
    return d.toISOString().slice(0, 10)
  }
  const time = () => `${date()}T${String(Math.floor(rnd() * 24)).padStart(2, '0')}:${String(Math.floor(rnd() * 60)).padStart(2, '0')}`
  const companies = [1, 2, 3, 4].map((id) => ({ id, name: `公司${id}`, org_category: pick(CATEGORIES) }))
  const personCount = Math.max(8, Math.floor(size / 8))
  const persons = Array.from({ length: personCount }, (_, i) => ({
    id: i + 1, name: `人${i + 1}`, department: maybe(0.7, () => pick(['财务部', '设备部', '法务部'])), company_id: maybe(0.8, () => int(4)),
  }))
  const events = Array.from({ length: size }, (_, i) => ({
    id: i + 1, title: text(2, 6), event_type: pick(EVENT_TYPES), description: text(0, 8), status: 'pending',
    event_time: rnd() < 0.1 ? '' : time(), company_id: maybe(0.6, () => int(4)), person_id: maybe(0.7, () => int(personCount + 3)),
    project_id: maybe(0.1, () => int(3)),
  }))
  const assets = Array.from({ length: size }, (_, i) => ({
    id: i + 1, name: text(1, 4), asset_type: pick(ASSET_TYPES), responsible_person_id: maybe(0.6, () => int(personCount + 3)),
    valid_until: maybe(0.7, date), notes: maybe(0.4, () => text(2, 10)), status: 'active', company_id: maybe(0.6, () => int(4)),
  }))
  // ids above `size` up to size + 10 are hidden records (revoked, archived), above that missing
  const relationships = Array.from({ length: size * 2 }, (_, i) => {
    const r = { id: i + 1, event_id: maybe(0.97, () => int(size + 20)), asset_id: maybe(0.8, () => int(size + 20)), relation_type: pick(['关联资产', '关联资产', '附件']) }
    r.person_id = maybe(0.15, () => int(personCount + 3))
    r.attachment_id = maybe(0.05, () => int(5))
    return r
  })
  for (let i = 0; i < size / 5; i += 1) relationships.push({ ...pick(relationships), id: relationships.length + 1 })
  const kinds = ['event', 'asset', 'person', 'company', 'project']
  const entityRelationships = Array.from({ length: Math.floor(size / 3) }, (_, i) => {
    const st = pick(kinds)
    const tt = pick(kinds)
    return {
      id: i + 1, source_type: st, source_id: int(st === 'company' ? 5 : size + 20), target_type: tt, target_id: int(tt === 'company' ? 5 : size + 20),
      relation_label: pick(['', '维护', '签署']), relation_direction: pick(['both', 'forward']), is_auto: rnd() < 0.5,
    }
  })
  for (let i = 0; i < size / 20; i += 1) entityRelationships.push({ ...pick(entityRelationships), id: entityRelationships.length + 1 })
  const customTypes = [
    { category: 'event', name: '设备故障', relation_rules: JSON.stringify([{ target_type: '锅炉', weight: 3 }, { target_type: '合同', weight: 'x' }]) },
    { category: 'asset', name: '证照', relation_rules: JSON.stringify([{ target_type: '年检', weight: 0 }]) },
    { category: 'event', name: '劳动仲裁', relation_rules: 'not json' },
    { category: 'event', name: '劳动仲裁', relation_rules: JSON.stringify([{ target_type: '劳动合同', weight: '6' }]) },
  ]
  const attachments = Array.from({ length: 20 }, (_, i) => ({ id: i + 1, event_id: maybe(0.5, () => int(size)), asset_id: maybe(0.5, () => int(size)) }))
  const hidden = {
    events: Array.from({ length: 10 }, (_, i) => size + 1 + i),
    assets: Array.from({ length: 10 }, (_, i) => size + 1 + i),
    persons: persons.map((p) => p.id),
  }
  const lists = { companies, persons, events, assets, relationships, customTypes, entityRelationships, attachments, projects: [] }
  const forms = Array.from({ length: 12 }, () => ({
    title: text(0, 6), description: text(0, 10), event_type: pick(EVENT_TYPES), company_id: maybe(0.6, () => int(5)),
    person_id: maybe(0.6, () => int(personCount + 3)), event_time: maybe(0.8, time),
  }))
  return { lists, hidden, forms, pick, int }
}

const NOW = Date.UTC(2025, 5, 1, 8)

describe.each([
  [1, 150],
  [2, 400],
  [3, 60],
])('indexed and linear forms agree (seed %i, %i records)', (seed, size) => {
  const { lists, hidden, forms, int } = makeFixture(seed, size)

  it('asset suggestions and related events for random drafts', () => {
    expect(forms.some((f) => autoSuggestRelationships(f, lists, new AffinityScorer(lists), NOW).length > 3)).toBe(true)
    for (const form of forms) {
      expect(autoSuggestRelationships(form, lists, new AffinityScorer(lists), NOW)).toEqual(linearAutoSuggest(form, lists, new Map(), NOW))
      expect(findRelatedEvents(form, lists, new AffinityScorer(lists))).toEqual(linearRelatedEvents(form, lists, new Map()))
    }
  })

  it('type affinity of every pair of labels', () => {
    const scorer = new AffinityScorer(lists)
    const labels = [...new Set([...lists.events.map((e) => e.event_type), ...lists.assets.map((a) => a.asset_type)])]
    for (const a of labels) {
      for (const b of labels) {
        expect(scorer.affinity(a, b, 'school')).toEqual(linearAffinity(a, b, 'school', lists, new Map()))
      }
    }
  })

  it('related assets, related persons and transitive pairs', () => {
    for (let i = 0; i < 12; i += 1) {
      const id = int(size + 2)
      expect(findRelatedAssets(id, lists, new AffinityScorer(lists))).toEqual(linearRelatedAssets(id, lists, new Map()))
      const pid = int(lists.persons.length + 1)
      expect(findPersonRelations(pid, lists)).toEqual(linearPersonRelations(pid, lists))
    }
    expect(discoverTransitiveRelations(lists)).toEqual(linearTransitive(lists))
  })

  it('the self-check, with and without the database ids', () => {
    const issues = selfCheckGraph(lists, hidden)
    expect(new Set(issues.map((i) => i.type)).size).toBe(4)
    expect(issues.some((i) => i.repairable) && issues.some((i) => !i.repairable && i.severity !== 'info')).toBe(true)
    expect(issues).toEqual(linearSelfCheck(lists, hidden))
    expect(selfCheckGraph(lists)).toEqual(linearSelfCheck(lists, { events: [], assets: [], persons: [] }))
  })

  it('the entity graph of events, assets and persons', () => {
    for (let i = 0; i < 15; i += 1) {
      for (const type of ['event', 'asset', 'person']) {
        const id = int(type === 'person' ? lists.persons.length : size)
        const got = queryEntityGraph(type, id, lists)
        const want = linearEntityGraph(type, id, lists)
        expect(got && { related: got.related_entities, links: got.links }).toEqual(want)
      }
    }
  })
})
