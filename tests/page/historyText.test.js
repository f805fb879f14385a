import { describe, expect, it } from 'vitest'
import { filterHistory, historyEntry } from '../../frontend/src/lib/historyText.js'

const row = (fields) => ({
  id: 1,
  object_type: 'asset',
  object_id: 7,
  field: '',
  old_value: null,
  new_value: null,
  operator: 'System',
  reason: null,
  created_at: '2026-01-02 03:04:05',
  ...fields,
})

// Pieces as "kind:text" for a compact table.
const shape = (entry) => entry.pieces.map((p) => `${p.kind}:${p.text}`)

describe('history entry texts', () => {
  it.each([
    ['create with a name', { action: 'CREATE', new_value: '营业执照' }, ['record:资产 #7', 'text: 已创建', 'text:：营业执照']],
    ['create without a name', { action: 'CREATE', new_value: '' }, ['record:资产 #7', 'text: 已创建']],
    [
      'update of the status',
      { action: 'UPDATE', field: 'status', old_value: 'active', new_value: '已失效' },
      ['field:状态', 'text:： ', 'old:active', 'arrow:→', 'new:已失效'],
    ],
    ['update from nothing', { action: 'UPDATE', field: 'notes', old_value: '', new_value: 'x' }, ['field:备注', 'text:： ', 'new:x']],
    ['update from null', { action: 'UPDATE', field: 'notes', new_value: 'x' }, ['field:备注', 'text:： ', 'new:x']],
    ['update to nothing', { action: 'UPDATE', field: 'notes', old_value: 'x', new_value: '' }, ['field:备注', 'text:： ', 'old:x']],
    [
      'update of a person id stays a number',
      { action: 'UPDATE', field: 'responsible_person_id', old_value: '3', new_value: '5' },
      ['field:负责人', 'text:： ', 'old:3', 'arrow:→', 'new:5'],
    ],
    [
      'revoke with a reason',
      { action: 'REVOKE', object_type: 'event', field: 'status', old_value: 'A', new_value: '已撤销', reason: 'R' },
      ['record:事件 #7', 'text: 已撤销 ', 'quoted:「A」', 'reason:原因：R'],
    ],
    [
      'archive without a reason',
      { action: 'ARCHIVE', field: 'status', old_value: 'B', new_value: '已失效' },
      ['record:资产 #7', 'text: 已归档 ', 'quoted:「B」'],
    ],
    [
      'transfer with a reason',
      { action: 'TRANSFER', object_type: 'company', field: 'ownership', old_value: 'A', new_value: 'B', reason: 'R' },
      ['record:组织 #7', 'text: 所有权交接： ', 'old:A', 'arrow:→', 'new:B', 'reason:（R）'],
    ],
    [
      'transfer from nobody',
      { action: 'TRANSFER', object_type: 'company', field: 'ownership', old_value: '', new_value: 'B' },
      ['record:组织 #7', 'text: 所有权交接： ', 'new:B'],
    ],
    [
      'an unknown action reads like an update',
      { action: 'MERGE', field: 'budget', old_value: '1', new_value: '2' },
      ['field:budget', 'text:： ', 'old:1', 'arrow:→', 'new:2'],
    ],
    ['markup stays text', { action: 'CREATE', new_value: '<b>x</b>' }, ['record:资产 #7', 'text: 已创建', 'text:：<b>x</b>']],
  ])('%s', (_case, fields, pieces) => {
    expect(shape(historyEntry(row(fields)))).toEqual(pieces)
  })

  it.each([
    [{ action: 'CREATE' }, { actionLabel: '创建', actionClass: 'ac-create', objectLabel: '资产', operator: '' }],
    [{ action: 'MERGE', operator: '' }, { actionLabel: 'MERGE', actionClass: 'ac-merge', operator: '' }],
    [{ action: 'REVOKE', operator: '林岚(Owner)' }, { actionLabel: '撤销', operator: '林岚(Owner)' }],
    [{ action: 'UPDATE', object_type: 'project' }, { objectLabel: 'project' }],
    [{ action: 'UPDATE', created_at: '2026-01-02T03:04:05.123Z' }, { time: '2026-01-02 03:04:05' }],
    [{ action: 'UPDATE', created_at: null }, { time: '' }],
  ])('detail line of %j', (fields, expected) => {
    expect(historyEntry(row(fields))).toMatchObject(expected)
  })
})

describe('filterHistory', () => {
  const rows = [
    { id: 5, object_type: 'event' },
    { id: 4, object_type: 'asset' },
    { id: 3, object_type: 'event' },
    { id: 2, object_type: 'person' },
  ]
  it.each([
    ['all', [5, 4, 3, 2]],
    ['event', [5, 3]],
    ['company', []],
    ['person', [2]],
  ])('%s', (key, ids) => {
    expect(filterHistory(rows, key).map((r) => r.id)).toEqual(ids)
  })
})
