import { describe, expect, it } from 'vitest'
import {
  CUSTOM_ASSET_TYPES_KEY,
  DEFAULT_ASSET_TYPES,
  addCustomLabel,
  offeredAssetTypes,
  readCustomAssetTypes,
  showsCustomRow,
  rememberCustomAssetType,
} from '../../frontend/src/lib/assetTypes.js'

const DEFAULTS = [...DEFAULT_ASSET_TYPES]

function memoryStorage(initial = {}) {
  const data = { ...initial }
  return {
    data,
    getItem: (key) => (key in data ? data[key] : null),
    setItem: (key, value) => {
      data[key] = String(value)
    },
  }
}

const refusingStorage = {
  getItem() {
    throw new Error('denied')
  },
  setItem() {
    throw new Error('quota')
  },
}

describe('offered asset types: defaults, own labels, types of loaded assets; the first place wins', () => {
  // [case, custom labels, assets, expected list after the defaults]
  const cases = [
    ['defaults alone', [], [], []],
    ['own labels follow the defaults in their order', ['车辆', '专利'], [], ['车辆', '专利']],
    ['asset types follow the own labels', ['车辆'], [{ asset_type: '设备' }, { asset_type: '租约' }], ['车辆', '设备', '租约']],
    ['a default used by an asset keeps its default place', [], [{ asset_type: '合同' }, { asset_type: 'SSL' }], []],
    ['an own label repeating a default is dropped', ['合同', '车辆'], [], ['车辆']],
    ['an asset type repeating an own label keeps the label place', ['车辆'], [{ asset_type: '设备' }, { asset_type: '车辆' }], ['车辆', '设备']],
    ['repeated asset types appear once', [], [{ asset_type: '设备' }, { asset_type: '设备' }], ['设备']],
    ['empty and missing types are skipped', [], [{ asset_type: '' }, {}, { asset_type: null }, null], []],
    ['labels differing only in case or blanks are distinct', [], [{ asset_type: 'ssl' }, { asset_type: ' SSL' }], ['ssl', ' SSL']],
  ]
  it.each(cases)('%s', (_name, custom, assets, tail) => {
    expect(offeredAssetTypes(custom, assets)).toEqual([...DEFAULTS, ...tail])
  })

  it('has the eight defaults in their order', () => {
    expect(DEFAULTS).toEqual(['营业执照', '合同', '许可证', 'SSL', '域名', '软件license', '员工证照', '其他'])
  })
})

describe('the custom row', () => {
  const offered = [...DEFAULTS, '车辆']
  // [type, shown]
  const cases = [
    ['其他', true],
    ['合同', false],
    ['车辆', false],
    ['知识产权', true],
    ['', false],
    [undefined, false],
  ]
  it.each(cases)('type %j shows the row: %s', (type, shown) => {
    expect(showsCustomRow(type, offered)).toBe(shown)
  })
})

describe('adding a label of the user’s own', () => {
  const offered = [...DEFAULTS, '车辆', '设备']
  // [case, input, custom before, result]
  const cases = [
    ['a new label is appended and selected', ' 专利 ', ['车辆'], { type: '专利', customLabels: ['车辆', '专利'], added: true }],
    ['an offered default is only selected', '合同', ['车辆'], { type: '合同', customLabels: ['车辆'], added: false }],
    ['an earlier own label is only selected', '车辆', ['车辆'], { type: '车辆', customLabels: ['车辆'], added: false }],
    ['a type of a loaded asset is only selected', '设备', [], { type: '设备', customLabels: [], added: false }],
    ['blank input does nothing', '   ', ['车辆'], null],
    ['empty input does nothing', '', [], null],
  ]
  it.each(cases)('%s', (_name, input, custom, expected) => {
    expect(addCustomLabel(input, offered, custom)).toEqual(expected)
  })

  it('never changes the list it was given', () => {
    const custom = ['车辆']
    addCustomLabel('专利', offered, custom)
    expect(custom).toEqual(['车辆'])
  })
})

describe('stored labels', () => {
  // [case, stored text, labels read]
  const cases = [
    ['missing', undefined, []],
    ['an array of labels', '["车辆","专利"]', ['车辆', '专利']],
    ['not JSON', '车辆,专利', []],
    ['JSON but not an array', '{"a":1}', []],
    ['an array with values that are no labels', '["车辆",3,null,"",{"x":1},"专利"]', ['车辆', '专利']],
    ['the empty text', '', []],
  ]
  it.each(cases)('reads %s', (_name, text, labels) => {
    const storage = memoryStorage(text === undefined ? {} : { [CUSTOM_ASSET_TYPES_KEY]: text })
    expect(readCustomAssetTypes(storage)).toEqual(labels)
  })

  it('remembers a label under its key, after what is stored there now, and reads it back', () => {
    const storage = memoryStorage({ orvane_custom_asset_types: '["设备"]' })
    expect(rememberCustomAssetType(storage, [], '车辆')).toEqual(['设备', '车辆'])
    expect(storage.data).toEqual({ orvane_custom_asset_types: '["设备","车辆"]' })
    expect(readCustomAssetTypes(storage)).toEqual(['设备', '车辆'])
  })

  it('ignores a storage that refuses, or none at all', () => {
    expect(readCustomAssetTypes(refusingStorage)).toEqual([])
    expect(rememberCustomAssetType(refusingStorage, ['专利'], '车辆')).toEqual(['专利', '车辆'])
    expect(readCustomAssetTypes(undefined)).toEqual([])
  })
})
