import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createApp, nextTick } from 'vue'
import { createPinia, setActivePinia } from 'pinia'
import { createFakeBridge, deferred } from './support/fakeBridge.js'
import { mountApp, unmount } from './support/mounting.js'
import { markLoaded } from './support/loadedLists.js'

vi.mock('../../frontend/src/bridge.js', () => import('./support/bridgeMock.js'))

import { askConfirm, invoke, showAlert } from '../../frontend/src/bridge.js'
import { useEventsStore } from '../../frontend/src/stores/events.js'
import {
  checkVerdict,
  countIssues,
  repairOf,
  severityStyle,
  uncheckedNotes,
  withoutRepaired,
} from '../../frontend/src/lib/selfCheckPanel.js'
import RelationSelfCheckPanel from '../../frontend/src/components/settings/RelationSelfCheckPanel.vue'
import { isBusy } from '../../frontend/src/lib/busyButton.js'

const issue = (fields) => ({ message: 'm', entity_id: 1, entity_type: 'relationship', ...fields })

describe('the panel rules', () => {
  it('counts each severity and the total', () => {
    const issues = ['error', 'warning', 'warning', 'info', 'other'].map((severity) => issue({ severity }))
    expect(countIssues(issues)).toEqual({ error: 1, warning: 2, info: 1, total: 5 })
    expect(countIssues([])).toEqual({ error: 0, warning: 0, info: 0, total: 0 })
  })

  it('styles each severity with its border colour and sign', () => {
    const cases = [
      ['error', '#c62828', 'X'],
      ['warning', '#e65100', '!'],
      ['info', '#1565c0', 'i'],
      ['fatal', '#757575', '?'],
      ['toString', '#757575', '?'],
    ]
    for (const [severity, border, sign] of cases) expect(severityStyle(severity)).toEqual({ border, sign })
  })

  it('offers a repair only for an orphaned or doubled link that can be deleted', () => {
    const cases = [
      [{ type: 'orphaned_relationship', severity: 'error', entity_id: 4 }, { kind: 'relationship', id: 4, question: '确认删除孤立关系 #4？' }],
      [{ type: 'duplicate_relation', severity: 'warning', entity_id: 9 }, { kind: 'relationship', id: 9, question: '确认删除重复关系 #9？' }],
      [
        { type: 'orphaned_relationship', severity: 'warning', entity_id: 2, entity_type: 'entity_relationship' },
        { kind: 'entity_relationship', id: 2, question: '确认删除孤立关系 #2？' },
      ],
      [{ type: 'orphaned_relationship', severity: 'error', entity_id: 4, repairable: false }, null],
      [{ type: 'orphaned_relationship', severity: 'error', entity_id: null }, null],
      [{ type: 'inconsistent_data', severity: 'error', entity_id: 3, entity_type: 'event' }, null],
      [{ type: 'inconsistent_data', severity: 'warning', entity_id: 3, entity_type: 'asset' }, null],
      [{ type: 'missing_relation', severity: 'info', entity_id: 3, entity_type: 'person' }, null],
      [{ type: 'duplicate_relation', severity: 'info', entity_id: 9 }, null],
    ]
    for (const [fields, repair] of cases) expect(repairOf(issue(fields))).toEqual(repair)
  })

  it('drops every issue about the repaired link and keeps an equal id of another kind', () => {
    const issues = [
      issue({ entity_id: 5, message: 'event missing' }),
      issue({ entity_id: 5, message: 'asset missing' }),
      issue({ entity_id: 5, entity_type: 'event', message: 'event 5' }),
      issue({ entity_id: 5, entity_type: 'entity_relationship', message: 'er 5' }),
      issue({ entity_id: 6, message: 'other link' }),
    ]
    expect(withoutRepaired(issues, issues[0]).map((i) => i.message)).toEqual(['event 5', 'er 5', 'other link'])
  })
})

describe('what the panel says of lists the check left out', () => {
  const failed = (list) => ({ list, status: 'failed' })
  const loading = (list) => ({ list, status: 'loading' })
  // [lists left out, notes, verdict with no issue, verdict with one]
  it.each([
    [[], [], 'healthy', 'issues'],
    [[failed('entityRelationships')], ['以下列表未能加载，未检查：实体关系'], 'none-found', 'issues'],
    [[failed('persons'), failed('assets')], ['以下列表未能加载，未检查：人员、资产'], 'none-found', 'issues'],
    [[loading('events')], ['以下列表尚在加载，未检查：事件'], 'none-found', 'issues'],
    [
      [failed('companies'), loading('relationships')],
      ['以下列表未能加载，未检查：组织', '以下列表尚在加载，未检查：关联'],
      'none-found',
      'issues',
    ],
  ])('%j', (unchecked, notes, clean, withIssue) => {
    expect(uncheckedNotes(unchecked)).toEqual(notes)
    expect(checkVerdict([], unchecked)).toBe(clean)
    expect(checkVerdict([issue({ severity: 'error' })], unchecked)).toBe(withIssue)
  })
})

describe('the self-check panel', () => {
  let bridge
  let pinia
  let store
  let mounted

  beforeEach(() => {
    bridge = createFakeBridge()
    invoke.mockImplementation(bridge.invoke)
    pinia = createPinia()
    setActivePinia(pinia)
    store = useEventsStore()
    markLoaded(store)
  })

  afterEach(() => {
    unmount(mounted)
    mounted = null
  })

  function mount() {
    mounted = mountApp(createApp(RelationSelfCheckPanel).use(pinia))
    return mounted.el
  }

  const flush = async () => {
    for (let i = 0; i < 6; i++) await nextTick()
    await new Promise((r) => setTimeout(r, 0))
  }
  const button = (el, text) => [...el.querySelectorAll('button')].find((b) => b.textContent.trim() === text)
  const counters = (el) =>
    Object.fromEntries([...el.querySelectorAll('[data-counter]')].map((c) => [c.dataset.counter, c.querySelector('.counter-value').textContent]))
  const messages = (el) => [...el.querySelectorAll('.issue-message')].map((m) => m.textContent)

  // One event (7) and one asset (3); link 1 is good, link 2 doubles it, link 3
  // names a missing asset, link 4 names the revoked event 8 that the database still holds.
  function seedLinks() {
    bridge.set('get_all_relationships', [
      { id: 1, event_id: 7, asset_id: 3, relation_type: '关联资产' },
      { id: 2, event_id: 7, asset_id: 3, relation_type: '关联资产' },
      { id: 3, event_id: 7, asset_id: 99, relation_type: '关联资产' },
      { id: 4, event_id: 8, asset_id: 3, relation_type: '关联资产' },
    ])
    bridge.set('get_graph_data', {
      nodes: [
        { entity_type: 'event', entity_id: 7 },
        { entity_type: 'event', entity_id: 8 },
        { entity_type: 'asset', entity_id: 3 },
      ],
      edges: [],
    })
    store.events = [{ id: 7, title: '签约', event_type: '合同', person_id: null, company_id: 1 }]
    store.assets = [{ id: 3, name: '合同A', asset_type: '合同', company_id: 1 }]
  }

  it('runs the check, counts and lists the issues, and shows no repair where there is nothing to repair', async () => {
    seedLinks()
    const el = mount()
    expect(el.querySelector('.counters')).toBeNull()
    button(el, '开始检查').click()
    await flush()
    expect(bridge.names()).toContain('get_all_relationships')
    expect(messages(el)).toEqual([
      '关系 #3 引用了不存在的资产 ID: 99',
      '事件 #7 与资产 #3 存在重复关联',
      '事件"签约"关联了已删除的资产 ID: 99',
    ])
    expect(counters(el)).toEqual({ error: '2', warning: '1', info: '0', total: '3' })
    const repairButtons = [...el.querySelectorAll('.issue')].map((card) => Boolean(button(card, '修复')))
    expect(repairButtons).toEqual([true, true, false])
    expect(el.textContent).toContain('关于图谱关系：')
  })

  it('awaits a repair: the issue leaves only after the deletion, and a failure is shown and keeps it', async () => {
    seedLinks()
    const el = mount()
    button(el, '开始检查').click()
    await flush()

    askConfirm.mockResolvedValueOnce(false)
    button(el.querySelectorAll('.issue')[1], '修复').click()
    await flush()
    expect(askConfirm).toHaveBeenLastCalledWith('确认删除重复关系 #2？')
    expect(bridge.names()).not.toContain('delete_relationship')

    askConfirm.mockResolvedValueOnce(true)
    const held = deferred()
    bridge.set('delete_relationship', () => held.promise)
    button(el.querySelectorAll('.issue')[1], '修复').click()
    await flush()
    expect(bridge.calls.find((c) => c.name === 'delete_relationship').args).toEqual({ id: 2 })
    expect(messages(el)).toHaveLength(3)
    expect(isBusy(button(el.querySelectorAll('.issue')[1], '修复'))).toBe(true)
    held.resolve(null)
    await flush()
    expect(messages(el)).toEqual(['关系 #3 引用了不存在的资产 ID: 99', '事件"签约"关联了已删除的资产 ID: 99'])
    expect(counters(el)).toEqual({ error: '2', warning: '0', info: '0', total: '2' })

    askConfirm.mockResolvedValueOnce(true)
    bridge.fail('delete_relationship', 'Failed to delete relationship: locked')
    button(el.querySelectorAll('.issue')[0], '修复').click()
    await flush()
    expect(showAlert).toHaveBeenLastCalledWith('修复失败')
    expect(messages(el)).toHaveLength(2)
    expect(isBusy(button(el.querySelectorAll('.issue')[0], '修复'))).toBe(false)
  })

  it('deletes a flagged entity relationship from the entity relationships', async () => {
    store.entityRelationships = [
      { id: 11, source_type: 'project', source_id: 1, target_type: 'company', target_id: 5 },
      { id: 12, source_type: 'event', source_id: 70, target_type: 'asset', target_id: 3 },
    ]
    bridge.set('get_graph_data', { nodes: [{ entity_type: 'asset', entity_id: 3 }], edges: [] })
    store.assets = [{ id: 3, name: '合同A', asset_type: '合同', company_id: 1 }]
    store.companies = [{ id: 5, name: '星河' }]
    const el = mount()
    button(el, '开始检查').click()
    await flush()
    const cards = [...el.querySelectorAll('.issue')]
    const repairable = cards.filter((card) => button(card, '修复'))
    expect(repairable).toHaveLength(1)
    expect(repairable[0].textContent).toContain('实体关系 #12 源引用不存在: event ID 70')
    askConfirm.mockResolvedValueOnce(true)
    button(repairable[0], '修复').click()
    await flush()
    expect(bridge.names()).toContain('delete_entity_relationship')
    expect(bridge.names()).not.toContain('delete_relationship')
  })

  it('alerts a failed reload, keeps the result hidden and frees the button; a clean check shows the green line', async () => {
    bridge.fail('get_all_relationships', 'Failed to fetch relationships: busy')
    const el = mount()
    button(el, '开始检查').click()
    await flush()
    expect(showAlert).toHaveBeenLastCalledWith('图谱检查失败')
    expect(el.querySelector('.counters')).toBeNull()
    expect(isBusy(button(el, '开始检查'))).toBe(false)

    bridge.set('get_all_relationships', [])
    button(el, '开始检查').click()
    await flush()
    expect(counters(el)).toEqual({ error: '0', warning: '0', info: '0', total: '0' })
    expect(el.textContent).toContain('图谱健康，未发现任何问题！')
  })

  // With one orphaned entity relationship in the database and the entity
  // relationships failing at start-up, the check reads what loaded, names
  // what did not, and never calls the graph healthy.
  it('names the lists it could not read and never calls the graph healthy then', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    vi.spyOn(console, 'error').mockImplementation(() => {})
    bridge.set('get_companies', [{ id: 1, name: '星河' }])
    bridge.set('get_entity_relationships', [{ id: 5, source_type: 'event', source_id: 70, target_type: 'asset', target_id: 3 }])
    bridge.fail('get_entity_relationships', 'Failed to fetch entity relationships: locked')
    bridge.set('get_graph_data', { nodes: [], edges: [] })
    for (const name of Object.keys(store.listStatus)) store.listStatus[name] = 'loading'
    await store.loadStartupData()
    const el = mount()
    button(el, '开始检查').click()
    await flush()
    expect(counters(el)).toEqual({ error: '0', warning: '0', info: '0', total: '0' })
    expect([...el.querySelectorAll('[data-role="unchecked"]')].map((n) => n.textContent.trim())).toEqual([
      '以下列表未能加载，未检查：实体关系',
    ])
    expect(el.querySelector('.healthy')).toBeNull()
    expect(el.textContent).not.toContain('图谱健康，')
    expect(el.querySelector('[data-role="none-found"]').textContent).toBe('已检查的列表中未发现问题')

    // Once they load, the check reads them and finds the orphan.
    bridge.set('get_entity_relationships', [{ id: 5, source_type: 'event', source_id: 70, target_type: 'asset', target_id: 3 }])
    await store.loadEntityRelationships()
    button(el, '开始检查').click()
    await flush()
    expect(el.querySelector('[data-role="unchecked"]')).toBeNull()
    expect(messages(el)).toEqual(['实体关系 #5 源引用不存在: event ID 70', '实体关系 #5 目标引用不存在: asset ID 3'])
  })
})
