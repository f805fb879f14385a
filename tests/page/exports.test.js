import { describe, expect, it } from 'vitest'
import * as XLSX from 'xlsx'
import {
  ASSET_COLUMNS,
  EVENT_COLUMNS,
  buildJsonExportParts,
  EXCEL_EXPORT_LISTS,
  JSON_EXPORT_LISTS,
  excelExportFileName,
  exportReadiness,
  jsonExportFileName,
  sheetRows,
  sheetRowsInSlices,
  writeJsonExport,
  writeWorkbook,
} from '../../frontend/src/lib/exports.js'
import { createBlobWriter } from '../../frontend/src/lib/download.js'

const noPause = () => Promise.resolve()

function event(id, extra = {}) {
  return {
    id,
    title: `事件 ${id}`,
    event_type: '合同签署',
    description: null,
    status: 'in_progress',
    event_time: '2024-03-05T09:30',
    company_id: 1,
    project_id: null,
    person_id: null,
    created_at: '2024-03-05 01:30:00',
    updated_at: '2024-03-05 01:30:00',
    ...extra,
  }
}

function asset(id, extra = {}) {
  return {
    id,
    name: `资产 ${id}`,
    asset_type: '合同',
    responsible_person_id: null,
    valid_until: null,
    event_time: null,
    notes: null,
    status: 'active',
    company_id: 2,
    created_at: '2024-01-01 00:00:00',
    updated_at: null,
    ...extra,
  }
}

const person = { id: 1, name: '张三', role: '经理', department: '法务', phone: null, email: null, company_id: 1, title: '法务' }

describe('JSON export text', () => {
  const many = (n, make) => Array.from({ length: n }, (_, i) => make(i + 1))
  it.each([
    ['empty lists', { events: [], assets: [], persons: [] }],
    ['one of each, nulls kept', { events: [event(1)], assets: [asset(1)], persons: [person] }],
    ['quotes, new lines and emoji in texts', { events: [event(1, { title: '"引号"\n换行 😀', description: '\\' })], assets: [], persons: [] }],
    ['lists longer than one batch', { events: many(1234, event), assets: many(777, asset), persons: [person] }],
  ])('%s: equals JSON.stringify with two-space indent, keys in order', async (_, lists) => {
    const exportTime = '2026-12-16T14:05:09.123Z'
    const parts = await buildJsonExportParts(lists, exportTime, { pause: noPause })
    const text = parts.join('')
    expect(text).toBe(JSON.stringify({ ...lists, exportTime }, null, 2))
    expect(Object.keys(JSON.parse(text))).toEqual(['events', 'assets', 'persons', 'exportTime'])
  })

  it('written through a Blob writer in small chunks, the file holds the same text as UTF-8', async () => {
    const lists = { events: Array.from({ length: 700 }, (_, i) => event(i + 1, { title: `中文 😀 ${i}` })), assets: [asset(1)], persons: [person] }
    const file = createBlobWriter(4096)
    await writeJsonExport(lists, 'x', file.write, { pause: noPause })
    const blob = file.finish('application/json')
    expect(blob.type).toBe('application/json')
    expect(new TextDecoder().decode(await blob.arrayBuffer())).toBe(JSON.stringify({ ...lists, exportTime: 'x' }, null, 2))
  })

  it('gives the page a turn between slices, never inside one list batch', async () => {
    let pauses = 0
    const events = Array.from({ length: 1600 }, (_, i) => event(i + 1))
    const lists = { events, assets: [asset(1)], persons: [] }
    const parts = await buildJsonExportParts(lists, 'x', { pause: async () => void pauses++, sliceMs: 0 })
    expect(pauses).toBe(3) // 1600 events in four batches of at most 500
    expect(parts.join('')).toBe(JSON.stringify({ ...lists, exportTime: 'x' }, null, 2))
  })

  it('names both files after the moment in milliseconds', () => {
    expect(jsonExportFileName(1765893909123)).toBe('orvane-backup-1765893909123.json')
    expect(excelExportFileName(1765893909123)).toBe('Orvane-导出-1765893909123.xlsx')
  })
})

describe('Excel export', () => {
  function roundTrip(events, assets) {
    const bytes = writeWorkbook(XLSX, sheetRows(events, EVENT_COLUMNS), sheetRows(assets, ASSET_COLUMNS))
    return XLSX.read(new Uint8Array(bytes), { type: 'array' })
  }

  it('writes sheets 事件 then 资产 with their headers, every cell text, as stored', () => {
    const book = roundTrip(
      [event(1, { title: '=SUM(A1:A9)', description: '0123', status: 'in_progress' })],
      [asset(1, { valid_until: null, notes: '+1 800', status: 'active' }), asset(2, { valid_until: '2025-01-31' })]
    )
    expect(book.SheetNames).toEqual(['事件', '资产'])

    const events = XLSX.utils.sheet_to_json(book.Sheets['事件'], { header: 1, raw: false, defval: null })
    expect(events).toEqual([
      ['标题', '类型', '状态', '时间', '描述', '创建时间'],
      ['=SUM(A1:A9)', '合同签署', 'in_progress', '2024-03-05T09:30', '0123', '2024-03-05 01:30:00'],
    ])
    const assets = XLSX.utils.sheet_to_json(book.Sheets['资产'], { header: 1, raw: false, defval: null })
    expect(assets).toEqual([
      ['名称', '类型', '到期时间', '状态', '备注', '创建时间'],
      ['资产 1', '合同', '', 'active', '+1 800', '2024-01-01 00:00:00'],
      ['资产 2', '合同', '2025-01-31', 'active', '', '2024-01-01 00:00:00'],
    ])

    // A formula-like text stays a text cell: no formula, no number, no date.
    for (const sheet of Object.values(book.Sheets)) {
      for (const [ref, cell] of Object.entries(sheet)) {
        if (ref.startsWith('!')) continue
        expect(cell.t, ref).toBe('s')
        expect(cell.f, ref).toBeUndefined()
      }
    }
  })

  it('leaves a sheet whose list is empty without any row, not even the header', () => {
    const book = roundTrip([], [asset(1)])
    expect(book.SheetNames).toEqual(['事件', '资产'])
    expect(XLSX.utils.sheet_to_json(book.Sheets['事件'], { header: 1 })).toEqual([])
    expect(XLSX.utils.sheet_to_json(book.Sheets['资产'], { header: 1 })).toHaveLength(2)
  })

  it('hands the rows over in slices that add up to the whole list, in order', async () => {
    const events = Array.from({ length: 5003 }, (_, i) => event(i + 1))
    const slices = []
    await sheetRowsInSlices(events, EVENT_COLUMNS, (rows) => slices.push(rows), { pause: noPause, batch: 1000 })
    expect(slices.map((s) => s.length)).toEqual([1000, 1000, 1000, 1000, 1000, 3])
    expect(slices.flat()).toEqual(sheetRows(events, EVENT_COLUMNS))
  })
})

describe('an export runs only on whole lists', () => {
  const all = (state) => ({ events: state, assets: state, persons: state })
  // [export, list states, state, message]
  it.each([
    ['JSON', JSON_EXPORT_LISTS, all('loaded'), 'ready', null],
    ['JSON', JSON_EXPORT_LISTS, { ...all('loaded'), persons: 'loading' }, 'waiting', null],
    ['Excel', EXCEL_EXPORT_LISTS, { ...all('loaded'), persons: 'loading' }, 'ready', null],
    ['Excel', EXCEL_EXPORT_LISTS, { ...all('loaded'), persons: 'failed' }, 'ready', null],
    ['JSON', JSON_EXPORT_LISTS, { ...all('loaded'), events: 'failed' }, 'refused', '导出失败：事件未能加载，没有保存文件。请重新打开应用后再试。'],
    ['JSON', JSON_EXPORT_LISTS, { events: 'loaded', assets: 'failed', persons: 'failed' }, 'refused', '导出失败：资产、人员未能加载，没有保存文件。请重新打开应用后再试。'],
    ['JSON', JSON_EXPORT_LISTS, { events: 'failed', assets: 'loading', persons: 'loaded' }, 'refused', '导出失败：事件未能加载，没有保存文件。请重新打开应用后再试。'],
    ['Excel', EXCEL_EXPORT_LISTS, all('failed'), 'refused', '导出失败：事件、资产未能加载，没有保存文件。请重新打开应用后再试。'],
  ])('%s with %j: %s', (_, lists, status, state, message) => {
    expect(exportReadiness(lists, status)).toEqual({ state, message })
  })
})
