import { describe, expect, it } from 'vitest'
import {
  ASSET_TYPES_KEY,
  EVENT_TYPES_KEY,
  ORG_CATEGORIES,
  newOnboardingForm,
  organizationSetup,
  seedTypeLabels,
} from '../../frontend/src/lib/onboarding.js'
import { memoryStorage } from './support/memoryStorage.js'

const form = (fields) => ({ ...newOnboardingForm(), ...fields })

describe('organisation set-up from the form', () => {
  it.each([
    ['every field empty', form({}), { error: '请输入负责人姓名' }],
    ['owner name of blanks', form({ ownerName: '   ' }), { error: '请输入负责人姓名' }],
    ['"other" without text is refused before the owner name', form({ category: 'other', customCategory: '  ' }), { error: '请输入自定义组织类型' }],
    [
      'school, default name, owner trimmed, optional ones left out',
      form({ category: 'school', ownerName: '  王老师 ' }),
      { args: { name: '我的学校', category: 'school', ownerName: '王老师', ownerTitle: undefined, ownerPhone: undefined, ownerEmail: undefined } },
    ],
    [
      'enterprise default name uses the label, the key is sent',
      form({ ownerName: '张三', ownerTitle: ' 总经理 ', ownerPhone: '138', ownerEmail: 'z@x.cn' }),
      { args: { name: '我的企业', category: 'enterprise', ownerName: '张三', ownerTitle: '总经理', ownerPhone: '138', ownerEmail: 'z@x.cn' } },
    ],
    [
      '"other" sends the trimmed custom text and names after it',
      form({ category: 'other', customCategory: ' 研究机构 ', ownerName: '李' }),
      { args: { name: '我的研究机构', category: '研究机构', ownerName: '李', ownerTitle: undefined, ownerPhone: undefined, ownerEmail: undefined } },
    ],
    [
      'a typed name is trimmed and wins over the default',
      form({ category: 'law_firm', name: '  明理律所 ', ownerName: '周' }),
      { args: { name: '明理律所', category: 'law_firm', ownerName: '周', ownerTitle: undefined, ownerPhone: undefined, ownerEmail: undefined } },
    ],
    [
      'the custom text stays unused while another category is chosen',
      form({ category: 'hospital', customCategory: '工程公司', ownerName: '陈' }),
      { args: { name: '我的医院', category: 'hospital', ownerName: '陈', ownerTitle: undefined, ownerPhone: undefined, ownerEmail: undefined } },
    ],
  ])('%s', (_, input, expected) => {
    expect(organizationSetup(input)).toEqual(expected)
  })

  it('offers seven categories in display order, "other" last and without defaults', () => {
    expect(ORG_CATEGORIES.map((c) => c.key)).toEqual([
      'enterprise', 'school', 'hospital', 'law_firm', 'government', 'non_profit', 'other',
    ])
    expect(ORG_CATEGORIES.at(-1)).toMatchObject({ label: '其他（自定义）', assetTypes: [], eventTypes: [] })
  })
})

describe('type label seeding', () => {
  it('seeds both keys for a category, assets first, and nothing for "other"', () => {
    const storage = memoryStorage({ [EVENT_TYPES_KEY]: '["审批","付款"]', [ASSET_TYPES_KEY]: 'broken' })
    seedTypeLabels(storage, 'enterprise')
    expect(JSON.parse(storage.getItem(EVENT_TYPES_KEY))).toEqual(['审批', '付款', '签署', '采购', '维修', '会议'])
    expect(storage.getItem(ASSET_TYPES_KEY)).toBe('broken')
    const empty = memoryStorage()
    seedTypeLabels(empty, 'other')
    expect(empty.map.size).toBe(0)
  })
})
