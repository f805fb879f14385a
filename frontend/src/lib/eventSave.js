// One save of the event editor, written against the store's members so that
// it can be exercised with a stand-in store.
import { linkChanges, linkRecord } from './eventLinks.js'

// What one new-event draft remembers between its save attempts: the id of the
// event a failed save already created (so that a retry never creates a second
// one), the record last written for it, and the assets linked to it so far.
export function newCreation() {
  return { eventId: null, writtenRecord: null, linkedAssetIds: new Set() }
}

function sameRecord(a, b) {
  const keys = new Set([...Object.keys(a), ...Object.keys(b)])
  for (const key of keys) if ((a[key] ?? null) !== (b[key] ?? null)) return false
  return true
}

// Creates the event of `form` as the form holds it (a new event names no
// organisation) and links it to the assets of `plan`, in that order, with one
// reload of the relationships. After `addEvent` has succeeded once for
// `creation`, a retry updates that event instead (only when the form changed)
// and adds only the links still missing. Rejects with the first failure;
// whatever was written stays written and is noted in `creation`. Resolves with
// the event's id.
export async function createEvent(store, { form, plan, creation }) {
  const record = { ...form }
  if (creation.eventId === null) {
    creation.eventId = await store.addEvent(record)
    creation.writtenRecord = record
  } else if (!sameRecord(record, creation.writtenRecord)) {
    await store.updateEvent({ ...record, id: creation.eventId })
    creation.writtenRecord = record
  }
  const eventId = creation.eventId
  const add = plan.filter((assetId) => !creation.linkedAssetIds.has(assetId)).map((assetId) => linkRecord(eventId, assetId))
  if (add.length > 0) {
    await store.addRelationshipsInOrder(add, (link) => creation.linkedAssetIds.add(link.asset_id))
  }
  return eventId
}

// Writes the changed event `id` and brings its asset links in line with
// `chosen`: the links to assets no longer chosen are deleted one after
// another, each tried even when another failed; then the new links are added
// in the chosen order with one reload. Links to assets still chosen are left
// as they are. `openedStatus` is the event's status as the editor was opened
// on it, which tells the store whether the editor was opened before a revoke.
// Rejects with the first failure once every started write has ended.
export async function saveExistingEvent(store, { id, form, chosen, openedStatus }) {
  await store.updateEvent({ ...form, id }, { openedStatus })
  const { add, remove } = linkChanges(id, chosen, store.relationships)
  let failed = false
  let failure = null
  const remember = (err) => {
    if (!failed) {
      failed = true
      failure = err
    }
  }
  for (const relationshipId of remove) {
    try {
      await store.deleteRelationship(relationshipId)
    } catch (err) {
      remember(err)
    }
  }
  if (add.length > 0) {
    try {
      await store.addRelationshipsInOrder(add)
    } catch (err) {
      remember(err)
    }
  }
  if (failed) throw failure
}
