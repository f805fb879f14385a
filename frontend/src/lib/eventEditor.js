// The event editor's rules that do not need the page: the new-event form, the
// type labels (defaults, the user's own labels kept in local storage, and the
// types already used), the person labels, the relevance grades of a
// suggestion and the asset picker's filter.
import { formatLocalDateTimeInput } from './dates.js'
import { addOwnLabel, offeredLabels, readLabels, rememberLabel, showsOwnLabelRow } from './typeLabels.js'

export const DEFAULT_EVENT_TYPES = ['合同', '付款', '证照', '人事', '技术', '运营', '会议', '其他']
export const OTHER_EVENT_TYPE = '其他'
export const CUSTOM_EVENT_TYPES_KEY = 'orvane_custom_event_types'

export const EVENT_STATUSES = [
  { value: 'pending', label: '待处理' },
  { value: 'in_progress', label: '进行中' },
  { value: 'completed', label: '已完成' },
  { value: 'cancelled', label: '已取消' },
]

export function isBlank(text) {
  return typeof text !== 'string' || text.trim() === ''
}

// The form of a new event, its time the given moment to the minute. It has no
// id, company, project or person.
export function newEventForm(now = new Date()) {
  return {
    title: '',
    event_type: '合同',
    description: '',
    status: 'pending',
    event_time: formatLocalDateTimeInput(now),
  }
}

// True while a new-event form still holds what `newEventForm` gave it (the
// time it was given included), so opening it may refresh its time.
export function isUntouchedForm(form, pristine) {
  const keys = new Set([...Object.keys(form), ...Object.keys(pristine)])
  for (const key of keys) {
    const a = form[key] ?? null
    const b = pristine[key] ?? null
    if (a !== b) return false
  }
  return true
}

// The user's own labels from storage: a JSON array of texts. Anything missing,
// unreadable or malformed gives the empty list; non-text and empty entries are dropped.
export function readCustomEventTypes(storage = globalThis.localStorage) {
  return readLabels(storage, CUSTOM_EVENT_TYPES_KEY)
}

// Remembers `label`: merged into the labels stored now (never dropping one
// that another view stored since they were read). Gives the user's labels
// afterwards; a storage failure leaves them in `known` until reload.
export function rememberCustomEventType(known, label, storage = globalThis.localStorage) {
  return rememberLabel(storage, CUSTOM_EVENT_TYPES_KEY, known, label)
}

// The types offered: the defaults, the user's labels, then the type of every
// stored event (empty ones skipped), each label once at its first place.
export function eventTypeOptions(customTypes, events) {
  return offeredLabels(DEFAULT_EVENT_TYPES, customTypes, events, 'event_type')
}

// The custom-label row shows for "其他" and for a type that is not offered.
export function showsCustomRow(type, options) {
  return showsOwnLabelRow(type, options, OTHER_EVENT_TYPE)
}

// Adding a label typed by the user: the trimmed label (null when blank) and
// the user's labels after it (unchanged when the label is already offered or
// already theirs).
export function addCustomLabel(input, options, customTypes) {
  const { label, customLabels } = addOwnLabel(input, options, customTypes)
  return { label, customTypes: customLabels }
}

// "姓名（部门 · 职位）", the parentheses only when either is set.
export function personOptionLabel(person) {
  const extra = [person.department, person.role].filter((part) => part)
  return extra.length ? `${person.name}（${extra.join(' · ')}）` : person.name
}

// The grade of a suggestion's score and its badge colour.
export function relevanceGrade(score) {
  if (score >= 5) return { label: '强相关', color: '#2e7d32' }
  if (score >= 3) return { label: '中等相关', color: '#e65100' }
  if (score >= 1) return { label: '弱相关', color: '#757575' }
  return { label: '极低相关', color: '#bdbdbd' }
}

// A score as shown: halves as such (4.5), sums of rule weights without the
// floating-point tail (3.2, not 3.2000000000000006).
export function scoreText(score) {
  return String(Math.round(score * 100) / 100)
}

// "强相关 (5分)"
export function gradeText(score) {
  return `${relevanceGrade(score).label} (${scoreText(score)}分)`
}

// The assets the picker lists: all of them while the search text is blank,
// else those whose lower-cased name contains the lower-cased text as typed.
export function pickerAssets(assets, searchQuery) {
  if (isBlank(searchQuery)) return assets
  const needle = searchQuery.toLowerCase()
  return assets.filter((asset) => String(asset.name ?? '').toLowerCase().includes(needle))
}

// What the picker says when it lists no asset: that there are none yet, or,
// when assets exist but the header search leaves none, that none matches it.
export function pickerEmptyText(assets, searchQuery) {
  if (assets.length === 0 || isBlank(searchQuery)) return '暂无资产，请先到"资产"页面添加'
  return `没有名称包含"${searchQuery}"的资产（按顶部搜索筛选）`
}

export const OTHER_TYPE_QUESTION = '当前事件类型是"其他"，建议在下方输入自定义标签。是否仍然保存？'
