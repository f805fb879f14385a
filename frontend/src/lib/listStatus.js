// The store's lists as the user knows them, and what the page says about a
// list whose load failed: its views show that it could not be loaded (never
// an empty list), and an export that writes it refuses and names it.

// The user's name of each list the store loads.
export const LIST_LABELS = {
  companies: '组织',
  persons: '人员',
  events: '事件',
  todayEvents: '今日事件',
  assets: '资产',
  attachments: '附件',
  relationships: '关联',
  customTypes: '自定义类型',
  entityRelationships: '实体关系',
  allHistory: '历史记录',
  objectHistory: '时间轴',
}

// The lists among `names` whose load failed, given each list's state
// ('loading' | 'loaded' | 'failed').
export function failedLists(names, status) {
  return names.filter((name) => status[name] === 'failed')
}

// "事件、资产": the user's names of the lists, in the given order.
export function listLabels(names) {
  return names.map((name) => LIST_LABELS[name] ?? name).join('、')
}

// The line a view shows in place of a list it could not load.
export function failedListText(name) {
  return `${listLabels([name])}未能加载，请重新打开应用后再试`
}

// What a list's count says while the list is not loaded: that it could not
// be, or that it is on its way.
export function unloadedText(failed) {
  return failed ? '未能加载' : '正在加载…'
}

const NO_RECORDS = Object.freeze([])

// The records a place shows of a list in the given state: the list once it is
// loaded; none while it is on its way or after its last load failed (it may
// still hold an older reply), so that the place shows why instead
// (`LoadingState`), never an old or an empty list.
export function shownRecords(records, status) {
  return status === 'loaded' ? records : NO_RECORDS
}

// The count badge of a list in the given state: its count once the list is
// loaded (none for 0), a "!" that names the failure once its load failed, and
// none while it is on its way.
export function countBadge(name, status, count) {
  if (status === 'failed') return { text: '!', title: failedListText(name) }
  if (status !== 'loaded' || count === 0) return null
  return { text: String(count), title: null }
}

// The first of the lists `names` that is not loaded, or null once all are:
// the list a place that needs them all waits for, or names as failed.
export function firstUnloaded(names, status) {
  return names.find((name) => status[name] !== 'loaded') ?? null
}
