// The records related to one event, asset or person, each with the way it is
// reached, and a summary text. Each related list holds a record at most once;
// the first way a record is reached decides its link. The queried record
// enters its own lists only through an entity relationship that leads back
// to it.
//
// lists: { events, assets, persons, companies, projects, attachments,
// relationships, entityRelationships }. Id maps and link indexes are built
// once per call.
import { firstById, given, groupInto, NO_TYPE } from './relationIndex.js'

const KIND_LABEL = { event: '事件', asset: '资产', person: '人员' }
const LIST_OF_KIND = { asset: 'assets', event: 'events', person: 'persons', company: 'companies', project: 'projects' }

function displayName(kind, record) {
  return kind === 'event' ? record.title : record.name
}

function companyLink(company) {
  return company.org_category ? `所属公司 (${company.org_category})` : '所属公司'
}

export function queryEntityGraph(type, id, lists) {
  if (!Object.hasOwn(KIND_LABEL, type)) return null
  const maps = {
    event: firstById(lists.events),
    asset: firstById(lists.assets),
    person: firstById(lists.persons),
    company: firstById(lists.companies),
    project: firstById(lists.projects),
  }
  const record = maps[type].get(id)
  if (!record) return null

  const related = { assets: [], events: [], persons: [], attachments: [], companies: [], projects: [] }
  const inList = { asset: new Set(), event: new Set(), person: new Set(), company: new Set(), project: new Set() }
  const links = []
  const add = (kind, other, relation) => {
    if (!other || inList[kind].has(other.id)) return
    inList[kind].add(other.id)
    related[LIST_OF_KIND[kind]].push(other)
    links.push({ entity_type: kind, entity_id: other.id, entity_name: displayName(kind, other), relation })
  }
  // Adds the found record of `kind` unless it is the queried record.
  const addOther = (kind, other, relation) => {
    if (other && !(kind === type && other.id === record.id)) add(kind, other, relation)
  }

  const relationships = (lists.relationships ?? []).filter(Boolean)
  const byEvent = new Map()
  const byAsset = new Map()
  const byPerson = new Map()
  for (const rel of relationships) {
    if (given(rel.event_id)) groupInto(byEvent, rel.event_id, rel)
    if (given(rel.asset_id)) groupInto(byAsset, rel.asset_id, rel)
    if (given(rel.person_id)) groupInto(byPerson, rel.person_id, rel)
  }
  const events = (lists.events ?? []).filter(Boolean)
  const assets = (lists.assets ?? []).filter(Boolean)
  const persons = (lists.persons ?? []).filter(Boolean)

  if (type === 'event') {
    const assetIds = (byEvent.get(record.id) ?? []).filter((r) => given(r.asset_id)).map((r) => r.asset_id)
    for (const assetId of assetIds) addOther('asset', maps.asset.get(assetId), '直接关联资产')
    if (given(record.person_id)) addOther('person', maps.person.get(record.person_id), '负责人')
    const company = given(record.company_id) ? maps.company.get(record.company_id) : undefined
    if (company) addOther('company', company, companyLink(company))
    if (given(record.project_id)) addOther('project', maps.project.get(record.project_id), '所属项目')
    if (given(record.person_id) && record.event_type !== NO_TYPE) {
      const personName = maps.person.get(record.person_id)?.name ?? ''
      for (const e of events) {
        if (e.person_id === record.person_id && e.event_type === record.event_type) {
          addOther('event', e, `同负责人同类问题: ${personName} / ${record.event_type}`)
        }
      }
    }
    for (const assetId of assetIds) {
      const assetName = maps.asset.get(assetId)?.name ?? ''
      for (const rel of byAsset.get(assetId) ?? []) {
        if (given(rel.event_id)) addOther('event', maps.event.get(rel.event_id), `共享资产: ${assetName}`)
      }
    }
    for (const att of lists.attachments ?? []) if (att && att.event_id === record.id) related.attachments.push(att)
  } else if (type === 'asset') {
    for (const rel of byAsset.get(record.id) ?? []) {
      if (given(rel.event_id)) addOther('event', maps.event.get(rel.event_id), '直接关联事件')
    }
    if (given(record.responsible_person_id)) addOther('person', maps.person.get(record.responsible_person_id), '负责人')
    const company = given(record.company_id) ? maps.company.get(record.company_id) : undefined
    if (company) addOther('company', company, companyLink(company))
    if (given(record.responsible_person_id)) {
      const personName = maps.person.get(record.responsible_person_id)?.name ?? ''
      for (const a of assets) {
        if (a.responsible_person_id === record.responsible_person_id) addOther('asset', a, `同负责人: ${personName}`)
      }
    }
    if (given(record.company_id)) {
      const companyName = company?.name ?? ''
      const person = record.responsible_person_id ?? null
      for (const a of assets) {
        if (a.company_id === record.company_id && (a.responsible_person_id ?? null) !== person) {
          addOther('asset', a, `同公司: ${companyName}`)
        }
      }
    }
    for (const att of lists.attachments ?? []) if (att && att.asset_id === record.id) related.attachments.push(att)
  } else {
    for (const a of assets) if (a.responsible_person_id === record.id) addOther('asset', a, '负责的资产')
    for (const e of events) if (e.person_id === record.id) addOther('event', e, '负责的事件')
    const company = given(record.company_id) ? maps.company.get(record.company_id) : undefined
    if (company) addOther('company', company, companyLink(company))
    const personLinks = byPerson.get(record.id) ?? []
    for (const rel of personLinks) {
      if (given(rel.event_id)) addOther('event', maps.event.get(rel.event_id), '关系表关联事件')
    }
    if (record.department) {
      const companyId = record.company_id ?? null
      for (const p of persons) {
        if (p.department === record.department && (p.company_id ?? null) === companyId) {
          addOther('person', p, `同部门: ${record.department}`)
        }
      }
    }
    for (const rel of personLinks) {
      if (!given(rel.asset_id)) continue
      const asset = maps.asset.get(rel.asset_id)
      if (!asset || !given(asset.responsible_person_id) || asset.responsible_person_id === record.id) continue
      addOther('person', maps.person.get(asset.responsible_person_id), `共享管理资产: ${asset.name}`)
    }
  }

  // Entity relationships, followed both ways; the queried record may come back here.
  for (const er of lists.entityRelationships ?? []) {
    if (!er) continue
    const relation = er.relation_label || (er.is_auto ? '系统推断关联' : '自定义关联')
    const ends = []
    if (er.source_type === type && er.source_id === record.id) ends.push([er.target_type, er.target_id])
    if (er.target_type === type && er.target_id === record.id) ends.push([er.source_type, er.source_id])
    for (const [kind, otherId] of ends) {
      if (!Object.hasOwn(maps, kind)) continue
      add(kind, maps[kind].get(otherId), relation)
    }
  }

  return {
    entity: { id: record.id, type, name: displayName(type, record), data: { ...record } },
    related_entities: related,
    links,
    summary: summaryText(type, record, related, links),
  }
}

function summaryText(type, record, related, links) {
  const lines = [`【${KIND_LABEL[type]}】${displayName(type, record)}`]
  if (record.event_type) lines.push(`类型: ${record.event_type}`)
  if (record.asset_type) lines.push(`资产类型: ${record.asset_type}`)
  if (record.department) lines.push(`部门: ${record.department}`)
  const assetNames = related.assets.length > 0 ? related.assets.map((a) => a.name).join('、') : '无'
  lines.push(`关联资产: ${related.assets.length} 项 - ${assetNames}`)
  lines.push(`关联事件: ${related.events.length} 条`)
  lines.push(`关联人员: ${related.persons.length} 人`)
  if (related.companies.length > 0) {
    lines.push(`关联公司: ${related.companies.length} 家 - ${related.companies.map((c) => c.name).join('、')}`)
  }
  if (related.projects.length > 0) {
    lines.push(`关联项目: ${related.projects.length} 个 - ${related.projects.map((p) => p.name).join('、')}`)
  }
  if (related.attachments.length > 0) lines.push(`附件: ${related.attachments.length} 个`)
  if (links.length > 0) {
    lines.push(`关联路径 (${links.length} 条):`)
    for (const link of links) lines.push(`  → [${link.entity_type}] ${link.relation}: ${link.entity_name}`)
  }
  return lines.join('\n')
}
