// Link suggestions: candidates scored by fixed points, each point with its
// reason, listed by score (highest first, ties in list order) when above 0.
//
// Every function takes the store's lists as a plain object
//   { companies, persons, events, assets, relationships, customTypes }
// and an AffinityScorer over the same lists (its cache is the store's), builds
// its id maps and link indexes once per call, and changes nothing.
import { relationMoment } from './dates.js'
import { extractKeywordsFromType, extractNgrams, computeTextSimilarity, reducedText } from './similarity.js'
import { DAY_MS, NO_TYPE, byScore, eventAssetLinks, firstById, given, groupInto } from './relationIndex.js'

const NOTE_WORD_SPLIT = /[\s,，。、；;：:]+/

// Reads date texts once per call.
function momentReader() {
  const seen = new Map()
  return (text) => {
    if (typeof text !== 'string' || text === '') return null
    if (!seen.has(text)) seen.set(text, relationMoment(text))
    return seen.get(text)
  }
}

function affinityGrade(a) {
  if (a >= 4) return '强类型关联'
  if (a >= 2) return '类型关联'
  return '弱类型关联'
}

// Assets to link to the event being written (form: title, event_type,
// description, company_id, person_id). `now` is the present moment in ms.
export function autoSuggestRelationships(form, lists, scorer, now = Date.now()) {
  const title = form?.title ?? ''
  const eventType = form?.event_type ?? ''
  const description = form?.description ?? ''
  const input = `${title} ${description}`.toLowerCase()
  const companies = firstById(lists.companies)
  const persons = firstById(lists.persons)
  const company = given(form?.company_id) ? companies.get(form.company_id) : undefined
  const category = company?.org_category
  const person = given(form?.person_id) ? persons.get(form.person_id) : undefined
  const words = input.split(NOTE_WORD_SPLIT).filter((w) => w.length >= 2)
  const momentOf = momentReader()

  // Per asset type: the affinity with the event type and the first keyword found in the text.
  const byType = new Map()
  const typeFacts = (assetType) => {
    let facts = byType.get(assetType)
    if (!facts) {
      const keyword = extractKeywordsFromType(assetType).find((k) => k.length >= 2 && input.includes(k.toLowerCase()))
      facts = { affinity: scorer.affinity(eventType, assetType, category), keyword }
      byType.set(assetType, facts)
    }
    return facts
  }

  const out = []
  for (const asset of lists.assets ?? []) {
    if (!asset || !asset.id) continue
    let score = 0
    const reasons = []
    if (given(form?.company_id) && asset.company_id === form.company_id) {
      score += 3
      reasons.push(`同公司: ${company?.name ?? ''}`)
    }
    if (given(form?.person_id) && asset.responsible_person_id === form.person_id) {
      score += 3
      if (person) reasons.push(`同负责人: ${person.name ?? ''}`)
    }
    const facts = typeFacts(asset.asset_type)
    const a = facts.affinity
    if (a >= 1) {
      score += Math.min(a, 5)
      reasons.push(`${affinityGrade(a)}: "${eventType}" ↔ "${asset.asset_type}"`)
    }
    const name = typeof asset.name === 'string' ? asset.name : ''
    const lowerName = name.toLowerCase()
    if (lowerName.length >= 2 && input.includes(lowerName)) {
      score += 4
      reasons.push(`标题/描述包含资产名称"${name}"`)
    }
    if (facts.keyword !== undefined) {
      score += 1.5
      reasons.push(`描述包含类型关键词"${facts.keyword}"`)
    }
    if (asset.notes) {
      const notes = String(asset.notes).toLowerCase()
      if (words.some((w) => notes.includes(w))) {
        score += 1
        if (!reasons.some((r) => r.includes('备注'))) reasons.push('关键词匹配资产备注')
      }
    }
    if (asset.valid_until) {
      const until = momentOf(asset.valid_until)
      if (until !== null && Math.abs(until - now) <= 90 * DAY_MS) {
        score += 1
        reasons.push('资产有效期临近')
      }
    }
    if (score > 0) {
      out.push({
        asset_id: asset.id,
        asset_name: asset.name,
        asset_type: asset.asset_type,
        score,
        match_reasons: reasons.length > 0 ? reasons : ['多维弱关联匹配'],
        auto_selected: score >= 3,
      })
    }
  }
  return byScore(out)
}

// Stored events related to the event being written (form: person_id, title,
// event_type, company_id, event_time).
export function findRelatedEvents(form, lists, scorer) {
  const P = form?.person_id
  const T = form?.title ?? ''
  const K = form?.event_type ?? ''
  const C = form?.company_id
  const personName = given(P) ? (firstById(lists.persons).get(P)?.name ?? '') : ''
  const titleGrams = T ? extractNgrams(T) : []
  const momentOf = momentReader()
  const formMoment = form?.event_time ? momentOf(form.event_time) : null

  const out = []
  for (const event of lists.events ?? []) {
    if (!event || !event.id) continue
    let score = 0
    const reasons = []
    const samePerson = given(P) && event.person_id === P
    if (samePerson && K && event.event_type === K && K !== NO_TYPE) {
      score += 4
      reasons.push(`同负责人同类问题: ${personName} / ${event.event_type}`)
    }
    if (samePerson && K && event.event_type !== K) {
      const a = scorer.affinity(K, event.event_type)
      score += a >= 3 ? 3 : a >= 1.5 ? 2 : 1
      reasons.push(`同负责人关联事件: ${personName} / ${event.event_type}`)
    }
    if (K && event.event_type === K && K !== NO_TYPE) {
      score += 1
      reasons.push(`同类型: ${event.event_type}`)
    }
    if (T) {
      const other = reducedText(event.title)
      let shared = 0
      for (const gram of titleGrams) if (other.includes(gram)) shared += 1
      if (shared >= 3) {
        score += 2.5
        reasons.push('标题高度相似')
      } else if (shared >= 1) {
        score += 1.5
        reasons.push('标题部分相似')
      }
    }
    if (given(C) && event.company_id === C) score += 0.5
    if (formMoment !== null && event.event_time) {
      const at = momentOf(event.event_time)
      if (at !== null) {
        const apart = Math.abs(at - formMoment)
        if (apart <= 7 * DAY_MS) {
          score += 2
          reasons.push('事件时间接近（7天内）')
        } else if (apart <= 30 * DAY_MS) {
          score += 1
          reasons.push('事件时间相近（30天内）')
        }
      }
    }
    if (score > 0) {
      out.push({
        event_id: event.id,
        event_title: event.title,
        event_type: event.event_type,
        score,
        match_reasons: reasons,
        auto_selected: score >= 3,
      })
    }
  }
  return byScore(out)
}

// Assets related to the asset of `assetId`; [] when the store has no such asset.
export function findRelatedAssets(assetId, lists, scorer) {
  const source = (lists.assets ?? []).find((a) => a && a.id === assetId)
  if (!source) return []
  const companies = firstById(lists.companies)
  const persons = firstById(lists.persons)
  const events = firstById(lists.events)
  const { eventsOfAsset } = eventAssetLinks(lists.relationships)
  const sourceEvents = eventsOfAsset.get(source.id) ?? []
  const momentOf = momentReader()
  const sourceUntil = source.valid_until ? momentOf(source.valid_until) : null

  const out = []
  for (const other of lists.assets ?? []) {
    if (!other || !other.id || other.id === source.id) continue
    let score = 0
    const reasons = []
    let sharedEventsScored = false
    let samePersonScored = false
    if (other.asset_type === source.asset_type) {
      score += 3
      reasons.push(`同资产类型: ${other.asset_type}`)
    } else if (scorer.affinity(source.asset_type, other.asset_type) >= 2) {
      score += 2
      reasons.push(`类型关联: ${source.asset_type} ↔ ${other.asset_type}`)
    }
    if (given(source.responsible_person_id) && other.responsible_person_id === source.responsible_person_id) {
      score += 3
      samePersonScored = true
      reasons.push(`同负责人: ${persons.get(source.responsible_person_id)?.name ?? ''}`)
    }
    if (given(source.company_id) && other.company_id === source.company_id) {
      score += 2
      reasons.push(`同公司: ${companies.get(source.company_id)?.name ?? ''}`)
    }
    const otherEvents = eventsOfAsset.get(other.id)
    if (otherEvents && sourceEvents.length > 0) {
      const otherSet = new Set(otherEvents)
      const shared = sourceEvents.filter((id) => otherSet.has(id))
      if (shared.length > 0) {
        score += 4
        sharedEventsScored = true
        const titles = shared.map((id) => (events.has(id) ? events.get(id).title : `#${id}`))
        reasons.push(`共享事件: ${titles.join(', ')}`)
      }
    }
    if (computeTextSimilarity(source.name, other.name) >= 0.15) {
      score += 1
      reasons.push('名称相似')
    }
    if (sourceUntil !== null && other.valid_until) {
      const until = momentOf(other.valid_until)
      if (until !== null && Math.abs(until - sourceUntil) <= 30 * DAY_MS) {
        score += 1.5
        reasons.push('有效期相近')
      }
    }
    if (score > 0) {
      out.push({
        target_asset_id: other.id,
        target_asset_name: other.name,
        target_asset_type: other.asset_type,
        score,
        match_reasons: reasons,
        relation_label: sharedEventsScored ? '共享事件关联' : samePersonScored ? '同负责人关联' : '类型关联',
      })
    }
  }
  return byScore(out)
}

// The event types of each person's events, other than "其他", each once, in event order.
function eventTypesByPerson(events) {
  const types = new Map()
  for (const event of events ?? []) {
    if (!event || !given(event.person_id) || event.event_type === NO_TYPE) continue
    let set = types.get(event.person_id)
    if (!set) {
      set = new Set()
      types.set(event.person_id, set)
    }
    set.add(event.event_type)
  }
  return types
}

// Persons related to the person of `personId`; [] when the store has no such person.
export function findPersonRelations(personId, lists) {
  const source = (lists.persons ?? []).find((p) => p && p.id === personId)
  if (!source) return []
  const companies = firstById(lists.companies)
  const typesOf = eventTypesByPerson(lists.events)
  const sourceTypes = [...(typesOf.get(source.id) ?? [])]

  const out = []
  for (const other of lists.persons ?? []) {
    if (!other || !other.id || other.id === source.id) continue
    let score = 0
    const reasons = []
    if (source.department && other.department === source.department) {
      score += 3
      reasons.push(`同部门: ${source.department}`)
    }
    if (given(source.company_id) && other.company_id === source.company_id) {
      score += 2
      reasons.push(`同公司: ${companies.get(source.company_id)?.name ?? ''}`)
    }
    const otherTypes = typesOf.get(other.id)
    if (otherTypes) {
      const common = sourceTypes.filter((t) => otherTypes.has(t))
      if (common.length > 0) {
        score += 3
        reasons.push(`共同参与事件类型: ${common.join(', ')}`)
      }
    }
    if (score > 0) {
      out.push({ target_person_id: other.id, target_person_name: other.name, score, match_reasons: reasons })
    }
  }
  return byScore(out)
}

// Pairs of records through a common record, in three groups; groups without
// details are left out.
export function discoverTransitiveRelations(lists) {
  const events = firstById(lists.events)
  const assets = firstById(lists.assets)
  const { eventsOfAsset, assetsOfEvent } = eventAssetLinks(lists.relationships)
  const groups = []

  // Pairs of one kind met through each record of another kind.
  const pairsThrough = (hubs, membersOf, records, score, path) => {
    const proposed = new Set()
    const details = []
    for (const hub of hubs ?? []) {
      if (!hub || !hub.id) continue
      const ids = membersOf.get(hub.id)
      if (!ids) continue
      for (let i = 0; i < ids.length; i += 1) {
        for (let j = i + 1; j < ids.length; j += 1) {
          const s = records.get(ids[i])
          const t = records.get(ids[j])
          if (!s || !t || ids[i] === ids[j]) continue
          const key = ids[i] < ids[j] ? `${ids[i]}|${ids[j]}` : `${ids[j]}|${ids[i]}`
          if (proposed.has(key)) continue
          proposed.add(key)
          details.push({ ...score(s, t), path: path(hub) })
        }
      }
    }
    return details
  }

  const eventPairs = pairsThrough(lists.assets, eventsOfAsset, events, (s, t) => {
    let score = 3
    if (given(s.person_id) && s.person_id === t.person_id) score += 2
    if (s.event_type === t.event_type && s.event_type !== NO_TYPE) score += 2
    return { source_id: s.id, source_name: s.title, target_id: t.id, target_name: t.title, score }
  }, (asset) => `通过资产「${asset.name}」`)
  pushGroup(groups, '事件 ↔ 事件', eventPairs)

  const assetPairs = pairsThrough(lists.events, assetsOfEvent, assets, (s, t) => {
    let score = 3
    if (s.asset_type === t.asset_type) score += 2
    if (given(s.responsible_person_id) && s.responsible_person_id === t.responsible_person_id) score += 2
    return { source_id: s.id, source_name: s.name, target_id: t.id, target_name: t.name, score }
  }, (event) => `通过事件「${event.title}」`)
  pushGroup(groups, '资产 ↔ 资产', assetPairs)

  const eventsOfPerson = new Map()
  for (const event of lists.events ?? []) {
    if (event && event.id && given(event.person_id)) groupInto(eventsOfPerson, event.person_id, event)
  }
  const personAssets = []
  for (const person of lists.persons ?? []) {
    if (!person || !person.id) continue
    const seen = new Set()
    for (const event of eventsOfPerson.get(person.id) ?? []) {
      for (const assetId of assetsOfEvent.get(event.id) ?? []) {
        const asset = assets.get(assetId)
        if (!asset || seen.has(assetId)) continue
        seen.add(assetId)
        personAssets.push({
          source_id: person.id,
          source_name: person.name,
          target_id: asset.id,
          target_name: asset.name,
          path: `人员「${person.name}」→ 事件「${event.title}」→ 资产「${asset.name}」`,
          score: asset.responsible_person_id === person.id ? 5 : 2,
        })
      }
    }
  }
  pushGroup(groups, '人员 → 资产', personAssets)
  return groups
}

function pushGroup(groups, between, details) {
  if (details.length === 0) return
  byScore(details)
  groups.push({ between, suggestions_count: details.length, details })
}
