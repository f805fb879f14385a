import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { createFakeBridge } from './support/fakeBridge.js'

vi.mock('../../frontend/src/bridge.js', () => ({
  invoke: vi.fn(),
  showAlert: vi.fn(),
  askConfirm: vi.fn(),
  inDoor: () => false,
  windowLabel: 'main',
}))

import { invoke } from '../../frontend/src/bridge.js'
import { useEventsStore } from '../../frontend/src/stores/events.js'

let bridge
let store

beforeEach(() => {
  bridge = createFakeBridge({ add_relationship: ({ relationship }) => relationship.asset_id * 10 })
  invoke.mockImplementation(bridge.invoke)
  setActivePinia(createPinia())
  store = useEventsStore()
})

const link = (assetId) => ({ event_id: 1, asset_id: assetId, relation_type: '关联资产' })

describe('changeRelationships', () => {
  it('adds in the order given, then deletes, and reloads once', async () => {
    const heard = []
    bridge.set('get_all_relationships', [{ id: 30, event_id: 1, asset_id: 3, relation_type: '关联资产' }])
    await store.changeRelationships({ add: [link(3), link(1), link(2)], remove: [7, 8] }, (r, id) => heard.push([r.asset_id, id]))
    expect(bridge.calls.map((c) => [c.name, c.args])).toEqual([
      ['add_relationship', { relationship: link(3) }],
      ['add_relationship', { relationship: link(1) }],
      ['add_relationship', { relationship: link(2) }],
      ['delete_relationship', { id: 7 }],
      ['delete_relationship', { id: 8 }],
      ['get_all_relationships', {}],
    ])
    expect(heard).toEqual([[3, 30], [1, 10], [2, 20]])
    expect(store.relationships).toHaveLength(1)
  })

  it('stops at the first failure, still reloads, and rejects with that failure', async () => {
    const cases = [
      // [failing command, commands sent, links heard]
      ['add_relationship', ['add_relationship', 'get_all_relationships'], []],
      ['delete_relationship', ['add_relationship', 'add_relationship', 'delete_relationship', 'get_all_relationships'], [3, 1]],
    ]
    for (const [failing, sent, heard] of cases) {
      bridge = createFakeBridge({ add_relationship: ({ relationship }) => relationship.asset_id * 10 })
      bridge.fail(failing, 'Failed: locked')
      invoke.mockImplementation(bridge.invoke)
      const got = []
      await expect(
        store.changeRelationships({ add: [link(3), link(1)], remove: [7, 8] }, (r) => got.push(r.asset_id))
      ).rejects.toBe('Failed: locked')
      expect(bridge.names()).toEqual(sent)
      expect(got).toEqual(heard)
    }
  })

  it('rejects with the write failure even when the reload fails too', async () => {
    bridge.fail('add_relationship', 'Failed: add')
    bridge.fail('get_all_relationships', 'Failed: reload')
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    await expect(store.changeRelationships({ add: [link(1)] })).rejects.toBe('Failed: add')
  })
})
