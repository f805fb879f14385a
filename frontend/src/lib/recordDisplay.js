// What the record views show for event and asset types and event statuses:
// the filter buttons, the type icons and the status labels with their colours.
// Unknown values fall back to the last row of each table.

export const EVENT_FILTER_TYPES = ['合同', '付款', '证照', '人事', '技术', '运营', '其他']

const EVENT_TYPE_ICONS = { 合同: '📄', 付款: '💰', 证照: '📋', 人事: '👥', 技术: '🔧', 运营: '📊', 其他: '📌' }

export const ASSET_FILTER_TYPES = ['营业执照', '合同', '许可证', 'SSL', '域名', '软件license', '员工证照', '其他']

const ASSET_TYPE_ICONS = {
  营业执照: '🏢',
  合同: '📄',
  许可证: '📋',
  SSL: '🔒',
  域名: '🌐',
  软件license: '💿',
  员工证照: '👤',
  其他: '📦',
}

const EVENT_STATUSES = {
  pending: { label: '待处理', color: '#f59e0b', background: '#fef3c7' },
  in_progress: { label: '进行中', color: '#3b82f6', background: '#dbeafe' },
  completed: { label: '已完成', color: '#10b981', background: '#d1fae5' },
  cancelled: { label: '已取消', color: '#94a3b8', background: '#f1f5f9' },
}
const OTHER_STATUS = { color: '#94a3b8', background: '#f1f5f9' }

const own = (table, key) => (typeof key === 'string' && Object.hasOwn(table, key) ? table[key] : undefined)

export function eventTypeIcon(type) {
  return own(EVENT_TYPE_ICONS, type) ?? '📌'
}

export function assetTypeIcon(type) {
  return own(ASSET_TYPE_ICONS, type) ?? '📦'
}

// { label, color, background } of an event status; any other text is its own label, in grey.
export function eventStatus(status) {
  return own(EVENT_STATUSES, status) ?? { label: status ?? '', ...OTHER_STATUS }
}
