// Straightforward forms of the relation functions: every lookup a linear
// search of the lists, every membership test a scan, as the rules read.
// They are slow (quadratic on large lists) and serve only as the reference
// that the indexed modules must agree with.
import { computeTextSimilarity, extractKeywordsFromType, extractNgrams } from '../../../frontend/src/lib/similarity.js'
import { relationMoment } from '../../../frontend/src/lib/dates.js'
import { categoryBonus, parseRelationRules, ruleWeight, similarityGrade } from '../../../frontend/src/lib/affinity.js'

const DAY = 86_400_000
const given = (v) => v !== undefined && v !== null && v !== 0 && v !== ''
const find = (list, id) => (list ?? []).find((r) => r && r.id && r.id === id)
const sortByScore = (list) => list.sort((a, b) => b.score - a.score)

export function linearAffinity(first, second, category, lists, cache) {
  const key = `${first}||${second}`
  let base
  if (cache.has(key)) {
    base = cache.get(key)
  } else {
    base = 0
    for (const [category, name, target] of [['event', first, second], ['asset', second, first]]) {
      if (base !== 0) break
      for (const ct of lists.customTypes) {
        if (ct.category !== category || ct.name !== name || !ct.relation_rules) continue
        const rules = parseRelationRules(ct.relation_rules)
        if (!rules) continue
        const rule = rules.find((r) => r && typeof r === 'object' && r.target_type === target)
        if (rule) {
          const w = ruleWeight(rule)
          base = w > 0 || Number.isNaN(w) ? w : 0
          break
        }
      }
    }
    if (base === 0) {
      let eventCount = 0
      let pairCount = 0
      for (const rel of lists.relationships) {
        if (!rel.event_id || !rel.asset_id) continue
        const event = find(lists.events, rel.event_id)
        if (!event || event.event_type !== first) continue
        eventCount += 1
        const asset = find(lists.assets, rel.asset_id)
        if (asset && asset.asset_type === second) pairCount += 1
      }
      if (pairCount > 0) {
        const ratio = pairCount / eventCount
        base = ratio >= 0.5 ? 4 : ratio >= 0.3 ? 3 : ratio >= 0.1 ? 2 : 1
      }
    }
    if (base === 0) base = similarityGrade(computeTextSimilarity(first, second))
    cache.set(key, base)
  }
  return base > 0 && category !== undefined && category !== null ? base + categoryBonus(category) : base
}

export function linearAutoSuggest(form, lists, cache, now) {
  const input = `${form.title ?? ''} ${form.description ?? ''}`.toLowerCase()
  const company = given(form.company_id) ? find(lists.companies, form.company_id) : undefined
  const out = []
  for (const asset of lists.assets) {
    if (!asset.id) continue
    let score = 0
    const reasons = []
    if (given(form.company_id) && asset.company_id === form.company_id) {
      score += 3
      reasons.push(`同公司: ${company?.name ?? ''}`)
    }
    if (given(form.person_id) && asset.responsible_person_id === form.person_id) {
      score += 3
      const person = find(lists.persons, form.person_id)
      if (person) reasons.push(`同负责人: ${person.name ?? ''}`)
    }
    const et = form.event_type ?? ''
    const a = linearAffinity(et, asset.asset_type, company?.org_category, lists, cache)
    if (a >= 1) {
      score += Math.min(a, 5)
      const grade = a >= 4 ? '强类型关联' : a >= 2 ? '类型关联' : '弱类型关联'
      reasons.push(`${grade}: "${et}" ↔ "${asset.asset_type}"`)
    }
    const name = (asset.name ?? '').toLowerCase()
    if (name.length >= 2 && input.includes(name)) {
      score += 4
      reasons.push(`标题/描述包含资产名称"${asset.name}"`)
    }
    for (const kw of extractKeywordsFromType(asset.asset_type)) {
      if (kw.length >= 2 && input.includes(kw.toLowerCase())) {
        score += 1.5
        reasons.push(`描述包含类型关键词"${kw}"`)
        break
      }
    }
    if (asset.notes) {
      const notes = asset.notes.toLowerCase()
      for (const word of input.split(/[\s,，。、；;：:]+/)) {
        if (word.length >= 2 && notes.includes(word)) {
          score += 1
          if (!reasons.some((r) => r.includes('备注'))) reasons.push('关键词匹配资产备注')
          break
        }
      }
    }
    if (asset.valid_until) {
      const t = relationMoment(asset.valid_until)
      if (t !== null && Math.abs(t - now) <= 90 * DAY) {
        score += 1
        reasons.push('资产有效期临近')
      }
    }
    if (score > 0) {
      out.push({
        asset_id: asset.id, asset_name: asset.name, asset_type: asset.asset_type, score,
        match_reasons: reasons.length ? reasons : ['多维弱关联匹配'], auto_selected: score >= 3,
      })
    }
  }
  return sortByScore(out)
}

export function linearRelatedEvents(form, lists, cache) {
  const P = form.person_id
  const T = form.title ?? ''
  const K = form.event_type ?? ''
  const out = []
  for (const ev of lists.events) {
    if (!ev.id) continue
    let score = 0
    const reasons = []
    const pname = given(P) ? (find(lists.persons, P)?.name ?? '') : ''
    if (given(P) && ev.person_id === P && K && ev.event_type === K && K !== '其他') {
      score += 4
      reasons.push(`同负责人同类问题: ${pname} / ${ev.event_type}`)
    }
    if (given(P) && ev.person_id === P && K && ev.event_type !== K) {
      const a = linearAffinity(K, ev.event_type, undefined, lists, cache)
      score += a >= 3 ? 3 : a >= 1.5 ? 2 : 1
      reasons.push(`同负责人关联事件: ${pname} / ${ev.event_type}`)
    }
    if (K && ev.event_type === K && K !== '其他') {
      score += 1
      reasons.push(`同类型: ${ev.event_type}`)
    }
    if (T) {
      const theirs = extractNgrams(ev.title)
      const shared = extractNgrams(T).filter((g) => theirs.includes(g)).length
      if (shared >= 3) {
        score += 2.5
        reasons.push('标题高度相似')
      } else if (shared >= 1) {
        score += 1.5
        reasons.push('标题部分相似')
      }
    }
    if (given(form.company_id) && ev.company_id === form.company_id) score += 0.5
    if (form.event_time && ev.event_time) {
      const a = relationMoment(form.event_time)
      const b = relationMoment(ev.event_time)
      if (a !== null && b !== null) {
        const d = Math.abs(a - b)
        if (d <= 7 * DAY) {
          score += 2
          reasons.push('事件时间接近（7天内）')
        } else if (d <= 30 * DAY) {
          score += 1
          reasons.push('事件时间相近（30天内）')
        }
      }
    }
    if (score > 0) {
      out.push({ event_id: ev.id, event_title: ev.title, event_type: ev.event_type, score, match_reasons: reasons, auto_selected: score >= 3 })
    }
  }
  return sortByScore(out)
}

export function linearRelatedAssets(assetId, lists, cache) {
  const S = lists.assets.find((a) => a.id === assetId)
  if (!S) return []
  const eventIdsOf = (id) => lists.relationships.filter((r) => r.asset_id === id && r.event_id).map((r) => r.event_id)
  const out = []
  for (const o of lists.assets) {
    if (!o.id || o.id === S.id) continue
    let score = 0
    const reasons = []
    let shared = false
    let person = false
    if (o.asset_type === S.asset_type) {
      score += 3
      reasons.push(`同资产类型: ${o.asset_type}`)
    } else if (linearAffinity(S.asset_type, o.asset_type, undefined, lists, cache) >= 2) {
      score += 2
      reasons.push(`类型关联: ${S.asset_type} ↔ ${o.asset_type}`)
    }
    if (given(S.responsible_person_id) && o.responsible_person_id === S.responsible_person_id) {
      score += 3
      person = true
      reasons.push(`同负责人: ${find(lists.persons, S.responsible_person_id)?.name ?? ''}`)
    }
    if (given(S.company_id) && o.company_id === S.company_id) {
      score += 2
      reasons.push(`同公司: ${find(lists.companies, S.company_id)?.name ?? ''}`)
    }
    const theirs = eventIdsOf(o.id)
    const common = eventIdsOf(S.id).filter((id) => theirs.includes(id))
    if (common.length > 0) {
      score += 4
      shared = true
      reasons.push(`共享事件: ${common.map((id) => find(lists.events, id)?.title ?? `#${id}`).join(', ')}`)
    }
    if (computeTextSimilarity(S.name, o.name) >= 0.15) {
      score += 1
      reasons.push('名称相似')
    }
    if (S.valid_until && o.valid_until) {
      const a = relationMoment(S.valid_until)
      const b = relationMoment(o.valid_until)
      if (a !== null && b !== null && Math.abs(a - b) <= 30 * DAY) {
        score += 1.5
        reasons.push('有效期相近')
      }
    }
    if (score > 0) {
      out.push({
        target_asset_id: o.id, target_asset_name: o.name, target_asset_type: o.asset_type, score, match_reasons: reasons,
        relation_label: shared ? '共享事件关联' : person ? '同负责人关联' : '类型关联',
      })
    }
  }
  return sortByScore(out)
}

export function linearPersonRelations(personId, lists) {
  const S = lists.persons.find((p) => p.id === personId)
  if (!S) return []
  const typesOf = (id) => [...new Set(lists.events.filter((e) => given(e.person_id) && e.person_id === id && e.event_type !== '其他').map((e) => e.event_type))]
  const out = []
  for (const o of lists.persons) {
    if (!o.id || o.id === S.id) continue
    let score = 0
    const reasons = []
    if (S.department && o.department === S.department) {
      score += 3
      reasons.push(`同部门: ${S.department}`)
    }
    if (given(S.company_id) && o.company_id === S.company_id) {
      score += 2
      reasons.push(`同公司: ${find(lists.companies, S.company_id)?.name ?? ''}`)
    }
    const theirs = typesOf(o.id)
    const common = typesOf(S.id).filter((t) => theirs.includes(t))
    if (common.length) {
      score += 3
      reasons.push(`共同参与事件类型: ${common.join(', ')}`)
    }
    if (score > 0) out.push({ target_person_id: o.id, target_person_name: o.name, score, match_reasons: reasons })
  }
  return sortByScore(out)
}

export function linearTransitive(lists) {
  const groups = []
  const pairs = (hubs, memberIds, lookup, score, path) => {
    const details = []
    const done = []
    for (const hub of hubs) {
      if (!hub.id) continue
      const ids = memberIds(hub.id)
      for (let i = 0; i < ids.length; i += 1) {
        for (let j = i + 1; j < ids.length; j += 1) {
          const s = lookup(ids[i])
          const t = lookup(ids[j])
          if (!s || !t || ids[i] === ids[j]) continue
          if (done.some(([x, y]) => (x === ids[i] && y === ids[j]) || (x === ids[j] && y === ids[i]))) continue
          done.push([ids[i], ids[j]])
          details.push({ ...score(s, t), path: path(hub) })
        }
      }
    }
    return details
  }
  const g1 = pairs(lists.assets, (id) => lists.relationships.filter((r) => r.asset_id === id && r.event_id).map((r) => r.event_id),
    (id) => find(lists.events, id), (s, t) => ({
      source_id: s.id, source_name: s.title, target_id: t.id, target_name: t.title,
      score: 3 + (given(s.person_id) && s.person_id === t.person_id ? 2 : 0) + (s.event_type === t.event_type && s.event_type !== '其他' ? 2 : 0),
    }), (a) => `通过资产「${a.name}」`)
  const g2 = pairs(lists.events, (id) => lists.relationships.filter((r) => r.event_id === id && r.asset_id).map((r) => r.asset_id),
    (id) => find(lists.assets, id), (s, t) => ({
      source_id: s.id, source_name: s.name, target_id: t.id, target_name: t.name,
      score: 3 + (s.asset_type === t.asset_type ? 2 : 0) + (given(s.responsible_person_id) && s.responsible_person_id === t.responsible_person_id ? 2 : 0),
    }), (e) => `通过事件「${e.title}」`)
  const g3 = []
  for (const p of lists.persons) {
    if (!p.id) continue
    const seen = []
    for (const e of lists.events) {
      if (!e.id || !given(e.person_id) || e.person_id !== p.id) continue
      for (const r of lists.relationships) {
        if (r.event_id !== e.id || !r.asset_id) continue
        const a = find(lists.assets, r.asset_id)
        if (!a || seen.includes(a.id)) continue
        seen.push(a.id)
        g3.push({
          source_id: p.id, source_name: p.name, target_id: a.id, target_name: a.name,
          path: `人员「${p.name}」→ 事件「${e.title}」→ 资产「${a.name}」`, score: a.responsible_person_id === p.id ? 5 : 2,
        })
      }
    }
  }
  for (const [between, details] of [['事件 ↔ 事件', g1], ['资产 ↔ 资产', g2], ['人员 → 资产', g3]]) {
    if (details.length) groups.push({ between, suggestions_count: details.length, details: sortByScore(details) })
  }
  return groups
}

// The rules of the self-check as written, with the hidden ids counted as present.
export function linearSelfCheck(lists, hidden) {
  const issues = []
  const isPresent = (kind, id) => {
    if (kind === 'event') return !!find(lists.events, id) || hidden.events.includes(id)
    if (kind === 'asset') return !!find(lists.assets, id) || hidden.assets.includes(id)
    if (kind === 'person') return !!find(lists.persons, id) || hidden.persons.includes(id)
    if (kind === 'company') return !!find(lists.companies, id)
    return false
  }
  const has = (v) => v !== undefined && v !== null && v !== 0
  for (const r of lists.relationships) {
    const eventMissing = has(r.event_id) && !isPresent('event', r.event_id)
    const other = (has(r.asset_id) && isPresent('asset', r.asset_id)) || (has(r.person_id) && isPresent('person', r.person_id)) || has(r.attachment_id)
    const base = { type: 'orphaned_relationship', severity: 'error', entity_id: r.id, entity_type: 'relationship', repairable: eventMissing || !other }
    if (has(r.event_id) && !isPresent('event', r.event_id)) issues.push({ ...base, message: `关系 #${r.id} 引用了不存在的事件 ID: ${r.event_id}` })
    if (has(r.asset_id) && !isPresent('asset', r.asset_id)) issues.push({ ...base, message: `关系 #${r.id} 引用了不存在的资产 ID: ${r.asset_id}` })
    if (has(r.person_id) && !isPresent('person', r.person_id)) issues.push({ ...base, message: `关系 #${r.id} 引用了不存在的人员 ID: ${r.person_id}` })
  }
  const seen = []
  for (const r of lists.relationships) {
    if (!has(r.event_id) || !has(r.asset_id)) continue
    const first = seen.find((f) => f.event_id === r.event_id && f.asset_id === r.asset_id)
    if (!first) {
      seen.push(r)
      continue
    }
    issues.push({
      type: 'duplicate_relation', severity: 'warning', message: `事件 #${r.event_id} 与资产 #${r.asset_id} 存在重复关联`,
      entity_id: r.id, entity_type: 'relationship',
      repairable: (r.person_id ?? null) === (first.person_id ?? null) && (r.attachment_id ?? null) === (first.attachment_id ?? null) && r.relation_type === first.relation_type,
    })
  }
  for (const e of lists.events) {
    for (const r of lists.relationships) {
      if (r.event_id === e.id && has(r.asset_id) && !isPresent('asset', r.asset_id)) {
        issues.push({ type: 'inconsistent_data', severity: 'error', message: `事件"${e.title}"关联了已删除的资产 ID: ${r.asset_id}`, entity_id: e.id, entity_type: 'event', related_ids: [r.asset_id], repairable: false })
      }
    }
  }
  for (const e of lists.events) {
    if (lists.relationships.some((r) => r.event_id === e.id) || has(e.person_id) || has(e.company_id) || e.event_type === '其他') continue
    issues.push({ type: 'missing_relation', severity: 'info', message: `事件"${e.title}"暂无任何关联（无资产、无负责人、无公司）`, entity_id: e.id, entity_type: 'event', repairable: false })
  }
  for (const a of lists.assets) {
    if (lists.relationships.some((r) => r.asset_id === a.id) || has(a.responsible_person_id) || has(a.company_id)) continue
    issues.push({ type: 'missing_relation', severity: 'info', message: `资产"${a.name}"暂无任何关联关系`, entity_id: a.id, entity_type: 'asset', repairable: false })
  }
  const label = (id) => find(lists.persons, id)?.name ?? `#${id}`
  const groups = []
  for (const e of lists.events) {
    if (!has(e.person_id) || !e.event_type || e.event_type === '其他') continue
    const g = groups.find((x) => x.person === e.person_id && x.type === e.event_type)
    if (g) g.events.push(e)
    else groups.push({ person: e.person_id, type: e.event_type, events: [e] })
  }
  for (const g of groups) {
    if (g.events.length < 2) continue
    issues.push({
      type: 'missing_relation', severity: 'info',
      message: `负责人${label(g.person)}存在${g.events.length}个"${g.type}"类型事件（共性特征）: ${g.events.map((e) => e.title).join('、')}`,
      entity_id: g.person, entity_type: 'person', related_ids: g.events.map((e) => e.id), repairable: false,
    })
  }
  const agroups = []
  for (const a of lists.assets) {
    if (!has(a.responsible_person_id)) continue
    const g = agroups.find((x) => x.person === a.responsible_person_id)
    if (g) g.assets.push(a)
    else agroups.push({ person: a.responsible_person_id, assets: [a] })
  }
  for (const g of agroups) {
    if (g.assets.length < 2) continue
    issues.push({
      type: 'missing_relation', severity: 'info',
      message: `${g.assets.length}个资产共享负责人(${label(g.person)}): ${g.assets.map((a) => a.name).join('、')}`,
      entity_id: g.person, entity_type: 'person', related_ids: g.assets.map((a) => a.id), repairable: false,
    })
  }
  for (const e of lists.events) {
    if (has(e.person_id) && !isPresent('person', e.person_id)) {
      issues.push({ type: 'inconsistent_data', severity: 'warning', message: `事件"${e.title}"的负责人ID(${e.person_id})不存在`, entity_id: e.id, entity_type: 'event', repairable: false })
    }
  }
  for (const a of lists.assets) {
    if (has(a.responsible_person_id) && !isPresent('person', a.responsible_person_id)) {
      issues.push({ type: 'inconsistent_data', severity: 'warning', message: `资产"${a.name}"的负责人ID(${a.responsible_person_id})不存在`, entity_id: a.id, entity_type: 'asset', repairable: false })
    }
  }
  const checkable = ['event', 'asset', 'person', 'company']
  for (const er of lists.entityRelationships) {
    if (!isPresent(er.source_type, er.source_id)) {
      issues.push({ type: 'orphaned_relationship', severity: 'error', message: `实体关系 #${er.id} 源引用不存在: ${er.source_type} ID ${er.source_id}`, entity_id: er.id, entity_type: 'entity_relationship', repairable: checkable.includes(er.source_type) })
    }
    if (!isPresent(er.target_type, er.target_id)) {
      issues.push({ type: 'orphaned_relationship', severity: 'warning', message: `实体关系 #${er.id} 目标引用不存在: ${er.target_type} ID ${er.target_id}`, entity_id: er.id, entity_type: 'entity_relationship', repairable: checkable.includes(er.target_type) })
    }
  }
  const firsts = []
  for (const er of lists.entityRelationships) {
    const first = firsts.find((f) => f.source_type === er.source_type && f.source_id === er.source_id && f.target_type === er.target_type && f.target_id === er.target_id)
    if (!first) {
      firsts.push(er)
      continue
    }
    issues.push({
      type: 'duplicate_relation', severity: 'warning', message: `实体关系重复: ${er.source_type}#${er.source_id} → ${er.target_type}#${er.target_id}`,
      entity_id: er.id, entity_type: 'entity_relationship',
      repairable: er.relation_label === first.relation_label && er.relation_direction === first.relation_direction,
    })
  }
  return issues
}

export function linearEntityGraph(type, id, lists) {
  const listOf = { event: lists.events, asset: lists.assets, person: lists.persons, company: lists.companies, project: lists.projects }
  if (!['event', 'asset', 'person'].includes(type)) return null
  const record = find(listOf[type], id)
  if (!record) return null
  const rel = { assets: [], events: [], persons: [], attachments: [], companies: [], projects: [] }
  const key = { asset: 'assets', event: 'events', person: 'persons', company: 'companies', project: 'projects' }
  const links = []
  const nameOf = (kind, r) => (kind === 'event' ? r.title : r.name)
  const add = (kind, r, relation, allowSelf = false) => {
    if (!r) return
    if (!allowSelf && kind === type && r.id === record.id) return
    if (rel[key[kind]].some((x) => x.id === r.id)) return
    rel[key[kind]].push(r)
    links.push({ entity_type: kind, entity_id: r.id, entity_name: nameOf(kind, r), relation })
  }
  const companyText = (c) => (c.org_category ? `所属公司 (${c.org_category})` : '所属公司')
  const R = lists.relationships
  if (type === 'event') {
    const assetIds = R.filter((r) => r.event_id === record.id && given(r.asset_id)).map((r) => r.asset_id)
    for (const aid of assetIds) add('asset', find(lists.assets, aid), '直接关联资产')
    if (given(record.person_id)) add('person', find(lists.persons, record.person_id), '负责人')
    const c = given(record.company_id) ? find(lists.companies, record.company_id) : null
    if (c) add('company', c, companyText(c))
    if (given(record.project_id)) add('project', find(lists.projects, record.project_id), '所属项目')
    if (given(record.person_id) && record.event_type !== '其他') {
      for (const e of lists.events) {
        if (e.person_id === record.person_id && e.event_type === record.event_type) {
          add('event', e, `同负责人同类问题: ${find(lists.persons, record.person_id)?.name ?? ''} / ${record.event_type}`)
        }
      }
    }
    for (const aid of assetIds) {
      for (const r of R) {
        if (r.asset_id === aid && given(r.event_id)) add('event', find(lists.events, r.event_id), `共享资产: ${find(lists.assets, aid)?.name ?? ''}`)
      }
    }
    rel.attachments = lists.attachments.filter((a) => a.event_id === record.id)
  } else if (type === 'asset') {
    for (const r of R) if (r.asset_id === record.id && given(r.event_id)) add('event', find(lists.events, r.event_id), '直接关联事件')
    if (given(record.responsible_person_id)) add('person', find(lists.persons, record.responsible_person_id), '负责人')
    const c = given(record.company_id) ? find(lists.companies, record.company_id) : null
    if (c) add('company', c, companyText(c))
    if (given(record.responsible_person_id)) {
      for (const a of lists.assets) {
        if (a.responsible_person_id === record.responsible_person_id) add('asset', a, `同负责人: ${find(lists.persons, record.responsible_person_id)?.name ?? ''}`)
      }
    }
    if (given(record.company_id)) {
      for (const a of lists.assets) {
        if (a.company_id === record.company_id && (a.responsible_person_id ?? null) !== (record.responsible_person_id ?? null)) {
          add('asset', a, `同公司: ${c?.name ?? ''}`)
        }
      }
    }
    rel.attachments = lists.attachments.filter((a) => a.asset_id === record.id)
  } else {
    for (const a of lists.assets) if (a.responsible_person_id === record.id) add('asset', a, '负责的资产')
    for (const e of lists.events) if (e.person_id === record.id) add('event', e, '负责的事件')
    const c = given(record.company_id) ? find(lists.companies, record.company_id) : null
    if (c) add('company', c, companyText(c))
    for (const r of R) if (r.person_id === record.id && given(r.event_id)) add('event', find(lists.events, r.event_id), '关系表关联事件')
    if (record.department) {
      for (const p of lists.persons) {
        if (p.department === record.department && (p.company_id ?? null) === (record.company_id ?? null)) add('person', p, `同部门: ${record.department}`)
      }
    }
    for (const r of R) {
      if (r.person_id !== record.id || !given(r.asset_id)) continue
      const a = find(lists.assets, r.asset_id)
      if (a && given(a.responsible_person_id) && a.responsible_person_id !== record.id) {
        add('person', find(lists.persons, a.responsible_person_id), `共享管理资产: ${a.name}`)
      }
    }
  }
  for (const er of lists.entityRelationships) {
    const text = er.relation_label || (er.is_auto ? '系统推断关联' : '自定义关联')
    if (er.source_type === type && er.source_id === record.id && listOf[er.target_type]) add(er.target_type, find(listOf[er.target_type], er.target_id), text, true)
    if (er.target_type === type && er.target_id === record.id && listOf[er.source_type]) add(er.source_type, find(listOf[er.source_type], er.source_id), text, true)
  }
  return { related: rel, links }
}
