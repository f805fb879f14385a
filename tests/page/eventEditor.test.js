import { describe, expect, it } from 'vitest'
import { formatLocalDateTimeInput } from '../../frontend/src/lib/dates.js'
import {
  CUSTOM_EVENT_TYPES_KEY,
  DEFAULT_EVENT_TYPES,
  addCustomLabel,
  eventTypeOptions,
  gradeText,
  isUntouchedForm,
  newEventForm,
  personOptionLabel,
  pickerAssets,
  pickerEmptyText,
  readCustomEventTypes,
  relevanceGrade,
  showsCustomRow,
  rememberCustomEventType,
} from '../../frontend/src/lib/eventEditor.js'
import {
  linkChanges,
  linkPlan,
  linkedAssetIds,
  setTick,
  tickAll,
  tickedIds,
  ticksFromSuggestions,
  toggleSelection,
} from '../../frontend/src/lib/eventLinks.js'

function memoryStorage(initial = {}) {
  const data = { ...initial }
  return {
    getItem: (key) => (key in data ? data[key] : null),
    setItem: (key, value) => {
      data[key] = String(value)
    },
    data,
  }
}

describe('the new-event form', () => {
  it('starts with the defaults and the local time to the minute', () => {
    const now = new Date(2024, 2, 5, 9, 7, 59)
    expect(newEventForm(now)).toEqual({
      title: '',
      event_type: '合同',
      description: '',
      status: 'pending',
      event_time: '2024-03-05T09:07',
    })
    expect(formatLocalDateTimeInput(new Date(999, 11, 31, 23, 59))).toBe('0999-12-31T23:59')
  })

  it('counts as untouched only while every field equals the reset values', () => {
    const pristine = newEventForm(new Date(2024, 0, 1, 8, 0))
    const cases = [
      [{ ...pristine }, true],
      [{ ...pristine, person_id: null }, true],
      [{ ...pristine, title: '合同' }, false],
      [{ ...pristine, event_time: '2024-01-01T08:01' }, false],
      [{ ...pristine, person_id: 3 }, false],
      [{ ...pristine, description: ' ' }, false],
    ]
    for (const [form, untouched] of cases) expect(isUntouchedForm(form, pristine)).toBe(untouched)
  })
})

describe('type labels', () => {
  it('reads the stored labels, and nothing from missing or malformed content', () => {
    const cases = [
      [undefined, []],
      ['["融资","签约"]', ['融资', '签约']],
      ['not json', []],
      ['{"a":1}', []],
      ['["融资",3,null]', ['融资']],
    ]
    for (const [stored, expected] of cases) {
      const storage = memoryStorage(stored === undefined ? {} : { [CUSTOM_EVENT_TYPES_KEY]: stored })
      expect(readCustomEventTypes(storage)).toEqual(expected)
    }
    const failing = { getItem: () => { throw new Error('denied') } }
    expect(readCustomEventTypes(failing)).toEqual([])
  })

  it('remembers a label after what is stored now, and ignores a storage failure', () => {
    const storage = memoryStorage({ [CUSTOM_EVENT_TYPES_KEY]: '["签署","采购"]' })
    expect(rememberCustomEventType(['融资'], '年会', storage)).toEqual(['签署', '采购', '年会'])
    expect(storage.data[CUSTOM_EVENT_TYPES_KEY]).toBe('["签署","采购","年会"]')
    const full = { getItem: () => null, setItem: () => { throw new Error('full') } }
    expect(rememberCustomEventType(['融资'], '年会', full)).toEqual(['融资', '年会'])
  })

  it('offers the defaults, the own labels, then the stored types, each once at its first place', () => {
    const events = [{ event_type: '年会' }, { event_type: '' }, { event_type: '合同' }, { event_type: '审计' }, {}]
    expect(eventTypeOptions(['融资', '会议', '年会'], events)).toEqual([...DEFAULT_EVENT_TYPES, '融资', '年会', '审计'])
  })

  it('shows the custom row for "其他" and for a type not offered', () => {
    const options = eventTypeOptions([], [])
    const cases = [['其他', true], ['合同', false], ['融资', true], ['', false], [undefined, false]]
    for (const [type, shown] of cases) expect(showsCustomRow(type, options)).toBe(shown)
  })

  it('adds a typed label once, trimmed, and only selects one already offered', () => {
    const options = [...DEFAULT_EVENT_TYPES, '年会']
    const custom = ['年会']
    const cases = [
      ['  融资 ', { label: '融资', customTypes: ['年会', '融资'] }],
      ['   ', { label: null, customTypes: custom }],
      ['会议', { label: '会议', customTypes: custom }],
      ['年会', { label: '年会', customTypes: custom }],
    ]
    for (const [input, expected] of cases) expect(addCustomLabel(input, options, custom)).toEqual(expected)
  })
})

describe('labels and grades', () => {
  it('labels a person with the department and role that are set', () => {
    const cases = [
      [{ name: '周航', department: '法务', role: '主管' }, '周航（法务 · 主管）'],
      [{ name: '周航', department: '法务', role: '' }, '周航（法务）'],
      [{ name: '周航', department: null, role: '主管' }, '周航（主管）'],
      [{ name: '周航' }, '周航'],
    ]
    for (const [person, label] of cases) expect(personOptionLabel(person)).toBe(label)
  })

  it('grades a score with its colour and shows halves and rule weights as numbers', () => {
    const cases = [
      [6, '强相关', '#2e7d32', '强相关 (6分)'],
      [5, '强相关', '#2e7d32', '强相关 (5分)'],
      [4.5, '中等相关', '#e65100', '中等相关 (4.5分)'],
      [3, '中等相关', '#e65100', '中等相关 (3分)'],
      [2.5, '弱相关', '#757575', '弱相关 (2.5分)'],
      [1, '弱相关', '#757575', '弱相关 (1分)'],
      [0.5, '极低相关', '#bdbdbd', '极低相关 (0.5分)'],
      [3 + 0.2 + 0.1 - 0.1, '中等相关', '#e65100', '中等相关 (3.2分)'],
    ]
    for (const [score, label, color, text] of cases) {
      expect(relevanceGrade(score)).toEqual({ label, color })
      expect(gradeText(score)).toBe(text)
    }
  })
})

describe('the asset picker', () => {
  const assets = [
    { id: 1, name: '采购合同A' },
    { id: 2, name: 'Server Rack' },
    { id: 3, name: '营业执照' },
  ]
  it('filters by the header search, ignoring case, and lists all for a blank text', () => {
    const cases = [
      ['', [1, 2, 3]],
      ['   ', [1, 2, 3]],
      ['合同', [1]],
      ['server', [2]],
      [' rack', [2]],
      ['rack ', []],
      ['无', []],
    ]
    for (const [query, ids] of cases) expect(pickerAssets(assets, query).map((a) => a.id)).toEqual(ids)
  })

  it('says why it lists nothing: no assets at all, or none matching the search', () => {
    const none = '暂无资产，请先到"资产"页面添加'
    const cases = [
      [[], '', none],
      [[], '机柜', none],
      [[{ id: 1, name: '服务器机柜' }], '  ', none],
      [[{ id: 1, name: '服务器机柜' }], '合同', '没有名称包含"合同"的资产（按顶部搜索筛选）'],
    ]
    for (const [assets, query, text] of cases) expect(pickerEmptyText(assets, query)).toBe(text)
  })

  it('toggles a choice, appending a new one at the end', () => {
    expect(toggleSelection([3, 1], 2)).toEqual([3, 1, 2])
    expect(toggleSelection([3, 1, 2], 1)).toEqual([3, 2])
  })
})

describe('ticks and the links of a new event', () => {
  const suggestions = [
    { asset_id: 30, score: 5, auto_selected: true },
    { asset_id: 4, score: 3, auto_selected: true },
    { asset_id: 12, score: 2.5, auto_selected: false },
  ]

  it('pre-ticks the suggestions of 3 or more, and "全部取消" then "全选推荐" ticks them all', () => {
    const ticks = ticksFromSuggestions(suggestions)
    expect([...tickedIds(ticks)]).toEqual([30, 4])
    expect([...tickedIds(tickAll([], suggestions))]).toEqual([30, 4, 12])
  })

  it('keeps the order of the tick entries, not the numeric order of the ids', () => {
    let ticks = []
    ticks = setTick(ticks, 30, true)
    ticks = setTick(ticks, 4, true)
    ticks = setTick(ticks, 12, true)
    expect(linkPlan([], ticks)).toEqual([30, 4, 12])
    // a flipped entry keeps its place
    ticks = setTick(ticks, 30, false)
    ticks = setTick(ticks, 30, true)
    expect(linkPlan([], ticks)).toEqual([30, 4, 12])
  })

  it('links the hand-picked assets first, in their order, then the ticked ones, each once', () => {
    const ticks = [
      { asset_id: 20, ticked: true },
      { asset_id: 5, ticked: false },
      { asset_id: 7, ticked: true },
    ]
    const cases = [
      [[9, 1], ticks, [9, 1, 20, 7]],
      [[7, 9], ticks, [7, 9, 20]],
      [[5], ticks, [5, 20, 7]],
      [[], [], []],
    ]
    for (const [manual, t, plan] of cases) expect(linkPlan(manual, t)).toEqual(plan)
  })
})

describe('the links of an existing event', () => {
  const relationships = [
    { id: 1, event_id: 7, asset_id: 10, relation_type: '关联资产' },
    { id: 2, event_id: 7, asset_id: 11, relation_type: '关联资产' },
    { id: 3, event_id: 8, asset_id: 10, relation_type: '关联资产' },
    { id: 4, event_id: 7, asset_id: 10, relation_type: '其他关系' },
    { id: 5, event_id: 7, person_id: 2, relation_type: '负责人' },
  ]

  it('lists the linked assets in the order of the relationship list, each once', () => {
    expect(linkedAssetIds(relationships, 7)).toEqual([10, 11])
    expect(linkedAssetIds(relationships, 9)).toEqual([])
  })

  it('adds what is newly chosen and removes every link to an asset no longer chosen', () => {
    const cases = [
      [[11, 12], [{ event_id: 7, asset_id: 12, relation_type: '关联资产' }], [1, 4]],
      [[10, 11], [], []],
      [[], [], [1, 2, 4]],
      [[13, 12, 10], [13, 12].map((a) => ({ event_id: 7, asset_id: a, relation_type: '关联资产' })), [2]],
    ]
    for (const [chosen, add, remove] of cases) expect(linkChanges(7, chosen, relationships)).toEqual({ add, remove })
  })
})
