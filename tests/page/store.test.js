import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { createFakeBridge, deferred } from './support/fakeBridge.js'

vi.mock('../../frontend/src/bridge.js', () => import('./support/bridgeMock.js'))

import { invoke } from '../../frontend/src/bridge.js'
import { OPERATOR_STORAGE_KEY, useEventsStore } from '../../frontend/src/stores/events.js'
import { STARTUP_COMMANDS } from './support/startupCommands.js'
import { inZone } from './support/zone.js'

let bridge
let store

function freshStore() {
  setActivePinia(createPinia())
  return useEventsStore()
}

beforeEach(() => {
  localStorage.clear()
  document.documentElement.className = ''
  bridge = createFakeBridge()
  invoke.mockImplementation(bridge.invoke)
  store = freshStore()
})

afterEach(() => {
  vi.useRealTimers()
})

describe('command wrappers send their command with its argument keys, then reload', () => {
  const event = { title: 'Kick-off', event_type: 'meeting' }
  const asset = { name: 'Licence', asset_type: '合同' }
  // [member, parameters, command, arguments sent, commands that follow, value returned]
  const cases = [
    ['initDb', [], 'init_db', {}, [], undefined],
    ['loadCompanies', [], 'get_companies', {}, [], undefined],
    ['addCompany', [{ name: 'A' }], 'add_company', { company: { name: 'A' } }, ['get_companies'], 7],
    ['updateCompany', [{ id: 1, name: 'A' }], 'update_company', { company: { id: 1, name: 'A' } }, ['get_companies'], undefined],
    ['deleteCompany', [1], 'delete_company', { id: 1 }, ['get_companies'], undefined],
    ['loadPersons', [], 'get_persons', {}, [], undefined],
    ['loadPersons', [4], 'get_persons', { companyId: 4 }, [], undefined],
    ['addPerson', [{ name: 'P' }], 'add_person', { person: { name: 'P' } }, ['get_persons'], 7],
    ['updatePerson', [{ id: 2, name: 'P' }], 'update_person', { person: { id: 2, name: 'P' } }, ['get_persons'], undefined],
    ['loadEvents', [], 'get_events', {}, [], undefined],
    ['loadTodayEvents', [], 'get_today_events', {}, [], undefined],
    ['addEvent', [event], 'add_event', { event, operator: 'System' }, ['get_events', 'get_today_events'], 7],
    ['updateEvent', [{ ...event, id: 3 }], 'update_event', { event: { ...event, id: 3 }, operator: 'System' }, ['get_events', 'get_today_events'], undefined],
    ['revokeEvent', [3, '重复'], 'revoke_event', { id: 3, reason: '重复', operator: 'System' }, ['get_events', 'get_today_events'], undefined],
    ['revokeEvent', [3, ''], 'revoke_event', { id: 3, reason: null, operator: 'System' }, ['get_events', 'get_today_events'], undefined],
    ['revokeEvent', [3], 'revoke_event', { id: 3, reason: null, operator: 'System' }, ['get_events', 'get_today_events'], undefined],
    ['loadAssets', [], 'get_assets', {}, [], undefined],
    ['addAsset', [asset], 'add_asset', { asset, operator: 'System' }, ['get_assets'], 7],
    ['updateAsset', [{ ...asset, id: 5 }], 'update_asset', { asset: { ...asset, id: 5 }, operator: 'System' }, ['get_assets'], undefined],
    ['archiveAsset', [5, ''], 'archive_asset', { id: 5, reason: null, operator: 'System' }, ['get_assets'], undefined],
    ['archiveAsset', [5, '到期'], 'archive_asset', { id: 5, reason: '到期', operator: 'System' }, ['get_assets'], undefined],
    ['initializeOrganization', ['Acme', 'enterprise', 'Ann'], 'initialize_organization', { name: 'Acme', orgCategory: 'enterprise', ownerName: 'Ann' }, ['get_companies'], 7],
    ['initializeOrganization', ['Acme', 'school', 'Ann', 'CEO', '123', 'a@b.c'], 'initialize_organization', { name: 'Acme', orgCategory: 'school', ownerName: 'Ann', ownerTitle: 'CEO', ownerPhone: '123', ownerEmail: 'a@b.c' }, ['get_companies'], 7],
    ['getCompany', [9], 'get_company', { id: 9 }, [], 7],
    ['transferOwnership', [1, 2], 'transfer_ownership', { companyId: 1, newOwnerId: 2, operator: 'System' }, ['get_companies', 'get_persons'], undefined],
    ['recoverOwnership', [1, 'KEY', 'Bo'], 'recover_ownership', { req: { company_id: 1, recovery_key: 'KEY', new_owner_name: 'Bo' } }, ['get_companies', 'get_persons'], 7],
    ['recoverOwnership', [1, 'KEY', 'Bo', 'T', 'P', 'E'], 'recover_ownership', { req: { company_id: 1, recovery_key: 'KEY', new_owner_name: 'Bo', new_owner_title: 'T', new_owner_phone: 'P', new_owner_email: 'E' } }, ['get_companies', 'get_persons'], 7],
    ['loadAttachments', [], 'get_attachments', {}, [], undefined],
    ['loadAttachments', [undefined, 8], 'get_attachments', { eventId: 8 }, [], undefined],
    ['addAttachment', [{ file_name: 'a.pdf', asset_id: 5 }], 'add_attachment', { attachment: { file_name: 'a.pdf', asset_id: 5 } }, ['get_attachments'], 7],
    ['deleteAttachment', [4], 'delete_attachment', { id: 4 }, [], undefined],
    ['loadRelationships', ['asset', 5], 'get_relationships', { entityType: 'asset', entityId: 5 }, [], undefined],
    ['loadAllRelationships', [], 'get_all_relationships', {}, [], undefined],
    ['addRelationship', [{ event_id: 1, asset_id: 2 }], 'add_relationship', { relationship: { event_id: 1, asset_id: 2 } }, ['get_all_relationships'], 7],
    ['deleteRelationship', [6], 'delete_relationship', { id: 6 }, ['get_all_relationships'], undefined],
    ['loadReminders', [], 'get_reminders', {}, [], undefined],
    ['addReminder', [{ asset_id: 5 }], 'add_reminder', { reminder: { asset_id: 5 } }, ['get_reminders'], 7],
    ['triggerReminder', [2], 'trigger_reminder', { id: 2 }, ['get_reminders'], undefined],
    ['searchEvents', [' ab '], 'search_events', { query: ' ab ' }, [], undefined],
    ['searchAssets', ['合同'], 'search_assets', { query: '合同' }, [], undefined],
    ['backupDatabase', [], 'backup_database', {}, [], 7],
    ['restoreDatabase', ['/tmp/x.db'], 'restore_database', { filePath: '/tmp/x.db' }, STARTUP_COMMANDS, undefined],
    ['loadCustomTypes', [], 'get_custom_types', {}, [], undefined],
    ['addCustomType', [{ name: 'T', category: 'asset' }], 'add_custom_type', { ct: { name: 'T', category: 'asset' } }, ['get_custom_types'], undefined],
    ['updateCustomType', [4, { id: 99, name: 'T' }], 'update_custom_type', { ct: { id: 4, name: 'T' } }, ['get_custom_types'], undefined],
    ['deleteCustomType', [4], 'delete_custom_type', { id: 4 }, ['get_custom_types'], undefined],
    ['loadEntityRelationships', [], 'get_entity_relationships', {}, [], undefined],
    ['loadEntityRelationships', [3], 'get_entity_relationships', { companyId: 3 }, [], undefined],
    ['addEntityRelationship', [{ source_type: 'event', source_id: 1, company_id: 3 }], 'add_entity_relationship', { rel: { source_type: 'event', source_id: 1, company_id: 3, relation_direction: 'both', is_auto: false } }, ['get_entity_relationships'], 7],
    ['addEntityRelationship', [{ relation_direction: '', is_auto: true }], 'add_entity_relationship', { rel: { relation_direction: 'both', is_auto: true } }, ['get_entity_relationships'], 7],
    ['addEntityRelationship', [{ relation_direction: 'forward' }], 'add_entity_relationship', { rel: { relation_direction: 'forward', is_auto: false } }, ['get_entity_relationships'], 7],
    ['deleteEntityRelationship', [4], 'delete_entity_relationship', { id: 4 }, ['get_entity_relationships'], undefined],
    ['getGraphData', [], 'get_graph_data', {}, [], 7],
    ['getGraphData', [3], 'get_graph_data', { companyId: 3 }, [], 7],
    ['loadObjectHistory', ['event', 3], 'get_object_history', { objectType: 'event', objectId: 3 }, [], undefined],
    ['loadAllHistory', [], 'get_all_history', { limit: 300 }, [], undefined],
  ]

  it.each(cases)('%s %j', async (member, params, command, args, reloads, returned) => {
    const writes = new Set(cases.map((c) => c[2]).filter((n) => !n.startsWith('get_') && !n.startsWith('search_')))
    for (const name of writes) bridge.set(name, name === 'init_db' ? null : 7)
    bridge.set('get_company', 7)
    bridge.set('get_graph_data', 7)
    bridge.set('backup_database', 7)
    const result = await store[member](...params)
    expect(bridge.calls[0]).toEqual({ name: command, args })
    expect(bridge.names().slice(1)).toEqual(reloads)
    expect(result).toEqual(returned)
  })

  it('covers every one of the forty-five commands', () => {
    const sent = new Set(cases.map((c) => c[2]))
    expect(sent.size).toBe(45)
  })

  it('reloads send the filter keys of no organisation, so lists hold every record', async () => {
    await store.transferOwnership(1, 2)
    await store.deleteEntityRelationship(4)
    const reloads = bridge.calls.filter((c) => c.name.startsWith('get_'))
    expect(reloads.map((c) => c.args)).toEqual([{}, {}, {}])
  })

  it('an added attachment reloads the attachments of its own asset and event', async () => {
    const cases = [
      [{ file_name: 'a.pdf', asset_id: 5, event_id: 6 }, { assetId: 5, eventId: 6 }],
      [{ file_name: 'b.pdf', asset_id: 5 }, { assetId: 5 }],
      [{ file_name: 'c.pdf', event_id: 6, asset_id: null }, { eventId: 6 }],
    ]
    for (const [attachment, filter] of cases) {
      bridge.clear()
      await store.addAttachment(attachment)
      expect(bridge.calls[1]).toEqual({ name: 'get_attachments', args: filter })
    }
  })
})

describe('lists and derived values', () => {
  it('replaces each list with the reply and fills the page-side title of persons', async () => {
    bridge.set('get_persons', [
      { id: 1, name: 'A', department: '财务' },
      { id: 2, name: 'B', department: '' },
      { id: 3, name: 'C', department: '法务', title: '总监' },
      { id: 0, name: 'Zero' },
    ])
    await store.loadPersons()
    expect(store.persons.map((p) => p.title)).toEqual(['财务', undefined, '总监', undefined])
    expect(Object.keys(store.personMap)).toEqual(['1', '2', '3'])
  })

  it('filters events and assets by the current organisation, else copies the whole list', async () => {
    bridge.set('get_events', [
      { id: 1, company_id: 1 },
      { id: 2, company_id: 2 },
      { id: 3, company_id: null },
    ])
    await store.loadEvents()
    expect(store.filteredEvents.map((e) => e.id)).toEqual([1, 2, 3])
    expect(store.filteredEvents).not.toBe(store.events)
    store.currentCompanyId = 2
    store.filterEvents()
    expect(store.filteredEvents.map((e) => e.id)).toEqual([2])
  })

  it('searching a blank text sends nothing and resets the filtered list', async () => {
    store.events = [{ id: 1 }, { id: 2 }]
    store.filteredEvents = [{ id: 9 }]
    await store.searchEvents('   ')
    expect(bridge.calls).toEqual([])
    expect(store.searchQuery).toBe('   ')
    expect(store.filteredEvents.map((e) => e.id)).toEqual([1, 2])
  })

  it('applies only the reply of the newest search of a list', async () => {
    const late = deferred()
    bridge.set('search_events', (args) => (args.query === 'a' ? late.promise : [{ id: 2, title: 'ab' }]))
    const first = store.searchEvents('a')
    await store.searchEvents('ab')
    late.resolve([{ id: 1, title: 'a' }])
    await first
    expect(store.filteredEvents.map((e) => e.id)).toEqual([2])
    expect(store.searchQuery).toBe('ab')
  })

  it('a reset of the filtered list outranks a search still in flight', async () => {
    const late = deferred()
    bridge.set('search_assets', () => late.promise)
    store.assets = [{ id: 1 }]
    const pending = store.searchAssets('x')
    store.filterAssets()
    late.resolve([{ id: 5 }])
    await pending
    expect(store.filteredAssets.map((a) => a.id)).toEqual([1])
  })

  it('toggles the dark palette on the root element', () => {
    store.toggleDarkMode()
    expect(store.isDarkMode).toBe(true)
    expect(document.documentElement.classList.contains('dark')).toBe(true)
    store.toggleDarkMode()
    expect(store.isDarkMode).toBe(false)
    expect(document.documentElement.classList.contains('dark')).toBe(false)
  })

  it('opens an editor for a record and never closes it', () => {
    store.setEditingEvent({ id: 1 })
    expect(store.showEventModal).toBe(true)
    store.setEditingEvent(null)
    expect(store.editingEvent).toBe(null)
    expect(store.showEventModal).toBe(true)
    store.setEditingAsset({ id: 2 })
    expect(store.showAssetModal).toBe(true)
  })
})

describe('search replies against list reloads', () => {
  const loaded = {
    get_events: [{ id: 1, title: 'x' }, { id: 2, title: 'ab (edited)' }, { id: 3, title: 'y' }],
    get_assets: [{ id: 7, name: 'ab' }, { id: 8, name: 'z' }],
  }
  const replies = { search_events: [{ id: 2, title: 'ab' }], search_assets: [{ id: 7, name: 'ab' }] }
  const ids = (list) => list.map((r) => r.id)

  async function searchBoth(text) {
    await Promise.all([store.searchEvents(text), store.searchAssets(text)])
  }

  async function reloadBoth() {
    await store.loadEvents()
    await store.loadAssets()
  }

  beforeEach(() => {
    for (const [name, reply] of Object.entries({ ...loaded, ...replies })) bridge.set(name, reply)
  })

  it('a reply outranks later reloads while its text is in the box; then reloads refill as usual', async () => {
    await searchBoth('ab')
    await reloadBoth()
    expect(ids(store.filteredEvents)).toEqual([2])
    expect(ids(store.filteredAssets)).toEqual([7])
    // The reply shows the reloaded copy of its records.
    expect(store.filteredEvents[0].title).toBe('ab (edited)')
    store.searchQuery = ''
    await reloadBoth()
    expect(ids(store.filteredEvents)).toEqual([1, 2, 3])
    expect(ids(store.filteredAssets)).toEqual([7, 8])
  })

  it('a reload leaves out the held hits it no longer lists (revoked, archived)', async () => {
    await searchBoth('ab')
    bridge.set('get_events', [{ id: 1 }, { id: 3 }])
    await reloadBoth()
    expect(ids(store.filteredEvents)).toEqual([])
    expect(ids(store.filteredAssets)).toEqual([7])
  })

  it('a reply that arrives after a reload still wins', async () => {
    const held = deferred()
    bridge.set('search_events', () => held.promise)
    const search = store.searchEvents('ab')
    await store.loadEvents()
    expect(ids(store.filteredEvents)).toEqual([1, 2, 3])
    held.resolve(replies.search_events)
    await search
    expect(ids(store.filteredEvents)).toEqual([2])
  })

  it('a reply for a text no longer in the box is dropped', async () => {
    const held = deferred()
    bridge.set('search_events', () => held.promise)
    await store.loadEvents()
    const search = store.searchEvents('ab')
    store.searchQuery = ''
    held.resolve(replies.search_events)
    await search
    expect(ids(store.filteredEvents)).toEqual([1, 2, 3])
  })

  it('a reply still to come from before a restore is dropped', async () => {
    const held = deferred()
    bridge.set('search_events', () => held.promise)
    const search = store.searchEvents('ab')
    await store.restoreDatabase('/b.db')
    held.resolve([{ id: 99, title: 'ab of the old file' }])
    await search
    expect(ids(store.filteredEvents)).toEqual([1, 2, 3])
  })

  it.each([
    ['the box holds another text', async () => (store.searchQuery = 'abc'), [1, 2, 3]],
    ['the lists were reset', async () => store.filterEvents(), [1, 2, 3]],
    ['the database was restored', async () => store.restoreDatabase('/b.db'), [1, 2, 3]],
  ])('a held reply gives way to reloads once %s', async (_, step, expected) => {
    await searchBoth('ab')
    await step()
    await store.loadEvents()
    expect(ids(store.filteredEvents)).toEqual(expected)
  })
})

describe('a failed search', () => {
  beforeEach(() => {
    bridge.set('get_events', [{ id: 1 }, { id: 2 }])
    bridge.set('get_assets', [{ id: 7 }])
  })

  it.each([
    ['searchEvents', 'search_events', 'filteredEvents', 'events'],
    ['searchAssets', 'search_assets', 'filteredAssets', 'assets'],
  ])('%s empties its list and marks it failed for its text, until a reply or a reset', async (member, command, list, kind) => {
    const other = kind === 'events' ? 'assets' : 'events'
    await store.loadEvents()
    await store.loadAssets()
    bridge.fail(command, 'Failed to search: locked')
    await expect(store[member]('合同')).rejects.toBe('Failed to search: locked')
    expect(store[list]).toEqual([])
    expect(store.searchFailed).toEqual({ [kind]: true, [other]: false })
    // A reload of the records keeps the failure while its text is in the box.
    await store.loadEvents()
    await store.loadAssets()
    expect(store[list]).toEqual([])
    expect(store.searchFailed[kind]).toBe(true)
    // Another text in the box: no longer this search's failure.
    store.searchQuery = '合'
    expect(store.searchFailed[kind]).toBe(false)
    store.searchQuery = '合同'
    expect(store.searchFailed[kind]).toBe(true)
    // A reply for the text ends it.
    bridge.set(command, [{ id: 2 }])
    await store[member]('合同')
    expect(store.searchFailed[kind]).toBe(false)
    expect(store[list]).toEqual([{ id: 2 }])
    // A reset ends it too.
    bridge.fail(command, 'Failed to search: locked')
    await expect(store[member]('合同')).rejects.toBe('Failed to search: locked')
    store[kind === 'events' ? 'filterEvents' : 'filterAssets']()
    expect(store.searchFailed[kind]).toBe(false)
    expect(store[list].length).toBeGreaterThan(0)
  })

  it('a failure of an older search, or of one left meanwhile, changes nothing', async () => {
    await store.loadEvents()
    const late = deferred()
    bridge.set('search_events', (args) => (args.query === 'a' ? late.promise : [{ id: 2 }]))
    const first = store.searchEvents('a')
    await store.searchEvents('ab')
    late.reject('Failed to search events: locked')
    await expect(first).rejects.toBe('Failed to search events: locked')
    expect(store.filteredEvents).toEqual([{ id: 2 }])
    expect(store.searchFailed.events).toBe(false)
  })
})

describe('failures', () => {
  // [member, parameters, command, console method, text, list emptied, value resolved]
  const absorbed = [
    ['loadObjectHistory', ['event', 1], 'get_object_history', 'warn', '获取对象历史失败:', 'objectHistory', undefined],
    ['loadAllHistory', [], 'get_all_history', 'warn', '获取全局历史失败:', 'allHistory', undefined],
    ['loadCustomTypes', [], 'get_custom_types', 'warn', '获取自定义类型失败:', 'customTypes', undefined],
    ['loadEntityRelationships', [], 'get_entity_relationships', 'warn', '获取实体关系失败:', 'entityRelationships', undefined],
    ['getGraphData', [1], 'get_graph_data', 'warn', '获取图谱数据失败:', null, null],
    ['addEntityRelationship', [{ source_id: 1 }], 'add_entity_relationship', 'error', '添加实体关系失败:', null, null],
  ]

  it.each(absorbed)('%s absorbs its failure', async (member, params, command, method, text, list, resolved) => {
    const log = vi.spyOn(console, method).mockImplementation(() => {})
    if (list) store[list] = [{ id: 1 }]
    store.entityRelationships = [{ id: 42 }]
    bridge.fail(command, 'Failed: boom')
    await expect(store[member](...params)).resolves.toBe(resolved)
    expect(log).toHaveBeenCalledWith(text, 'Failed: boom')
    if (list) expect(store[list]).toEqual([])
    if (member === 'addEntityRelationship') {
      expect(bridge.names()).toEqual([command])
      expect(store.entityRelationships).toEqual([{ id: 42 }])
    }
  })

  it('other wrappers reject with the plain error text, log nothing and reload nothing', async () => {
    const error = vi.spyOn(console, 'error')
    const warn = vi.spyOn(console, 'warn')
    store.events = [{ id: 1 }]
    bridge.fail('add_event', 'Failed to add event: error returned from database: (code: 19) NOT NULL')
    await expect(store.addEvent({ title: 'x' })).rejects.toBe(
      'Failed to add event: error returned from database: (code: 19) NOT NULL'
    )
    expect(bridge.names()).toEqual(['add_event'])
    expect(store.events).toEqual([{ id: 1 }])
    expect(error).not.toHaveBeenCalled()
    expect(warn).not.toHaveBeenCalled()
  })

  // A write the native side has done is reported as done, whatever the reload
  // after it does: the wrapper resolves with its reply, the list whose reload
  // failed is failed (not loaded), the other reloads still run, and nothing is
  // sent twice.
  // [member, parameters, command, reply, failing reload, its list, reloads sent after the command]
  it.each([
    ['addPerson', [{ name: '王伟' }], 'add_person', 7, 'get_persons', 'persons', ['get_persons']],
    ['updatePerson', [{ id: 2, name: '王伟' }], 'update_person', null, 'get_persons', 'persons', ['get_persons']],
    ['addEvent', [{ title: 'x' }], 'add_event', 11, 'get_events', 'events', ['get_events', 'get_today_events']],
    ['updateEvent', [{ id: 3, title: 'x' }], 'update_event', null, 'get_today_events', 'todayEvents', ['get_events', 'get_today_events']],
    ['revokeEvent', [3, ''], 'revoke_event', null, 'get_events', 'events', ['get_events', 'get_today_events']],
    ['addAsset', [{ name: 'L' }], 'add_asset', 12, 'get_assets', 'assets', ['get_assets']],
    ['updateAsset', [{ id: 5, name: 'L' }], 'update_asset', null, 'get_assets', 'assets', ['get_assets']],
    ['archiveAsset', [5, ''], 'archive_asset', null, 'get_assets', 'assets', ['get_assets']],
    ['addCompany', [{ name: 'A' }], 'add_company', 4, 'get_companies', 'companies', ['get_companies']],
    ['transferOwnership', [1, 30], 'transfer_ownership', null, 'get_companies', 'companies', ['get_companies', 'get_persons']],
    ['recoverOwnership', [1, 'KEY', 'Dee'], 'recover_ownership', { company_id: 1 }, 'get_persons', 'persons', ['get_companies', 'get_persons']],
    ['addRelationship', [{ event_id: 1, asset_id: 2 }], 'add_relationship', 9, 'get_all_relationships', 'relationships', ['get_all_relationships']],
    ['deleteRelationship', [9], 'delete_relationship', null, 'get_all_relationships', 'relationships', ['get_all_relationships']],
    ['addAttachment', [{ file_name: 'a.pdf', asset_id: 2 }], 'add_attachment', 6, 'get_attachments', 'attachments', ['get_attachments']],
  ])('%s whose reload fails is reported as done, its list as not loaded', async (member, params, command, reply, reload, list, after) => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {})
    await store.loadStartupData()
    bridge.clear()
    bridge.set(command, reply)
    bridge.fail(reload, 'Failed to fetch: database is locked')
    await expect(store[member](...params)).resolves.toEqual(reply ?? undefined)
    expect(bridge.names()).toEqual([command, ...after])
    expect(store.listStatus[list]).toBe('failed')
    expect(store.loaded[list]).toBe(false)
    for (const other of after.filter((name) => name !== reload)) {
      const name = { get_events: 'events', get_today_events: 'todayEvents', get_companies: 'companies', get_persons: 'persons' }[other]
      expect(store.listStatus[name]).toBe('loaded')
    }
    expect(logged).toHaveBeenCalledWith('已保存，重新加载列表失败:', 'Failed to fetch: database is locked')
  })

  it('the start-up load stops at the first failing step', async () => {
    bridge.fail('get_events', 'no such table: events')
    await expect(store.loadStartupData()).rejects.toBe('no such table: events')
    expect(bridge.names()).toEqual(STARTUP_COMMANDS.slice(0, 4))
  })

  it('the start-up load goes past failing custom types and entity relationships', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    bridge.fail('get_custom_types', 'x')
    bridge.fail('get_entity_relationships', 'y')
    await expect(store.loadStartupData()).resolves.toBeUndefined()
    expect(bridge.names()).toEqual(STARTUP_COMMANDS)
  })
})

describe('a revoke or archive belongs to its record', () => {
  // [kind, removal, update, removal command, update command, removed status, messages while pending / once done]
  const kinds = [
    ['event', 'revokeEvent', 'updateEvent', 'revoke_event', 'update_event', '已撤销', ['该事件正在撤销，修改未保存', '该事件已撤销，修改未保存']],
    ['asset', 'archiveAsset', 'updateAsset', 'archive_asset', 'update_asset', '已失效', ['该资产正在归档，修改未保存', '该资产已归档，修改未保存']],
  ]
  const sent = (name) => bridge.names().filter((n) => n === name).length

  it.each(kinds)('%s: sent once, and no save writes back the state from before it', async (kind, remove, update, removeCommand, updateCommand, removedStatus, [whilePending, onceDone]) => {
    const reply = deferred()
    bridge.set(removeCommand, () => reply.promise)
    const first = store[remove](3, '重复')
    expect(store.removalOf(kind, 3)).toBe('pending')
    expect(store.removalOf(kind, 4)).toBe(null)
    // A second press, from this view or another one, sends nothing more.
    const second = store[remove](3, '另一个原因')
    // While it waits no save goes, whatever the editor was opened on.
    for (const openedStatus of ['pending', removedStatus, undefined]) {
      await expect(store[update]({ id: 3, status: 'pending', title: '改' }, { openedStatus })).rejects.toThrow(whilePending)
    }
    expect(sent(updateCommand)).toBe(0)
    reply.resolve(null)
    await Promise.all([first, second])
    expect(sent(removeCommand)).toBe(1)
    expect(bridge.calls.find((c) => c.name === removeCommand).args.reason).toBe('重复')
    expect(store.removalOf(kind, 3)).toBe('done')
    await store[remove](3, '再次')
    expect(sent(removeCommand)).toBe(1)
    // An editor opened on the card drawn before holds the old status, whatever it sends.
    for (const status of ['pending', removedStatus]) {
      await expect(store[update]({ id: 3, status, title: '改' }, { openedStatus: 'pending' })).rejects.toThrow(onceDone)
    }
    await expect(store[update]({ id: 3, status: removedStatus, title: '改' })).rejects.toThrow(onceDone)
    expect(sent(updateCommand)).toBe(0)
    // An editor opened on the record read since, and other records, save as before.
    await store[update]({ id: 3, status: removedStatus, title: '改' }, { openedStatus: removedStatus })
    await store[update]({ id: 4, status: 'pending', title: '改' })
    expect(bridge.calls.filter((c) => c.name === updateCommand).map((c) => c.args[kind].id)).toEqual([3, 4])
    expect(store.removalOf(kind, 3)).toBe('done')
  })

  it.each(kinds)('%s: a save from an editor opened on the removed record that gives it another status makes it active again', async (kind, remove, update, removeCommand, updateCommand, removedStatus) => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    await store[remove](3, '重复')
    const opened = { openedStatus: removedStatus }
    // A save that fails leaves it removed.
    bridge.fail(updateCommand, 'Failed: busy')
    await expect(store[update]({ id: 3, status: 'in_progress' }, opened)).rejects.toBe('Failed: busy')
    expect(store.removalOf(kind, 3)).toBe('done')
    // One written, also when the reload after it fails, makes it active.
    bridge.set(updateCommand, null)
    bridge.fail(kind === 'event' ? 'get_events' : 'get_assets', 'locked')
    await store[update]({ id: 3, status: 'in_progress' }, opened)
    expect(store.removalOf(kind, 3)).toBe(null)
    // Its removal is sent again, and is sent once.
    const reply = deferred()
    bridge.set(removeCommand, () => reply.promise)
    const again = [store[remove](3, '又重复'), store[remove](3, '')]
    expect(store.removalOf(kind, 3)).toBe('pending')
    reply.resolve(null)
    await Promise.all(again)
    expect(bridge.calls.filter((c) => c.name === removeCommand).map((c) => c.args.reason)).toEqual(['重复', '又重复'])
    expect(store.removalOf(kind, 3)).toBe('done')
  })

  it.each(kinds)('%s: a removal that failed is forgotten and can be tried again', async (kind, remove, update, removeCommand) => {
    bridge.fail(removeCommand, 'Failed: busy')
    await expect(store[remove](3, '')).rejects.toBe('Failed: busy')
    expect(store.removalOf(kind, 3)).toBe(null)
    await store[update]({ id: 3, status: 'pending' })
    bridge.set(removeCommand, null)
    await store[remove](3, '')
    expect(sent(removeCommand)).toBe(2)
    expect(store.removalOf(kind, 3)).toBe('done')
  })

  it.each([
    ['event', 'revokeEvent', 'searchEvents', 'search_events', 'get_events', 'filteredEvents'],
    ['asset', 'archiveAsset', 'searchAssets', 'search_assets', 'get_assets', 'filteredAssets'],
  ])('%s: once done, it leaves the search hits, also when the reload after it fails', async (kind, remove, search, searchCommand, reload, hits) => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    bridge.set(searchCommand, [{ id: 3, title: 'a', name: 'a' }, { id: 4, title: 'ab', name: 'ab' }])
    await store[search]('a')
    bridge.fail(reload, 'locked')
    await store[remove](3, '')
    expect(store[hits].map((r) => r.id)).toEqual([4])
  })

  it('a restore forgets the removals of the old file, also one still on its way', async () => {
    const reply = deferred()
    bridge.set('revoke_event', ({ id }) => (id === 2 ? reply.promise : null))
    await store.revokeEvent(1, '')
    const pending = store.revokeEvent(2, '')
    await store.restoreDatabase('/b.db')
    expect([store.removalOf('event', 1), store.removalOf('event', 2)]).toEqual([null, null])
    reply.resolve(null)
    await pending
    expect(store.removalOf('event', 2)).toBe(null)
  })
})

describe('the load state of each list', () => {
  const flags = () => ({ ...store.loaded })
  const states = () => ({ ...store.listStatus })
  const startup = ['companies', 'persons', 'events', 'todayEvents', 'assets', 'attachments', 'relationships', 'customTypes', 'entityRelationships']
  const allIn = (state, except = {}) => ({
    ...Object.fromEntries(startup.map((name) => [name, state])),
    allHistory: 'loading',
    objectHistory: 'loading',
    ...except,
  })

  it('a list counts as loaded once its reply is in, not before', async () => {
    expect(Object.values(flags()).every((f) => f === false)).toBe(true)
    const assets = deferred()
    bridge.set('get_assets', () => assets.promise)
    const loading = store.loadStartupData()
    await vi.waitFor(() => expect(bridge.names()).toContain('get_assets'))
    expect(flags()).toMatchObject({ companies: true, persons: true, events: true, todayEvents: true, assets: false, relationships: false })
    assets.resolve([{ id: 1, name: 'Licence', valid_until: '2000-01-01' }])
    await loading
    expect(states()).toEqual(allIn('loaded'))
    await store.loadAllHistory()
    expect(store.loaded.allHistory).toBe(true)
  })

  // [failing command, the lists read before it, the lists it leaves failed]
  it.each([
    ['init_db', [], startup],
    ['get_companies', [], startup],
    ['get_persons', ['companies'], startup.slice(1)],
    ['get_events', ['companies', 'persons'], startup.slice(2)],
    ['get_today_events', ['companies', 'persons', 'events'], startup.slice(3)],
    ['get_assets', startup.slice(0, 4), startup.slice(4)],
    ['get_attachments', startup.slice(0, 5), startup.slice(5)],
    ['get_all_relationships', startup.slice(0, 6), startup.slice(6)],
  ])('a failing %s: the list it reads and those after it are failed, not loaded and empty', async (command, read, failed) => {
    bridge.fail(command, 'no such table')
    await expect(store.loadStartupData()).rejects.toBe('no such table')
    expect(states()).toEqual({
      ...Object.fromEntries(read.map((name) => [name, 'loaded'])),
      ...Object.fromEntries(failed.map((name) => [name, 'failed'])),
      allHistory: 'loading',
      objectHistory: 'loading',
    })
    for (const name of failed) {
      expect(store.loaded[name]).toBe(false)
      expect(store.loadFailed[name]).toBe(true)
    }
  })

  it.each([
    ['get_custom_types', 'loadCustomTypes', 'customTypes'],
    ['get_entity_relationships', 'loadEntityRelationships', 'entityRelationships'],
    ['get_all_history', 'loadAllHistory', 'allHistory'],
    ['get_object_history', 'loadObjectHistory', 'objectHistory'],
  ])('%s failing is absorbed, yet its list is failed until a load succeeds', async (command, member, list) => {
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    bridge.fail(command, 'locked')
    await store[member]()
    expect(store.listStatus[list]).toBe('failed')
    bridge.set(command, [])
    await store[member]()
    expect(store.listStatus[list]).toBe('loaded')
  })

  it('a later successful load makes a failed list loaded; a failed reload of a loaded one makes it failed', async () => {
    bridge.fail('get_events', 'locked')
    await expect(store.loadStartupData()).rejects.toBe('locked')
    bridge.set('get_events', [{ id: 1, title: 'x' }])
    await store.loadEvents()
    expect(store.listStatus.events).toBe('loaded')
    expect(store.listStatus.assets).toBe('failed')
    await store.loadAssets()
    expect(store.listStatus.assets).toBe('loaded')
    bridge.set('add_event', 2)
    bridge.fail('get_events', 'locked')
    vi.spyOn(console, 'error').mockImplementation(() => {})
    await expect(store.addEvent({ title: 'y' })).resolves.toBe(2)
    expect(store.listStatus.events).toBe('failed')
  })

  it("an editor's history is loading again for another record, and an older reply never lands", async () => {
    const first = deferred()
    bridge.set('get_object_history', (args) => (args.objectId === 1 ? first.promise : [{ id: 2, object_id: 2 }]))
    const older = store.loadObjectHistory('event', 1)
    expect(store.listStatus.objectHistory).toBe('loading')
    await store.loadObjectHistory('event', 2)
    expect(store.listStatus.objectHistory).toBe('loaded')
    first.resolve([{ id: 1, object_id: 1 }])
    await older
    expect(store.objectHistory).toEqual([{ id: 2, object_id: 2 }])
    // The same for a failure of the older call.
    const failing = deferred()
    bridge.set('get_object_history', (args) => (args.objectId === 1 ? failing.promise : [{ id: 3, object_id: 2 }]))
    const olderFailing = store.loadObjectHistory('event', 1)
    await store.loadObjectHistory('event', 2)
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    failing.reject('locked')
    await olderFailing
    expect(store.listStatus.objectHistory).toBe('loaded')
    expect(store.objectHistory).toEqual([{ id: 3, object_id: 2 }])
  })

  it('a restore waits for the lists of the restored file again', async () => {
    await store.loadStartupData()
    await store.loadAllHistory()
    const events = deferred()
    bridge.set('get_events', () => events.promise)
    const restoring = store.restoreDatabase('/b.db')
    await vi.waitFor(() => expect(bridge.names().filter((n) => n === 'get_events')).toHaveLength(2))
    expect(states()).toMatchObject({ events: 'loading', assets: 'loading', allHistory: 'loading' })
    events.resolve([])
    await restoring
    expect(states()).toEqual(allIn('loaded'))
  })
})

describe('the current operator', () => {
  const acme = { id: 1, name: 'Acme', owner_id: 10 }
  const beta = { id: 2, name: 'Beta', owner_id: 20 }
  const people = [
    { id: 10, name: 'Ann', company_id: 1 },
    { id: 20, name: 'Bob', company_id: 2 },
    { id: 30, name: 'Cy', company_id: 1 },
  ]

  it('starts as the stored text, or "System" when none or empty is stored', () => {
    expect(store.currentOperator).toBe('System')
    localStorage.setItem(OPERATOR_STORAGE_KEY, '')
    expect(freshStore().currentOperator).toBe('System')
    localStorage.setItem(OPERATOR_STORAGE_KEY, 'Zed(Owner)')
    expect(freshStore().currentOperator).toBe('Zed(Owner)')
  })

  it.each([
    ['the first organisation by list order', null, 'Ann(Owner)'],
    ['the current organisation', 2, 'Bob(Owner)'],
    ['the first organisation when the current one is unknown', 99, 'Ann(Owner)'],
  ])('names the owner of %s after the start-up load', async (_, companyId, expected) => {
    bridge.set('get_companies', [acme, beta])
    bridge.set('get_persons', people)
    store.currentCompanyId = companyId
    await store.loadStartupData()
    expect(store.currentOperator).toBe(expected)
    expect(localStorage.getItem(OPERATOR_STORAGE_KEY)).toBe(expected)
  })

  it.each([
    ['an organisation without owner', [{ id: 1, name: 'A', owner_id: null }], people],
    ['an owner missing from the people', [acme], [{ id: 30, name: 'Cy' }]],
    ['no organisation', [], people],
  ])('stays "System" with %s', async (_, companies, persons) => {
    bridge.set('get_companies', companies)
    bridge.set('get_persons', persons)
    await store.loadStartupData()
    expect(store.currentOperator).toBe('System')
    expect(localStorage.getItem(OPERATOR_STORAGE_KEY)).toBe(null)
  })

  it('keeps a stored operator across loads, even one naming nobody', async () => {
    localStorage.setItem(OPERATOR_STORAGE_KEY, 'Gone(Owner)')
    store = freshStore()
    bridge.set('get_companies', [acme])
    bridge.set('get_persons', people)
    await store.loadStartupData()
    expect(store.currentOperator).toBe('Gone(Owner)')
  })

  // The person at the keyboard stays the operator through a transfer and a
  // restore; only the set-up and the recovery of an organisation name a new
  // one. A default "System" is replaced by the owner pick of the reloads.
  // [member, parameters, operator before, operator after]
  it.each([
    ['transferOwnership', [1, 30], 'Ann(Owner)', 'Ann(Owner)'],
    ['restoreDatabase', ['/backups/events_backup.db'], 'Ann(Owner)', 'Ann(Owner)'],
    ['recoverOwnership', [1, 'KEY', 'Dee'], 'Ann(Owner)', 'Dee(Owner)'],
    ['initializeOrganization', ['Neu', 'enterprise', 'Eve'], 'Ann(Owner)', 'Eve(Owner)'],
    ['transferOwnership', [1, 30], 'System', 'Cy(Owner)'],
    ['restoreDatabase', ['/backups/events_backup.db'], 'System', 'Cy(Owner)'],
  ])('%s %j turns the operator %s into %s', async (member, params, before, after) => {
    localStorage.setItem(OPERATOR_STORAGE_KEY, before)
    store = freshStore()
    // Whatever the action, the organisation's owner is now Cy.
    bridge.set('get_companies', [{ ...acme, owner_id: 30 }])
    bridge.set('get_persons', people)
    await store[member](...params)
    expect(store.currentOperator).toBe(after)
    expect(localStorage.getItem(OPERATOR_STORAGE_KEY)).toBe(after)
    bridge.clear()
    await store.addEvent({ title: 'next' })
    expect(bridge.calls[0].args.operator).toBe(after)
  })

  it('a transfer sends the operator of the moment and keeps it', async () => {
    bridge.set('get_companies', [acme])
    bridge.set('get_persons', people)
    await store.loadStartupData()
    bridge.set('get_companies', [{ ...acme, owner_id: 30 }])
    await store.transferOwnership(1, 30)
    expect(bridge.calls.find((c) => c.name === 'transfer_ownership').args.operator).toBe('Ann(Owner)')
    expect(store.currentOperator).toBe('Ann(Owner)')
  })

  it('a failed transfer leaves the operator as it was', async () => {
    localStorage.setItem(OPERATOR_STORAGE_KEY, 'Ann(Owner)')
    store = freshStore()
    bridge.fail('transfer_ownership', 'Failed to fetch new owner: no rows')
    await expect(store.transferOwnership(1, 99)).rejects.toBe('Failed to fetch new owner: no rows')
    expect(store.currentOperator).toBe('Ann(Owner)')
  })

  it.each([
    ['initializeOrganization', ['Acme', 'enterprise', 'Ann'], 'initialize_organization', 'Ann(Owner)'],
    ['recoverOwnership', [1, 'KEY', 'Dee'], 'recover_ownership', 'Dee(Owner)'],
  ])('%s names the new owner before its reloads', async (member, params, command, expected) => {
    bridge.set(command, 5)
    bridge.fail('get_companies', 'reload failed')
    vi.spyOn(console, 'error').mockImplementation(() => {})
    await expect(store[member](...params)).resolves.toBe(5)
    expect(store.currentOperator).toBe(expected)
    expect(localStorage.getItem(OPERATOR_STORAGE_KEY)).toBe(expected)
  })

  it.each([
    ['initializeOrganization', ['Acme', 'enterprise', 'Ann'], 'initialize_organization'],
    ['recoverOwnership', [1, 'BAD', 'Dee'], 'recover_ownership'],
  ])('%s leaves the operator alone when its command fails', async (member, params, command) => {
    bridge.fail(command, '恢复码无效或组织不存在: no rows')
    await expect(store[member](...params)).rejects.toBe('恢复码无效或组织不存在: no rows')
    expect(store.currentOperator).toBe('System')
    expect(bridge.names()).toEqual([command])
  })
})

describe('restoring the database', () => {
  it('drops every list of the old file and runs the whole start-up load', async () => {
    store.reminders = [{ id: 1 }]
    store.allHistory = [{ id: 1 }]
    store.objectHistory = [{ id: 1 }]
    store.relationships = [{ id: 77 }]
    store.currentCompanyId = 5
    bridge.set('get_companies', [{ id: 1, name: 'Restored', owner_id: 10 }])
    bridge.set('get_persons', [{ id: 10, name: 'Old' }])
    await store.restoreDatabase('/backups/events_backup.db')
    expect(bridge.names()).toEqual(['restore_database', ...STARTUP_COMMANDS])
    expect(store.reminders).toEqual([])
    expect(store.allHistory).toEqual([])
    expect(store.objectHistory).toEqual([])
    expect(store.relationships).toEqual([])
    expect(store.currentCompanyId).toBe(null)
  })

  it('keeps the current organisation when the restored file holds it', async () => {
    store.currentCompanyId = 1
    bridge.set('get_companies', [{ id: 1, name: 'Same' }])
    await store.restoreDatabase('/b.db')
    expect(store.currentCompanyId).toBe(1)
  })

  it('a failed restore changes nothing', async () => {
    store.events = [{ id: 1 }]
    bridge.fail('restore_database', 'Failed to restore database: No such file')
    await expect(store.restoreDatabase('/missing.db')).rejects.toBe('Failed to restore database: No such file')
    expect(store.events).toEqual([{ id: 1 }])
    expect(bridge.names()).toEqual(['restore_database'])
  })

  it('a restore whose reload fails resolves, the reload failure only logged', async () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {})
    bridge.fail('get_events', 'pool timed out')
    await expect(store.restoreDatabase('/b.db')).resolves.toBeUndefined()
    expect(logged).toHaveBeenCalledWith('加载数据失败:', 'pool timed out')
  })
})

describe('expiry lists', () => {
  const asset = (id, valid_until) => ({ id, name: `a${id}`, valid_until })

  // Every list uses the local calendar day count of `valid_until`.
  it.each([
    ['Asia/Shanghai', '2025-06-10T07:30:00+08:00'],
    ['Asia/Shanghai', '2025-06-10T23:30:00+08:00'],
    ['America/New_York', '2025-06-10T00:10:00-04:00'],
    ['America/New_York', '2025-06-10T20:00:00-04:00'],
    ['UTC', '2025-06-10T12:00:00Z'],
  ])('in %s at %s', (zone, instant) => {
    inZone(zone, () => {
      vi.useFakeTimers({ toFake: ['Date'] })
      vi.setSystemTime(new Date(instant))
      const s = freshStore()
      s.assets = [
        asset(1, '2025-06-09'),
        asset(2, '2025-06-10'),
        asset(3, '2025-06-11'),
        asset(4, '2025-06-17'),
        asset(5, '2025-06-18'),
        asset(6, '2025-07-10'),
        asset(7, '2025-07-11'),
        asset(8, ''),
        asset(9, 'not a date'),
        asset(10, '2025-06-10T08:00'),
        { id: 11, name: 'no date' },
      ]
      const ids = (list) => list.map((a) => a.id)
      expect(ids(s.expiredAssets)).toEqual([1])
      expect(ids(s.todaysExpiringAssets)).toEqual([2, 10])
      expect(ids(s.expiringIn7Days)).toEqual([2, 3, 4, 10])
      expect(ids(s.expiringIn30Days)).toEqual([2, 3, 4, 5, 6, 10])
    })
  })

  it('is worked out again when the asset list is replaced or the local date changes', () => {
    vi.useFakeTimers({ toFake: ['Date'] })
    vi.setSystemTime(new Date(2025, 5, 10, 23, 0))
    store.refreshToday()
    store.assets = [asset(1, '2025-06-10')]
    expect(store.todaysExpiringAssets.length).toBe(1)
    vi.setSystemTime(new Date(2025, 5, 11, 1, 0))
    expect(store.expiredAssets.length).toBe(0)
    store.refreshToday()
    expect(store.expiredAssets.length).toBe(1)
    store.assets = [...store.assets, asset(2, '2025-06-11')]
    expect(store.todaysExpiringAssets.map((a) => a.id)).toEqual([2])
  })
})
