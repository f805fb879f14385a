// Labels of the audit history: object types, actions (with their colour
// class) and changed fields. Shared by the history view and the editors'
// object history. Unknown values are shown as stored.

const OBJECT_TYPE_LABELS = { asset: '资产', event: '事件', company: '组织', person: '人员' }

const ACTION_LABELS = { CREATE: '创建', UPDATE: '修改', ARCHIVE: '归档', REVOKE: '撤销', TRANSFER: '交接' }

const FIELD_LABELS = {
  name: '名称',
  asset_type: '类型',
  status: '状态',
  notes: '备注',
  responsible_person_id: '负责人',
  valid_until: '有效期',
  event_time: '事件时间',
  title: '标题',
  event_type: '事件类型',
  description: '描述',
  person_id: '负责人',
  ownership: '所有权',
}

const has = (table, key) => typeof key === 'string' && Object.prototype.hasOwnProperty.call(table, key)

export function objectTypeLabel(objectType) {
  return has(OBJECT_TYPE_LABELS, objectType) ? OBJECT_TYPE_LABELS[objectType] : (objectType ?? '')
}

export function actionLabel(action) {
  return has(ACTION_LABELS, action) ? ACTION_LABELS[action] : (action ?? '')
}

// "ac-create", "ac-update", … ; any other action: "ac-" and the action in lower case.
export function actionClass(action) {
  return `ac-${String(action ?? '').toLowerCase()}`
}

export function fieldLabel(field) {
  return has(FIELD_LABELS, field) ? FIELD_LABELS[field] : (field ?? '')
}
