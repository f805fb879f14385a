import { describe, expect, it } from 'vitest'
import {
  assetMetaParts,
  companyNameMap,
  dropdownRows,
  eventMetaParts,
  searchFailureText,
  statusColor,
  statusLabel,
  typeColor,
} from '../../frontend/src/lib/searchDisplay.js'

describe('labels and colours', () => {
  it.each([
    ['active', '进行中', '#10b981'],
    ['revoked', '已撤销', '#ef4444'],
    ['expired', '已过期', '#f59e0b'],
    ['pending', 'pending', '#9ca3af'],
    ['in_progress', 'in_progress', '#9ca3af'],
    ['constructor', 'constructor', '#9ca3af'],
    [undefined, '', '#9ca3af'],
  ])('status %s reads %s on %s', (status, label, colour) => {
    expect(statusLabel(status)).toBe(label)
    expect(statusColor(status)).toBe(colour)
  })

  it.each([
    ['meeting', '#3b82f6'],
    ['诉讼', '#dc2626'],
    ['固定资产', '#8b5cf6'],
    ['其他', '#64748b'],
    ['toString', '#64748b'],
    [undefined, '#64748b'],
  ])('type %s is drawn on %s', (label, colour) => {
    expect(typeColor(label)).toBe(colour)
  })
})

describe('meta lines', () => {
  const companies = companyNameMap([{ id: 1, name: 'Acme' }, { name: 'no id' }])
  const people = { 7: { id: 7, name: 'Ann' } }

  it.each([
    [{ company_id: 1, person_id: 7, event_time: '2024-03-05T09:00' }, ['Acme', 'Ann', '2024-03-05']],
    [{ company_id: 2, person_id: 8, event_time: '2024-03-05' }, ['2024-03-05']],
    [{ company_id: null, person_id: null, event_time: 'garbage' }, []],
  ])('event %j', (event, parts) => {
    expect(eventMetaParts(event, companies, people)).toEqual(parts)
  })

  it.each([
    ['至', { company_id: 1, responsible_person_id: 7, valid_until: '2025-01-31' }, ['Acme', 'Ann', '至2025-01-31']],
    ['至 ', { company_id: 1, valid_until: '2025-01-31' }, ['Acme', '至 2025-01-31']],
    ['至', { valid_until: '' }, []],
  ])('asset with prefix %j', (prefix, asset, parts) => {
    expect(assetMetaParts(asset, companies, people, prefix)).toEqual(parts)
  })

  it('takes five events, then five assets, in list order', () => {
    const events = Array.from({ length: 12 }, (_, i) => ({ id: i, title: `e${i}`, event_type: 't' }))
    const assets = Array.from({ length: 7 }, (_, i) => ({ id: 100 + i, name: `a${i}`, asset_type: 'u' }))
    const rows = dropdownRows(events, assets, companies, people)
    expect(rows.map((r) => `${r.type}:${r.id}`)).toEqual([
      'event:0', 'event:1', 'event:2', 'event:3', 'event:4',
      'asset:100', 'asset:101', 'asset:102', 'asset:103', 'asset:104',
    ])
    expect(rows[0]).toEqual({ type: 'event', id: 0, title: 'e0', subType: 't', meta: '' })
  })
})

describe('searchFailureText', () => {
  it.each([
    [{ events: false, assets: false }, null],
    [{}, null],
    [{ events: true, assets: true }, '搜索失败，未能显示结果'],
    [{ events: true, assets: false }, '事件搜索失败，未能显示事件结果'],
    [{ events: false, assets: true }, '资产搜索失败，未能显示资产结果'],
  ])('%j → %s', (failed, text) => {
    expect(searchFailureText(failed)).toBe(text)
  })
})
