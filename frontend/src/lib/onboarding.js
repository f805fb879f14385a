// What the first-run overlay decides: the organisation categories with their
// default type labels, the category text and default organisation name, the
// arguments of the set-up, and the merging of type labels into local storage.

// The keys of the editors' own type labels, which the category's defaults are merged into.
import { CUSTOM_ASSET_TYPES_KEY as ASSET_TYPES_KEY } from './assetTypes.js'
import { CUSTOM_EVENT_TYPES_KEY as EVENT_TYPES_KEY } from './eventEditor.js'
import { mergeLabelsIntoStorage } from './typeLabels.js'

export { ASSET_TYPES_KEY, EVENT_TYPES_KEY }

export const OTHER_CATEGORY = 'other'

// In display order. `key` is what is stored as the organisation category;
// `label` and `hint` are shown on the category card.
export const ORG_CATEGORIES = [
  {
    key: 'enterprise',
    label: '企业',
    hint: '合同、采购、许可证、项目、客户资料',
    assetTypes: ['合同', '营业执照', '设备', '项目', '客户资料'],
    eventTypes: ['签署', '采购', '审批', '维修', '会议'],
  },
  {
    key: 'school',
    label: '学校',
    hint: '学生档案、实验室设备、教务资料',
    assetTypes: ['老师', '学生', '实验设备', '课程资料', '校务文档'],
    eventTypes: ['招生', '上课', '考试', '缴费', '毕业'],
  },
  {
    key: 'hospital',
    label: '医院',
    hint: '设备、药品、病例流程、行政审批',
    assetTypes: ['病人', '医疗设备', '药品', '病历', '行政审批文件'],
    eventTypes: ['诊断', '检查', '手术', '复查', '审批'],
  },
  {
    key: 'law_firm',
    label: '律所',
    hint: '案件资料、合同、证据链、客户文档',
    assetTypes: ['客户', '案件', '合同', '证据链', '卷宗'],
    eventTypes: ['立案', '取证', '开庭', '判决', '归档'],
  },
  {
    key: 'government',
    label: '政府机构',
    hint: '公文、审批流程、项目资产、责任追踪',
    assetTypes: ['公文', '项目', '资产台账', '许可证', '档案'],
    eventTypes: ['受理', '审批', '公示', '执行', '复核'],
  },
  {
    key: 'non_profit',
    label: '非营利组织',
    hint: '捐赠记录、志愿者档案、项目材料',
    assetTypes: ['捐赠项目', '志愿者档案', '服务对象', '合同', '活动物资'],
    eventTypes: ['募捐', '审批', '执行', '复盘', '审计'],
  },
  {
    key: OTHER_CATEGORY,
    label: '其他（自定义）',
    hint: '自定义你的组织类型与节点名称',
    assetTypes: [],
    eventTypes: [],
  },
]

// The overlay's form as it opens: the enterprise category and every text empty.
export function newOnboardingForm() {
  return {
    category: 'enterprise',
    customCategory: '',
    name: '',
    ownerName: '',
    ownerTitle: '',
    ownerPhone: '',
    ownerEmail: '',
  }
}

export function categoryByKey(key) {
  return ORG_CATEGORIES.find((c) => c.key === key) ?? null
}

// `text` with surrounding white space removed; anything that is not a text is "".
export function trimmed(text) {
  return typeof text === 'string' ? text.trim() : ''
}

// Checks the form and works out the set-up's arguments. Returns { error } with
// the text to show, or { args } holding `name`, `category` (what is stored),
// `ownerName`, and `ownerTitle`/`ownerPhone`/`ownerEmail` (undefined when empty).
// The default organisation name is "我的" followed by the category's label, or
// by the custom text for "other".
export function organizationSetup(form) {
  const isOther = form.category === OTHER_CATEGORY
  const custom = trimmed(form.customCategory)
  const category = categoryByKey(form.category)
  const categoryText = isOther ? custom : (category?.label ?? '')
  if (isOther && custom === '') return { error: '请输入自定义组织类型' }
  const ownerName = trimmed(form.ownerName)
  if (ownerName === '') return { error: '请输入负责人姓名' }
  const optional = (text) => trimmed(text) || undefined
  return {
    args: {
      name: trimmed(form.name) || `我的${categoryText}`,
      category: isOther ? custom : form.category,
      ownerName,
      ownerTitle: optional(form.ownerTitle),
      ownerPhone: optional(form.ownerPhone),
      ownerEmail: optional(form.ownerEmail),
    },
  }
}

// Seeds both label lists with the defaults of the chosen category (nothing for "other").
export function seedTypeLabels(storage, categoryKey) {
  const category = categoryByKey(categoryKey)
  if (!category || category.key === OTHER_CATEGORY) return
  mergeLabelsIntoStorage(storage, ASSET_TYPES_KEY, category.assetTypes)
  mergeLabelsIntoStorage(storage, EVENT_TYPES_KEY, category.eventTypes)
}
