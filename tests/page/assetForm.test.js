import { describe, expect, it } from 'vitest'
import {
  assetLinkRecord,
  assetRecordToSend,
  formFromAsset,
  isBlankName,
  linkedEventIds,
  newAssetForm,
  planLinkChanges,
  saveFailureText,
  toggleEvent,
} from '../../frontend/src/lib/assetForm.js'

describe('the form', () => {
  it('of a new asset holds the defaults, without id or organisation', () => {
    expect(newAssetForm()).toEqual({
      name: '',
      asset_type: '营业执照',
      responsible_person_id: undefined,
      valid_until: '',
      event_time: '',
      notes: '',
      status: 'active',
    })
    expect(newAssetForm()).not.toBe(newAssetForm())
  })

  it('of an existing asset is a copy of every field', () => {
    const asset = { id: 4, name: 'A', status: 'active', company_id: 2, created_at: 'x', updated_at: 'y' }
    const form = formFromAsset(asset)
    expect(form).toEqual(asset)
    form.name = 'B'
    expect(asset.name).toBe('A')
  })

  // [name, blank]
  const names = [
    ['', true],
    ['   ', true],
    ['\t\n', true],
    [undefined, true],
    [' 合同 ', false],
    ['A', false],
  ]
  it.each(names)('name %j is blank: %s', (name, blank) => {
    expect(isBlankName(name)).toBe(blank)
  })
})

describe('the record sent', () => {
  const base = { name: ' 合同 ', asset_type: '合同', valid_until: '', event_time: '', notes: '', status: 'active' }
  // [case, form, options, record sent]
  const cases = [
    ['a new asset without an organisation', { ...base, responsible_person_id: undefined }, {}, base],
    ['a record\'s organisation travels back as it is', { ...base, company_id: 5 }, { id: 9 }, { ...base, company_id: 5, id: 9 }],
    ['a record\'s null organisation stays null', { ...base, company_id: null }, { id: 9 }, { ...base, company_id: null, id: 9 }],
    ['the id is set when given', base, { id: 9 }, { ...base, id: 9 }],
    ['a chosen person is sent', { ...base, responsible_person_id: 7 }, {}, { ...base, responsible_person_id: 7 }],
    ['no person (null) leaves the key out', { ...base, responsible_person_id: null }, {}, base],
    ['no person (empty choice) leaves the key out', { ...base, responsible_person_id: '' }, {}, base],
  ]
  it.each(cases)('%s', (_name, form, options, sent) => {
    const record = assetRecordToSend(form, options)
    expect(record).toEqual(sent)
    expect(Object.keys(record).includes('responsible_person_id')).toBe('responsible_person_id' in sent)
  })

  it('never changes the form', () => {
    const form = { ...base, responsible_person_id: null }
    assetRecordToSend(form, { id: 1, companyId: 2 })
    expect(form).toEqual({ ...base, responsible_person_id: null })
  })

  it('a link ties the event to the asset as "关联资产", without person or attachment', () => {
    expect(assetLinkRecord(3, 8)).toEqual({ event_id: 3, asset_id: 8, relation_type: '关联资产' })
  })
})

describe('the chosen events', () => {
  const links = [
    { id: 1, event_id: 30, asset_id: 8, relation_type: '关联资产' },
    { id: 2, event_id: 10, asset_id: 9, relation_type: '关联资产' },
    { id: 3, event_id: 10, asset_id: 8, relation_type: '关联资产' },
    { id: 4, event_id: null, asset_id: 8, person_id: 5, relation_type: '负责人' },
    { id: 5, event_id: 30, asset_id: 8, relation_type: '其他' },
    { id: 6, event_id: 20, asset_id: 8, relation_type: '关联资产' },
  ]

  it('of an asset are its linked events in list order, each once', () => {
    expect(linkedEventIds(links, 8)).toEqual([30, 10, 20])
    expect(linkedEventIds(links, 9)).toEqual([10])
    expect(linkedEventIds(links, 99)).toEqual([])
  })

  // [case, selection before, clicked, selection after]
  const toggles = [
    ['a click appends', [3, 1], 2, [3, 1, 2]],
    ['a second click takes it out', [3, 1, 2], 1, [3, 2]],
    ['the first pick starts the list', [], 5, [5]],
  ]
  it.each(toggles)('%s', (_name, before, clicked, after) => {
    const copy = [...before]
    expect(toggleEvent(before, clicked)).toEqual(after)
    expect(before).toEqual(copy)
  })
})

describe('link changes that make the asset match the selection', () => {
  const links = [
    { id: 11, event_id: 1, asset_id: 8 }, // A
    { id: 12, event_id: 2, asset_id: 8 }, // B
    { id: 13, event_id: 3, asset_id: 9 }, // C, another asset
    { id: 14, event_id: null, asset_id: 8, person_id: 4 },
    { event_id: 5, asset_id: 8 }, // no id: cannot be removed
  ]
  // [case, selection, links known from this session, add, ids removed]
  const cases = [
    ['nothing changed', [1, 2, 5], [], [], []],
    ['keep B, drop A, add C', [2, 3], [], [3], [11]],
    ['new links follow the selection order', [4, 3, 1, 2, 5], [], [4, 3], []],
    ['nothing chosen removes every link with an id', [], [], [], [11, 12]],
    ['an event chosen twice is added once', [6, 6], [], [6], [11, 12]],
    ['links written earlier in the session are not added again', [1, 2, 5, 3, 4], [3], [4], []],
    ['a link without an id stays when not chosen', [1, 2], [], [], []],
  ]
  it.each(cases)('%s', (_name, selection, known, add, removed) => {
    const plan = planLinkChanges(links, 8, selection, new Set(known))
    expect(plan.add).toEqual(add)
    expect(plan.remove.map((link) => link.id)).toEqual(removed)
  })

  it('for a new asset adds every chosen event in order', () => {
    expect(planLinkChanges(links, 77, [3, 1])).toEqual({ add: [3, 1], remove: [] })
  })
})

describe('the alert of a failed save', () => {
  // [failure, text]
  const cases = [
    ['Failed to add asset: error returned from database', '保存失败'],
    [new Error('网络中断'), '网络中断'],
    [new Error(''), '保存失败'],
    [{ message: 42 }, '保存失败'],
    [null, '保存失败'],
    [undefined, '保存失败'],
  ]
  it.each(cases)('%j shows %s', (failure, text) => {
    expect(saveFailureText(failure)).toBe(text)
  })
})
