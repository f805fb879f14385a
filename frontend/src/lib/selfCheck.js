// The self-check of the links between records: eleven rules, run in order,
// each walking one list, giving issue records
//   { type, severity, message, entity_id, entity_type, [related_ids], repairable }.
//
// A record is present when the store's list of its kind holds it or, for
// events, assets and persons, when `databaseIds` (the ids of every such
// record in the database, which include the revoked events and archived
// assets that the store's lists hide) names it. A link to a hidden record is
// therefore a valid link, not an orphan.
//
// `repairable` is true only where deleting the flagged link loses nothing
// valid: a relationship whose event is missing, or whose every other end is
// missing; an entity relationship with a missing end of a kind the page can
// check; a later copy of a link that carries nothing the first lacks. An end
// of a kind the page never loads (a project, an unknown kind) cannot be
// checked: it is still reported, but offered for no repair. Issues about
// records (inconsistent data, missing relations) are never repairable.
//
// A list given as null was not loaded (see `checkedLists`): no rule walks it
// or judges by it.
import { firstById, groupInto, NO_TYPE } from './relationIndex.js'

// The lists the self-check reads.
export const SELF_CHECK_LISTS = ['companies', 'persons', 'events', 'assets', 'relationships', 'entityRelationships']

// The lists the check may read, given each list's load state ('loading' |
// 'loaded' | 'failed'): a list that is not loaded (still on its way, or whose
// last load failed and which may hold an older reply) is left out (null) and
// named in `unchecked` ({ list, status }, in the order of SELF_CHECK_LISTS).
// The check then judges nothing by that list: it walks none of its records,
// and takes the presence of its kind of record from the database alone.
export function checkedLists(lists, status) {
  const checked = { ...lists }
  const unchecked = []
  for (const list of SELF_CHECK_LISTS) {
    if (status[list] === 'loaded') continue
    checked[list] = null
    unchecked.push({ list, status: status[list] })
  }
  return { lists: checked, unchecked }
}

function idSet(records, extra) {
  const set = new Set(extra ?? [])
  for (const record of records ?? []) if (record && record.id) set.add(record.id)
  return set
}

function has(value) {
  return value !== undefined && value !== null && value !== 0
}

// What is present, by kind, for these lists and database ids.
export function presence(lists, databaseIds) {
  return {
    event: idSet(lists.events, databaseIds?.events),
    asset: idSet(lists.assets, databaseIds?.assets),
    person: idSet(lists.persons, databaseIds?.persons),
    company: idSet(lists.companies),
  }
}

// Kinds whose every record the page can know (from its lists and the database ids).
const CHECKED_KINDS = new Set(['event', 'asset', 'person', 'company'])

// The event, asset and person ids that links and records name but the lists
// do not hold: { event: Set, asset: Set, person: Set }. Only for these does
// the database (`get_graph_data`) have to be asked.
export function unloadedEnds(lists) {
  const present = presence(lists, null)
  const unloaded = { event: new Set(), asset: new Set(), person: new Set() }
  const note = (kind, id) => {
    if (has(id) && !present[kind].has(id)) unloaded[kind].add(id)
  }
  for (const rel of lists.relationships ?? []) {
    if (!rel) continue
    note('event', rel.event_id)
    note('asset', rel.asset_id)
    note('person', rel.person_id)
  }
  for (const event of lists.events ?? []) if (event) note('person', event.person_id)
  for (const asset of lists.assets ?? []) if (asset) note('person', asset.responsible_person_id)
  for (const er of lists.entityRelationships ?? []) {
    if (!er) continue
    for (const [kind, id] of [[er.source_type, er.source_id], [er.target_type, er.target_id]]) {
      if (kind === 'event' || kind === 'asset' || kind === 'person') note(kind, id)
    }
  }
  return unloaded
}

// Whether any end is unloaded, so that the database has to be asked.
export function needsDatabaseIds(lists) {
  const unloaded = unloadedEnds(lists)
  return unloaded.event.size + unloaded.asset.size + unloaded.person.size > 0
}

// The ids of the event, asset and person nodes of a graph object.
export function databaseIdsFromGraph(graph) {
  const ids = { events: [], assets: [], persons: [] }
  for (const node of graph?.nodes ?? []) {
    if (node.entity_type === 'event') ids.events.push(node.entity_id)
    else if (node.entity_type === 'asset') ids.assets.push(node.entity_id)
    else if (node.entity_type === 'person') ids.persons.push(node.entity_id)
  }
  return ids
}

// What one read of the database told, kept while the store's event, asset and
// person lists stay the same (the store replaces a list at every reload, a
// restore included). Ids are never reused (AUTOINCREMENT) and no command
// deletes an event, asset or person, so an id found stays found, and an id
// not found that is no higher than the highest id read then never appears;
// only an id above it asks for a new read.
export class DatabaseIdMemory {
  constructor() {
    this.known = null
  }

  // The database ids when the last read still decides every unloaded end, else null.
  recall(lists, unloaded) {
    const k = this.known
    if (!k || k.events !== lists.events || k.assets !== lists.assets || k.persons !== lists.persons) return null
    for (const [kind, ids] of [['event', k.ids.events], ['asset', k.ids.assets], ['person', k.ids.persons]]) {
      for (const id of unloaded[kind]) if (!ids.has(id) && !(id <= k.highest[kind])) return null
    }
    return k.ids
  }

  // Keeps what a graph tells, for these lists; returns the database ids.
  learn(lists, graph) {
    const found = databaseIdsFromGraph(graph)
    const highest = (list) => list.reduce((max, id) => (id > max ? id : max), -Infinity)
    const ids = { events: new Set(found.events), assets: new Set(found.assets), persons: new Set(found.persons) }
    this.known = {
      events: lists.events, assets: lists.assets, persons: lists.persons, ids,
      highest: { event: highest(found.events), asset: highest(found.assets), person: highest(found.persons) },
    }
    return ids
  }
}

export function selfCheckGraph(lists, databaseIds = null) {
  const issues = []
  const present = presence(lists, databaseIds)
  const persons = firstById(lists.persons)
  const relationships = (lists.relationships ?? []).filter(Boolean)
  const events = (lists.events ?? []).filter(Boolean)
  const assets = (lists.assets ?? []).filter(Boolean)
  const entityRelationships = (lists.entityRelationships ?? []).filter(Boolean)
  const personLabel = (id) => (persons.has(id) ? persons.get(id).name : `#${id}`)

  // 1. relationships that point at missing records
  for (const rel of relationships) {
    const eventMissing = has(rel.event_id) && !present.event.has(rel.event_id)
    const assetMissing = has(rel.asset_id) && !present.asset.has(rel.asset_id)
    const personMissing = has(rel.person_id) && !present.person.has(rel.person_id)
    if (!eventMissing && !assetMissing && !personMissing) continue
    // A link hangs on its event: without it nothing of the link is valid;
    // with it, the link is worth keeping while any other end is there.
    const otherEndPresent = (has(rel.asset_id) && !assetMissing) || (has(rel.person_id) && !personMissing) || has(rel.attachment_id)
    const repairable = eventMissing || !otherEndPresent
    const issue = (message) => ({
      type: 'orphaned_relationship', severity: 'error', message,
      entity_id: rel.id, entity_type: 'relationship', repairable,
    })
    if (eventMissing) issues.push(issue(`关系 #${rel.id} 引用了不存在的事件 ID: ${rel.event_id}`))
    if (assetMissing) issues.push(issue(`关系 #${rel.id} 引用了不存在的资产 ID: ${rel.asset_id}`))
    if (personMissing) issues.push(issue(`关系 #${rel.id} 引用了不存在的人员 ID: ${rel.person_id}`))
  }

  // 2. event-asset links given twice; a later copy is repairable when it
  // carries the same person, attachment and relation type as the first
  const firstLink = new Map() // event id -> asset id -> first relationship
  for (const rel of relationships) {
    if (!has(rel.event_id) || !has(rel.asset_id)) continue
    let ofEvent = firstLink.get(rel.event_id)
    if (!ofEvent) {
      ofEvent = new Map()
      firstLink.set(rel.event_id, ofEvent)
    }
    const first = ofEvent.get(rel.asset_id)
    if (!first) {
      ofEvent.set(rel.asset_id, rel)
      continue
    }
    issues.push({
      type: 'duplicate_relation', severity: 'warning',
      message: `事件 #${rel.event_id} 与资产 #${rel.asset_id} 存在重复关联`,
      entity_id: rel.id, entity_type: 'relationship',
      repairable: sameValue(rel.person_id, first.person_id) && sameValue(rel.attachment_id, first.attachment_id)
        && rel.relation_type === first.relation_type,
    })
  }

  // 3. events linked to missing assets; 4. events without any link
  const missingAssetsOfEvent = new Map()
  const named = { event: new Set(), asset: new Set() }
  for (const rel of relationships) {
    if (has(rel.event_id)) named.event.add(rel.event_id)
    if (has(rel.asset_id)) named.asset.add(rel.asset_id)
    if (has(rel.event_id) && has(rel.asset_id) && !present.asset.has(rel.asset_id)) {
      groupInto(missingAssetsOfEvent, rel.event_id, rel.asset_id)
    }
  }
  for (const event of missingAssetsOfEvent.size > 0 ? events : []) {
    for (const assetId of missingAssetsOfEvent.get(event.id) ?? []) {
      issues.push({
        type: 'inconsistent_data', severity: 'error',
        message: `事件"${event.title}"关联了已删除的资产 ID: ${assetId}`,
        entity_id: event.id, entity_type: 'event', related_ids: [assetId], repairable: false,
      })
    }
  }
  // Whether a record has no link can be told only from the loaded links.
  const linksKnown = lists.relationships != null
  for (const event of linksKnown ? events : []) {
    if (named.event.has(event.id) || has(event.person_id) || has(event.company_id) || event.event_type === NO_TYPE) continue
    issues.push({
      type: 'missing_relation', severity: 'info',
      message: `事件"${event.title}"暂无任何关联（无资产、无负责人、无公司）`,
      entity_id: event.id, entity_type: 'event', repairable: false,
    })
  }

  // 5. assets without any link
  for (const asset of linksKnown ? assets : []) {
    if (named.asset.has(asset.id) || has(asset.responsible_person_id) || has(asset.company_id)) continue
    issues.push({
      type: 'missing_relation', severity: 'info',
      message: `资产"${asset.name}"暂无任何关联关系`,
      entity_id: asset.id, entity_type: 'asset', repairable: false,
    })
  }

  // 6. persons with several events of one type
  const eventGroups = new Map() // first event of the group -> the group, in order of first events
  const groupOf = new Map() // person id -> event type -> group
  for (const event of events) {
    if (!has(event.person_id) || !event.event_type || event.event_type === NO_TYPE) continue
    let ofPerson = groupOf.get(event.person_id)
    if (!ofPerson) {
      ofPerson = new Map()
      groupOf.set(event.person_id, ofPerson)
    }
    const group = ofPerson.get(event.event_type)
    if (group) {
      group.push(event)
    } else {
      const created = [event]
      ofPerson.set(event.event_type, created)
      eventGroups.set(event, created)
    }
  }
  for (const group of eventGroups.values()) {
    if (group.length < 2) continue
    const { person_id: personId, event_type: type } = group[0]
    issues.push({
      type: 'missing_relation', severity: 'info',
      message: `负责人${personLabel(personId)}存在${group.length}个"${type}"类型事件（共性特征）: ${group.map((e) => e.title).join('、')}`,
      entity_id: personId, entity_type: 'person', related_ids: group.map((e) => e.id), repairable: false,
    })
  }

  // 7. persons responsible for several assets
  const assetGroups = new Map()
  for (const asset of assets) if (has(asset.responsible_person_id)) groupInto(assetGroups, asset.responsible_person_id, asset)
  for (const [personId, group] of assetGroups) {
    if (group.length < 2) continue
    issues.push({
      type: 'missing_relation', severity: 'info',
      message: `${group.length}个资产共享负责人(${personLabel(personId)}): ${group.map((a) => a.name).join('、')}`,
      entity_id: personId, entity_type: 'person', related_ids: group.map((a) => a.id), repairable: false,
    })
  }

  // 8. events and 9. assets whose person is missing
  for (const event of events) {
    if (!has(event.person_id) || present.person.has(event.person_id)) continue
    issues.push({
      type: 'inconsistent_data', severity: 'warning',
      message: `事件"${event.title}"的负责人ID(${event.person_id})不存在`,
      entity_id: event.id, entity_type: 'event', repairable: false,
    })
  }
  for (const asset of assets) {
    if (!has(asset.responsible_person_id) || present.person.has(asset.responsible_person_id)) continue
    issues.push({
      type: 'inconsistent_data', severity: 'warning',
      message: `资产"${asset.name}"的负责人ID(${asset.responsible_person_id})不存在`,
      entity_id: asset.id, entity_type: 'asset', repairable: false,
    })
  }

  // 10. entity relationships with a missing end
  // An end of a kind whose list is not loaded (the organisations; events,
  // assets and persons are known from the database) is not judged.
  const unjudged = (kind) => kind === 'company' && lists.companies == null
  const endPresent = (kind, id) => CHECKED_KINDS.has(kind) && present[kind].has(id)
  for (const er of entityRelationships) {
    if (!unjudged(er.source_type) && !endPresent(er.source_type, er.source_id)) {
      issues.push({
        type: 'orphaned_relationship', severity: 'error',
        message: `实体关系 #${er.id} 源引用不存在: ${er.source_type} ID ${er.source_id}`,
        entity_id: er.id, entity_type: 'entity_relationship', repairable: CHECKED_KINDS.has(er.source_type),
      })
    }
    if (!unjudged(er.target_type) && !endPresent(er.target_type, er.target_id)) {
      issues.push({
        type: 'orphaned_relationship', severity: 'warning',
        message: `实体关系 #${er.id} 目标引用不存在: ${er.target_type} ID ${er.target_id}`,
        entity_id: er.id, entity_type: 'entity_relationship', repairable: CHECKED_KINDS.has(er.target_type),
      })
    }
  }

  // 11. entity relationships given twice in one direction; a later copy is
  // repairable when its label and direction equal the first's
  const firstEntityLink = new Map()
  for (const er of entityRelationships) {
    const key = JSON.stringify([er.source_type, er.source_id, er.target_type, er.target_id])
    const first = firstEntityLink.get(key)
    if (!first) {
      firstEntityLink.set(key, er)
      continue
    }
    issues.push({
      type: 'duplicate_relation', severity: 'warning',
      message: `实体关系重复: ${er.source_type}#${er.source_id} → ${er.target_type}#${er.target_id}`,
      entity_id: er.id, entity_type: 'entity_relationship',
      repairable: er.relation_label === first.relation_label && er.relation_direction === first.relation_direction,
    })
  }
  return issues
}

function sameValue(a, b) {
  return (a ?? null) === (b ?? null)
}
