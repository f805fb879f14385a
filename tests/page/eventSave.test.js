import { describe, expect, it } from 'vitest'
import { createEvent, newCreation, saveExistingEvent } from '../../frontend/src/lib/eventSave.js'

// A stand-in store that records the calls and fails those named in `failing`
// (a set of "member:argument" keys, each failing once).
function standInStore({ currentCompanyId = null, relationships = [], failing = [] } = {}) {
  const calls = []
  const failOnce = new Set(failing)
  let nextId = 50
  const maybeFail = (key) => {
    if (failOnce.has(key)) {
      failOnce.delete(key)
      return Promise.reject(`Failed: ${key}`)
    }
    return null
  }
  return {
    calls,
    currentCompanyId,
    relationships,
    async addEvent(record) {
      calls.push(['addEvent', record])
      const refused = maybeFail('addEvent')
      if (refused) return refused
      return ++nextId
    },
    async updateEvent(record) {
      calls.push(['updateEvent', record])
      await maybeFail(`updateEvent:${record.id}`)
    },
    async deleteRelationship(id) {
      calls.push(['deleteRelationship', id])
      await maybeFail(`deleteRelationship:${id}`)
    },
    async addRelationshipsInOrder(records, onAdded) {
      calls.push(['addRelationshipsInOrder', records.map((r) => r.asset_id)])
      for (const record of records) {
        await maybeFail(`link:${record.asset_id}`)
        onAdded?.(record, ++nextId)
      }
    },
  }
}

const form = { title: '签约', event_type: '合同', description: '', status: 'pending', event_time: '2024-05-01T09:00' }

describe('createEvent', () => {
  it('creates once, as the form holds it (no organisation, also while one is current), and links in the plan order', async () => {
    const store = standInStore({ currentCompanyId: 3 })
    const creation = newCreation()
    expect(await createEvent(store, { form, plan: [9, 2, 5], creation })).toBe(51)
    expect(store.calls).toEqual([
      ['addEvent', form],
      ['addRelationshipsInOrder', [9, 2, 5]],
    ])
  })

  it('on a retry after a failed link adds only the missing links, updating the event only when the form changed', async () => {
    const cases = [
      // [form of the retry, calls of the retry]
      [form, [['addRelationshipsInOrder', [2, 5]]]],
      [
        { ...form, title: '签约（补）' },
        [['updateEvent', { ...form, title: '签约（补）', id: 51 }], ['addRelationshipsInOrder', [2, 5]]],
      ],
    ]
    for (const [retryForm, retryCalls] of cases) {
      const store = standInStore({ failing: ['link:2'] })
      const creation = newCreation()
      await expect(createEvent(store, { form, plan: [9, 2, 5], creation })).rejects.toBe('Failed: link:2')
      expect(creation.eventId).toBe(51)
      expect([...creation.linkedAssetIds]).toEqual([9])
      store.calls.length = 0
      expect(await createEvent(store, { form: retryForm, plan: [9, 2, 5], creation })).toBe(51)
      expect(store.calls).toEqual(retryCalls)
    }
  })

  it('retries the whole creation when addEvent itself failed', async () => {
    const store = standInStore({ failing: ['addEvent'] })
    const creation = newCreation()
    await expect(createEvent(store, { form, plan: [], creation })).rejects.toBe('Failed: addEvent')
    expect(creation.eventId).toBeNull()
    await createEvent(store, { form, plan: [], creation })
    expect(store.calls.map(([name]) => name)).toEqual(['addEvent', 'addEvent'])
  })
})

describe('saveExistingEvent', () => {
  const relationships = [
    { id: 1, event_id: 7, asset_id: 10 },
    { id: 2, event_id: 7, asset_id: 11 },
    { id: 3, event_id: 7, asset_id: 12 },
  ]

  it('updates, deletes the dropped links, then adds the new ones in the chosen order', async () => {
    const store = standInStore({ relationships })
    await saveExistingEvent(store, { id: 7, form, chosen: [14, 11, 13] })
    expect(store.calls).toEqual([
      ['updateEvent', { ...form, id: 7 }],
      ['deleteRelationship', 1],
      ['deleteRelationship', 3],
      ['addRelationshipsInOrder', [14, 13]],
    ])
  })

  it('tries every link change after a failed one and rejects with the first failure', async () => {
    const store = standInStore({ relationships, failing: ['deleteRelationship:1', 'link:14'] })
    await expect(saveExistingEvent(store, { id: 7, form, chosen: [14, 11] })).rejects.toBe('Failed: deleteRelationship:1')
    expect(store.calls.map(([name, arg]) => [name, arg])).toEqual([
      ['updateEvent', { ...form, id: 7 }],
      ['deleteRelationship', 1],
      ['deleteRelationship', 3],
      ['addRelationshipsInOrder', [14]],
    ])
  })

  it('changes no link when the event update fails', async () => {
    const store = standInStore({ relationships, failing: ['updateEvent:7'] })
    await expect(saveExistingEvent(store, { id: 7, form, chosen: [] })).rejects.toBe('Failed: updateEvent:7')
    expect(store.calls).toHaveLength(1)
  })
})

