// Saving from the asset editor, through the real store over a stand-in native
// side that keeps the assets and links it is sent.
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { createFakeBridge } from './support/fakeBridge.js'

vi.mock('../../frontend/src/bridge.js', () => import('./support/bridgeMock.js'))

import { invoke } from '../../frontend/src/bridge.js'
import { useEventsStore } from '../../frontend/src/stores/events.js'
import { newAssetForm } from '../../frontend/src/lib/assetForm.js'
import { newSaveSession, saveAsset } from '../../frontend/src/lib/assetSave.js'

let bridge
let store
let db

// A native side with two tables. `failOn(name, ...n)` makes the n-th next
// calls of a command fail (counting from 1; the next one when none is given); a failing reload fails after the
// writes before it were stored.
function nativeSide() {
  const state = { assets: [], links: [], nextAsset: 100, nextLink: 500, failures: {} }
  const failing = (name) => {
    const plan = state.failures[name]
    if (!plan) return false
    plan.count += 1
    return plan.calls.includes(plan.count)
  }
  bridge.set('add_asset', ({ asset }) => {
    if (failing('add_asset')) return Promise.reject('Failed to add asset: disk I/O error')
    state.nextAsset += 1
    state.assets.push({ ...asset, id: state.nextAsset })
    return state.nextAsset
  })
  bridge.set('update_asset', ({ asset }) => {
    if (failing('update_asset')) return Promise.reject('Failed to update asset: busy')
    state.assets = state.assets.map((a) => (a.id === asset.id ? { ...asset } : a))
    return null
  })
  bridge.set('get_assets', () => {
    if (failing('get_assets')) return Promise.reject('Failed to fetch assets: busy')
    return state.assets.map((a) => ({ ...a }))
  })
  bridge.set('add_relationship', ({ relationship }) => {
    if (failing('add_relationship')) return Promise.reject('Failed to add relationship: busy')
    state.nextLink += 1
    state.links.push({ ...relationship, id: state.nextLink })
    return state.nextLink
  })
  bridge.set('delete_relationship', ({ id }) => {
    if (failing('delete_relationship')) return Promise.reject('Failed to delete relationship: busy')
    state.links = state.links.filter((l) => l.id !== id)
    return null
  })
  bridge.set('get_all_relationships', () => {
    if (failing('get_all_relationships')) return Promise.reject('Failed to fetch relationships: busy')
    return state.links.map((l) => ({ ...l }))
  })
  return {
    state,
    failOn(name, ...calls) {
      state.failures[name] = { count: 0, calls: calls.length > 0 ? calls : [1] }
    },
  }
}

const form = (fields = {}) => ({ ...newAssetForm(), name: '采购合同', asset_type: '合同', ...fields })
const linkedEvents = (assetId) => db.state.links.filter((l) => l.asset_id === assetId).map((l) => l.event_id)

beforeEach(() => {
  bridge = createFakeBridge()
  invoke.mockImplementation(bridge.invoke)
  setActivePinia(createPinia())
  store = useEventsStore()
  db = nativeSide()
})

describe('a new asset', () => {
  it('is added with its links in the order chosen, and the links reloaded once', async () => {
    const id = await saveAsset(store, { editing: null, form: form(), selection: [30, 10, 20], session: newSaveSession() })
    expect(id).toBe(101)
    expect(bridge.names()).toEqual([
      'add_asset', 'get_assets', 'add_relationship', 'add_relationship', 'add_relationship', 'get_all_relationships',
    ])
    expect(db.state.links.map((l) => [l.event_id, l.asset_id, l.relation_type])).toEqual([
      [30, 101, '关联资产'], [10, 101, '关联资产'], [20, 101, '关联资产'],
    ])
    expect(store.relationships.map((l) => l.event_id)).toEqual([30, 10, 20])
  })

  it('is saved with its links when the reload of the assets fails, and that list is not loaded', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    db.failOn('get_assets')
    const session = newSaveSession()
    await expect(saveAsset(store, { editing: null, form: form(), selection: [10], session })).resolves.toBe(101)
    expect(db.state.assets).toHaveLength(1)
    expect(linkedEvents(101)).toEqual([10])
    expect(store.listStatus.assets).toBe('failed')
  })

  it('without links sends nothing after the asset', async () => {
    await saveAsset(store, { editing: null, form: form(), selection: [], session: newSaveSession() })
    expect(bridge.names()).toEqual(['add_asset', 'get_assets'])
  })

  it('is sent without an organisation, also while one is current', async () => {
    store.currentCompanyId = 4
    await saveAsset(store, { editing: null, form: form(), selection: [], session: newSaveSession() })
    expect('company_id' in bridge.calls[0].args.asset).toBe(false)
  })

  it('sends the name untrimmed and leaves out a missing responsible person', async () => {
    await saveAsset(store, { editing: null, form: form({ name: ' 合同 ' }), selection: [], session: newSaveSession() })
    const sent = bridge.calls[0].args.asset
    expect(sent.name).toBe(' 合同 ')
    expect('responsible_person_id' in sent).toBe(false)
    expect(sent).toMatchObject({ valid_until: '', event_time: '', notes: '', status: 'active' })
  })

  it('after a failed link, a retry adds only the missing links to the same asset', async () => {
    const session = newSaveSession()
        // the second link fails: the first stays, the third is never sent
    db.failOn('add_relationship', 2)
    await expect(
      saveAsset(store, { editing: null, form: form(), selection: [3, 1, 2], session })
    ).rejects.toBe('Failed to add relationship: busy')
    expect(db.state.assets).toHaveLength(1)
    expect(linkedEvents(101)).toEqual([3])
    expect(store.relationships.map((l) => l.event_id)).toEqual([3])

    bridge.clear()
    await saveAsset(store, { editing: null, form: form(), selection: [3, 1, 2], session })
    expect(bridge.names()).toEqual(['add_relationship', 'add_relationship', 'get_all_relationships'])
    expect(db.state.assets).toHaveLength(1)
    expect(linkedEvents(101)).toEqual([3, 1, 2])
  })

  it('links whose reload failed are saved all the same, and the links read as not loaded', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const session = newSaveSession()
    db.failOn('get_all_relationships')
    await expect(saveAsset(store, { editing: null, form: form(), selection: [3, 1], session })).resolves.toBe(101)
    expect(store.relationships).toEqual([])
    expect(store.listStatus.relationships).toBe('failed')
    expect(linkedEvents(101)).toEqual([3, 1])
  })

  it('a retry with changed values updates the asset already created', async () => {
    const session = newSaveSession()
    db.failOn('add_relationship')
    await expect(saveAsset(store, { editing: null, form: form(), selection: [3], session })).rejects.toBeTruthy()
    bridge.clear()
    await saveAsset(store, { editing: null, form: form({ notes: '补充' }), selection: [3], session })
    expect(bridge.names()).toEqual(['update_asset', 'get_assets', 'add_relationship', 'get_all_relationships'])
    expect(bridge.calls[0].args.asset).toMatchObject({ id: 101, notes: '补充' })
    expect(db.state.assets).toHaveLength(1)
  })

  it('after a failed add, nothing was written and a retry creates it', async () => {
    const session = newSaveSession()
    db.failOn('add_asset')
    await expect(saveAsset(store, { editing: null, form: form(), selection: [3], session })).rejects.toBe(
      'Failed to add asset: disk I/O error'
    )
    expect(bridge.names()).toEqual(['add_asset'])
    await saveAsset(store, { editing: null, form: form(), selection: [3], session })
    expect(db.state.assets).toHaveLength(1)
    expect(linkedEvents(101)).toEqual([3])
  })
})

describe('an existing asset', () => {
  const asset = { id: 8, name: '采购合同', asset_type: '合同', status: 'active', company_id: 2, created_at: 'x' }

  beforeEach(async () => {
    db.state.assets.push({ ...asset })
    db.state.links.push(
      { id: 11, event_id: 1, asset_id: 8, relation_type: '关联资产' },
      { id: 12, event_id: 2, asset_id: 8, relation_type: '关联资产' },
      { id: 13, event_id: 1, asset_id: 9, relation_type: '关联资产' }
    )
    await store.loadAllRelationships()
    bridge.clear()
  })

  it('keeping B, dropping A and choosing C removes A, adds C and leaves B untouched', async () => {
    await saveAsset(store, { editing: asset, form: { ...asset }, selection: [2, 3], session: newSaveSession() })
    expect(bridge.calls[0]).toEqual({ name: 'update_asset', args: { asset, operator: 'System' } })
    expect(bridge.names()).toEqual([
      'update_asset', 'get_assets', 'delete_relationship', 'get_all_relationships', 'add_relationship', 'get_all_relationships',
    ])
    expect(db.state.links.map((l) => [l.id, l.event_id, l.asset_id])).toEqual([
      [12, 2, 8], [13, 1, 9], [501, 3, 8],
    ])
  })

  it('a failed removal still lets the additions run, and rejects once', async () => {
    db.failOn('delete_relationship')
    await expect(
      saveAsset(store, { editing: asset, form: { ...asset }, selection: [3, 4], session: newSaveSession() })
    ).rejects.toBe('Failed to delete relationship: busy')
    expect(linkedEvents(8)).toEqual([1, 3, 4])
  })

  it('a failed update writes no link', async () => {
    db.failOn('update_asset')
    await expect(
      saveAsset(store, { editing: asset, form: { ...asset }, selection: [3], session: newSaveSession() })
    ).rejects.toBe('Failed to update asset: busy')
    expect(bridge.names()).toEqual(['update_asset'])
  })

  it('a retry after a failed addition sends only what is still missing', async () => {
    const session = newSaveSession()
    db.failOn('add_relationship')
    await expect(saveAsset(store, { editing: asset, form: { ...asset }, selection: [5, 6], session })).rejects.toBeTruthy()
    bridge.clear()
    await saveAsset(store, { editing: asset, form: { ...asset }, selection: [5, 6], session })
    expect(bridge.names()).toEqual([
      'update_asset', 'get_assets', 'add_relationship', 'add_relationship', 'get_all_relationships',
    ])
    expect(linkedEvents(8)).toEqual([5, 6])
  })
})

describe('the store adds links in order with one reload', () => {
  const records = [
    { event_id: 3, asset_id: 8, relation_type: '关联资产' },
    { event_id: 1, asset_id: 8, relation_type: '关联资产' },
  ]

  it('sends each link in turn, reports each, reloads once and resolves with the ids', async () => {
    const seen = []
    const ids = await store.addRelationshipsInOrder(records, (record, id) => seen.push([record.event_id, id]))
    expect(ids).toEqual([501, 502])
    expect(seen).toEqual([[3, 501], [1, 502]])
    expect(bridge.calls).toEqual([
      { name: 'add_relationship', args: { relationship: records[0] } },
      { name: 'add_relationship', args: { relationship: records[1] } },
      { name: 'get_all_relationships', args: {} },
    ])
  })

  it('stops at the first failure, still reloads, and rejects with that failure', async () => {
    db.failOn('add_relationship')
    await expect(store.addRelationshipsInOrder(records)).rejects.toBe('Failed to add relationship: busy')
    expect(bridge.names()).toEqual(['add_relationship', 'get_all_relationships'])
  })

  it('resolves with the ids when every link was written and only the reload failed', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    db.failOn('get_all_relationships')
    await expect(store.addRelationshipsInOrder(records)).resolves.toEqual([501, 502])
    expect(db.state.links).toHaveLength(2)
    expect(store.listStatus.relationships).toBe('failed')
  })

  it('sends nothing for no links', async () => {
    expect(await store.addRelationshipsInOrder([])).toEqual([])
    expect(bridge.calls).toEqual([])
  })
})
