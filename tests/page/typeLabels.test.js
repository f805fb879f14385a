import { describe, expect, it } from 'vitest'
import { mergeLabels, mergeLabelsIntoStorage, rememberLabel } from '../../frontend/src/lib/typeLabels.js'
import { memoryStorage } from './support/memoryStorage.js'

describe('label merging', () => {
  it.each([
    ['appends after the stored labels, each at its first position', ['审批', '付款'], ['签署', '采购', '审批', '维修', '会议'], ['审批', '付款', '签署', '采购', '维修', '会议']],
    ['starts from nothing', [], ['合同', '设备'], ['合同', '设备']],
    ['drops empty labels, values that are no texts and repeats inside either list', ['a', '', 3, 'a'], ['', 'b', 'b', 'a'], ['a', 'b']],
    ['keeps a stored list when nothing is added', ['x', 'y'], [], ['x', 'y']],
  ])('%s', (_, stored, added, expected) => {
    expect(mergeLabels(stored, added)).toEqual(expected)
  })

  it.each([
    ['absent key', {}, ['合同', '设备'], '["合同","设备"]'],
    ['stored JSON array', { k: '["设备","其他"]' }, ['设备', '其他', '合同'], '["设备","其他","合同"]'],
    ['text that is not JSON stays', { k: 'not json' }, null, 'not json'],
    ['JSON that is not an array stays', { k: '{"a":1}' }, null, '{"a":1}'],
  ])('into storage: %s', (_, initial, written, after) => {
    const storage = memoryStorage(initial)
    expect(mergeLabelsIntoStorage(storage, 'k', ['合同', '设备'])).toEqual(written)
    expect(storage.getItem('k')).toBe(after)
  })

  it('a refused write leaves the key and throws nothing', () => {
    const storage = memoryStorage({ k: '["a"]' }, { refuse: true })
    expect(mergeLabelsIntoStorage(storage, 'k', ['b'])).toBeNull()
    expect(storage.getItem('k')).toBe('["a"]')
  })
})

describe('remembering a label of the user\'s own', () => {
  it.each([
    // [case, stored before, labels the editor read earlier, stored after, labels afterwards]
    ['keeps labels another view stored after the editor read them', '["合同","设备","项目"]', [], '["合同","设备","项目","车辆"]', ['合同', '设备', '项目', '车辆']],
    ['keeps stored labels the editor never knew, and does not bring back dropped ones', '["设备"]', ['专利'], '["设备","车辆"]', ['设备', '车辆']],
    ['starts the key when nothing is stored', null, [], '["车辆"]', ['车辆']],
    ['leaves a malformed value as it was and keeps the label for this run', 'broken', ['专利'], 'broken', ['专利', '车辆']],
  ])('%s', (_, before, known, after, labels) => {
    const storage = memoryStorage(before === null ? {} : { k: before })
    expect(rememberLabel(storage, 'k', known, '车辆')).toEqual(labels)
    expect(storage.getItem('k')).toBe(after)
  })

  it('a storage that refuses keeps the label for this run', () => {
    const storage = memoryStorage({ k: '["设备"]' }, { refuse: true })
    expect(rememberLabel(storage, 'k', ['设备'], '车辆')).toEqual(['设备', '车辆'])
    expect(storage.getItem('k')).toBe('["设备"]')
  })
})
