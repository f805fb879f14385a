// Affinity between an event type and an asset type: custom-type rules first,
// then how often the two types are linked in the stored relationships, then
// the similarity of the two labels. The base of a pair is kept in a cache
// owned by the caller (the store's `affinityCache`, emptied only when the
// custom types are reloaded); the organisation-category bonus is added on top.
import { computeTextSimilarity } from './similarity.js'

export const CATEGORY_BONUS = Object.freeze({
  enterprise: 0.5,
  law_firm: 0.4,
  school: 0.3,
  hospital: 0.3,
  government: 0.2,
})

export function categoryBonus(category) {
  return Object.hasOwn(CATEGORY_BONUS, category) ? CATEGORY_BONUS[category] : 0
}

export function affinityKey(first, second) {
  return `${first}||${second}`
}

// The weight of a rule: absent, null, false, 0 and '' stand for 5; anything
// else is read as a number (a numeric text as its number). The result may be
// NaN for a weight that is no number, which no threshold accepts.
export function ruleWeight(rule) {
  const weight = rule.weight
  if (weight === undefined || weight === null || weight === false || weight === 0 || weight === '') return 5
  return Number(weight)
}

// The rule objects of a `relation_rules` text, or null when the text is empty,
// not JSON or not an array.
export function parseRelationRules(text) {
  if (typeof text !== 'string' || text === '') return null
  let value
  try {
    value = JSON.parse(text)
  } catch {
    return null
  }
  return Array.isArray(value) ? value : null
}

function findRule(rules, target) {
  return rules.find((rule) => rule !== null && typeof rule === 'object' && rule.target_type === target)
}

// Affinity over one set of lists. Every index (custom types by name, linked
// type counts) is built on first need and then serves every pair asked of
// this object; the base of each pair goes to, and comes from, `cache`.
//
// lists: { customTypes, relationships, events, assets }; cache: a Map.
export class AffinityScorer {
  constructor(lists, cache = new Map()) {
    this.lists = lists
    this.cache = cache
    this.rulesByName = null
    this.linkCounts = null
  }

  // Custom types with rules, by category and name, in list order.
  typesWithRules() {
    if (!this.rulesByName) {
      const byName = { event: new Map(), asset: new Map() }
      for (const ct of this.lists.customTypes ?? []) {
        if (!ct || (ct.category !== 'event' && ct.category !== 'asset')) continue
        if (typeof ct.relation_rules !== 'string' || ct.relation_rules === '') continue
        const map = byName[ct.category]
        if (!map.has(ct.name)) map.set(ct.name, [])
        map.get(ct.name).push(ct)
      }
      this.rulesByName = byName
    }
    return this.rulesByName
  }

  // Stage 1 or 2: the weight of the first rule naming `target` on the first
  // custom type of `category` called `name` that has one; 0 when none has.
  ruleStage(category, name, target) {
    for (const ct of this.typesWithRules()[category].get(name) ?? []) {
      const rules = parseRelationRules(ct.relation_rules)
      if (!rules) continue
      const rule = findRule(rules, target)
      if (rule) {
        const weight = ruleWeight(rule)
        return weight > 0 || Number.isNaN(weight) ? weight : 0
      }
    }
    return 0
  }

  // For each event type, how many stored event-asset links start at an event
  // of that type, and of those how many reach an asset of each asset type.
  linkedTypeCounts() {
    if (!this.linkCounts) {
      const eventType = new Map()
      for (const e of this.lists.events ?? []) if (e && e.id) eventType.set(e.id, e.event_type)
      const assetType = new Map()
      for (const a of this.lists.assets ?? []) if (a && a.id) assetType.set(a.id, a.asset_type)
      const counts = new Map()
      for (const rel of this.lists.relationships ?? []) {
        if (!rel || !rel.event_id || !rel.asset_id || !eventType.has(rel.event_id)) continue
        const type = eventType.get(rel.event_id)
        let entry = counts.get(type)
        if (!entry) {
          entry = { events: 0, pairs: new Map() }
          counts.set(type, entry)
        }
        entry.events += 1
        if (assetType.has(rel.asset_id)) {
          const other = assetType.get(rel.asset_id)
          entry.pairs.set(other, (entry.pairs.get(other) ?? 0) + 1)
        }
      }
      this.linkCounts = counts
    }
    return this.linkCounts
  }

  linkStage(first, second) {
    const entry = this.linkedTypeCounts().get(first)
    const pairs = entry?.pairs.get(second) ?? 0
    if (pairs === 0) return 0
    const ratio = pairs / entry.events
    if (ratio >= 0.5) return 4
    if (ratio >= 0.3) return 3
    if (ratio >= 0.1) return 2
    return 1
  }

  // The base affinity of a pair, from the cache or worked out and cached.
  base(first, second) {
    const key = affinityKey(first, second)
    if (this.cache.has(key)) return this.cache.get(key)
    let base = this.ruleStage('event', first, second)
    if (base === 0) base = this.ruleStage('asset', second, first)
    if (base === 0) base = this.linkStage(first, second)
    if (base === 0) base = similarityGrade(computeTextSimilarity(first, second))
    this.cache.set(key, base)
    return base
  }

  // The affinity of the first label as an event type with the second as an
  // asset type: the base, plus the category's bonus when the base is above 0
  // and a category is given.
  affinity(first, second, category) {
    const base = this.base(first, second)
    if (base > 0 && category !== undefined && category !== null) return base + categoryBonus(category)
    return base
  }
}

export function similarityGrade(s) {
  if (s >= 0.5) return 4
  if (s >= 0.3) return 3
  if (s >= 0.15) return 2
  if (s >= 0.05) return 1
  return 0
}

// One affinity over the given lists and cache.
export function computeTypeAffinity(first, second, category, lists, cache) {
  return new AffinityScorer(lists, cache).affinity(first, second, category)
}
