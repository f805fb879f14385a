// One audit row as the history view shows it: the detail line (time, action
// badge, object label, operator) and the entry's text as a list of pieces,
// each with the style it is drawn in. Values are plain text, never markup.
import { actionClass, actionLabel, fieldLabel, objectTypeLabel } from './historyLabels.js'

const present = (value) => value !== null && value !== undefined && value !== ''

// The stored time stamp with its first "T" as a blank, cut after 19 characters.
export function historyTime(createdAt) {
  return String(createdAt ?? '').replace('T', ' ').slice(0, 19)
}

// The old value, arrow and new value of a change; each value at most once.
function changePieces(row) {
  const pieces = []
  if (present(row.old_value)) pieces.push({ kind: 'old', text: String(row.old_value) })
  if (present(row.old_value) && present(row.new_value)) pieces.push({ kind: 'arrow', text: '→' })
  if (present(row.new_value)) pieces.push({ kind: 'new', text: String(row.new_value) })
  return pieces
}

// Pieces of the entry text. Kinds: record (bold), text, quoted (highlighted),
// reason (small, grey), old (struck through, red), arrow, new (green, bold), field (bold).
export function historyPieces(row) {
  const record = { kind: 'record', text: `${objectTypeLabel(row.object_type)} #${row.object_id ?? ''}` }
  switch (row.action) {
    case 'CREATE': {
      const pieces = [record, { kind: 'text', text: ' 已创建' }]
      if (present(row.new_value)) pieces.push({ kind: 'text', text: `：${row.new_value}` })
      return pieces
    }
    case 'ARCHIVE':
    case 'REVOKE': {
      const pieces = [record, { kind: 'text', text: ` 已${row.action === 'ARCHIVE' ? '归档' : '撤销'} ` }]
      if (present(row.old_value)) pieces.push({ kind: 'quoted', text: `「${row.old_value}」` })
      if (present(row.reason)) pieces.push({ kind: 'reason', text: `原因：${row.reason}` })
      return pieces
    }
    case 'TRANSFER': {
      const label = row.field === 'ownership' ? '所有权' : fieldLabel(row.field)
      const pieces = [record, { kind: 'text', text: ` ${label}交接： ` }, ...changePieces(row)]
      if (present(row.reason)) pieces.push({ kind: 'reason', text: `（${row.reason}）` })
      return pieces
    }
    default:
      return [{ kind: 'field', text: fieldLabel(row.field) }, { kind: 'text', text: '： ' }, ...changePieces(row)]
  }
}

// Everything one entry shows.
export function historyEntry(row) {
  return {
    time: historyTime(row.created_at),
    actionLabel: actionLabel(row.action),
    actionClass: actionClass(row.action),
    objectLabel: objectTypeLabel(row.object_type),
    operator: row.operator && row.operator !== 'System' ? row.operator : '',
    pieces: historyPieces(row),
  }
}

// The history filter buttons, in order.
export const HISTORY_FILTERS = [
  { key: 'all', label: '全部' },
  { key: 'asset', label: '资产' },
  { key: 'event', label: '事件' },
  { key: 'company', label: '组织' },
  { key: 'person', label: '人员' },
]

// The rows of `rows` the filter key keeps, in their order.
export function filterHistory(rows, key) {
  return key === 'all' ? rows : rows.filter((row) => row.object_type === key)
}
