// What the header dropdown and the results view show of a search hit: rows,
// meta lines, and the colours and labels of types and statuses; and what they
// say of a search that failed.
import { displayDate } from './dates.js'
import { listLabels } from './listStatus.js'

export const DROPDOWN_ROWS_PER_KIND = 5
const OTHER_TYPE_COLOR = '#64748b'
const OTHER_STATUS_COLOR = '#9ca3af'

export const typeColors = {
  meeting: '#3b82f6',
  合同签署: '#8b5cf6',
  审批: '#f59e0b',
  投诉: '#ef4444',
  诉讼: '#dc2626',
  项目推进: '#10b981',
  合规: '#6366f1',
  事件: '#64748b',
  电子: '#06b6d4',
  固定资产: '#8b5cf6',
  文档: '#f59e0b',
  合同: '#10b981',
  设备: '#3b82f6',
  车辆: '#ef4444',
  资产: '#64748b',
}

export const statusLabels = {
  active: '进行中',
  completed: '已完成',
  cancelled: '已取消',
  revoked: '已撤销',
  archived: '已归档',
  expired: '已过期',
}

export const statusColors = {
  active: '#10b981',
  completed: '#6366f1',
  cancelled: '#9ca3af',
  revoked: '#ef4444',
  archived: '#9ca3af',
  expired: '#f59e0b',
}

function own(table, key) {
  return typeof key === 'string' && Object.hasOwn(table, key) ? table[key] : undefined
}

export function typeColor(label) {
  return own(typeColors, label) ?? OTHER_TYPE_COLOR
}

export function statusLabel(status) {
  return own(statusLabels, status) ?? status ?? ''
}

export function statusColor(status) {
  return own(statusColors, status) ?? OTHER_STATUS_COLOR
}

// Organisation id to name, for the organisations that have an id.
export function companyNameMap(companies) {
  const map = new Map()
  for (const company of companies) {
    if (company && company.id !== undefined && company.id !== null) map.set(company.id, company.name)
  }
  return map
}

// The known meta parts of an event: organisation name, person name, date.
export function eventMetaParts(event, companyNames, personMap) {
  const parts = []
  const company = event.company_id != null ? companyNames.get(event.company_id) : undefined
  if (company) parts.push(company)
  const person = event.person_id ? personMap[event.person_id]?.name : undefined
  if (person) parts.push(person)
  const date = displayDate(event.event_time)
  if (date) parts.push(date)
  return parts
}

// The known meta parts of an asset: organisation name, responsible person's
// name, expiry date (after `validPrefix`: "至" in the dropdown, "至 " in the results).
export function assetMetaParts(asset, companyNames, personMap, validPrefix) {
  const parts = []
  const company = asset.company_id != null ? companyNames.get(asset.company_id) : undefined
  if (company) parts.push(company)
  const person = asset.responsible_person_id ? personMap[asset.responsible_person_id]?.name : undefined
  if (person) parts.push(person)
  const date = displayDate(asset.valid_until)
  if (date) parts.push(`${validPrefix}${date}`)
  return parts
}

// The dropdown rows: the first five events, then the first five assets.
export function dropdownRows(filteredEvents, filteredAssets, companyNames, personMap) {
  const rows = []
  for (const event of filteredEvents.slice(0, DROPDOWN_ROWS_PER_KIND)) {
    rows.push({
      type: 'event',
      id: event.id,
      title: event.title,
      subType: event.event_type,
      meta: eventMetaParts(event, companyNames, personMap).join(' · '),
    })
  }
  for (const asset of filteredAssets.slice(0, DROPDOWN_ROWS_PER_KIND)) {
    rows.push({
      type: 'asset',
      id: asset.id,
      title: asset.name,
      subType: asset.asset_type,
      meta: assetMetaParts(asset, companyNames, personMap, '至').join(' · '),
    })
  }
  return rows
}

// The kinds of records the header search looks for, in the order they are shown.
export const SEARCH_KINDS = ['events', 'assets']

// What a list's count says while the search for its text has failed, and
// what is shown in place of its hits.
export const SEARCH_FAILED_COUNT = '搜索失败'
export const SEARCH_FAILED_TEXT = '搜索失败，未能显示结果'

// What the user is told when the search failed for some kinds (`failed`:
// kind → true when its search failed): null when none failed.
export function searchFailureText(failed) {
  const kinds = SEARCH_KINDS.filter((kind) => failed[kind])
  if (kinds.length === 0) return null
  if (kinds.length === SEARCH_KINDS.length) return SEARCH_FAILED_TEXT
  const label = listLabels(kinds)
  return `${label}搜索失败，未能显示${label}结果`
}
