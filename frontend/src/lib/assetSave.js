// One save of the asset editor, written against the store's members so that it
// can be exercised with a stand-in store.
import { assetLinkRecord, assetRecordToSend, planLinkChanges, sameRecord } from './assetForm.js'

// What one opening of the editor remembers between its save attempts: the id
// of the asset a failed save already created (so that a retry never creates a
// second one), the record that was last written for it, and the events linked
// to the asset by this opening.
export function newSaveSession() {
  return { createdAssetId: null, writtenRecord: null, linkedEventIds: new Set() }
}

// Saves the form and brings the asset's event links in line with `selection`.
//
// Editing (`editing`, the record the editor was opened on, with an id):
// `updateAsset` with the status `editing` has (which tells the store whether
// the editor was opened before an archive), then the links. New: `addAsset`
// with the form as it is (no organisation), then the links; after `addAsset`
// has succeeded once in this session, a retry updates that asset instead (only
// when the form changed) and adds only the links still missing.
//
// Links: the removals one after another, each tried even when another failed;
// then the additions in selection order through `addRelationshipsInOrder`,
// which stops at its first failure. Rejects with the first failure once every
// started write has ended; whatever was written stays written and is noted in
// `session`. Resolves with the asset's id.
export async function saveAsset(store, { editing, form, selection, session }) {
  let assetId
  if (editing && editing.id !== null && editing.id !== undefined) {
    assetId = editing.id
    await store.updateAsset(assetRecordToSend(form, { id: assetId }), { openedStatus: editing.status })
  } else if (session.createdAssetId === null) {
    const record = assetRecordToSend(form)
    assetId = await store.addAsset(record)
    session.createdAssetId = assetId
    session.writtenRecord = record
  } else {
    assetId = session.createdAssetId
    const record = assetRecordToSend(form)
    if (!sameRecord(record, session.writtenRecord)) {
      await store.updateAsset({ ...record, id: assetId })
      session.writtenRecord = record
    }
  }

  const plan = planLinkChanges(store.relationships, assetId, selection, session.linkedEventIds)
  let failure = null
  let failed = false
  const remember = (err) => {
    if (!failed) {
      failed = true
      failure = err
    }
  }
  for (const link of plan.remove) {
    try {
      await store.deleteRelationship(link.id)
      session.linkedEventIds.delete(link.event_id)
    } catch (err) {
      remember(err)
    }
  }
  if (plan.add.length > 0) {
    try {
      await store.addRelationshipsInOrder(
        plan.add.map((eventId) => assetLinkRecord(eventId, assetId)),
        (record) => session.linkedEventIds.add(record.event_id)
      )
    } catch (err) {
      remember(err)
    }
  }
  if (failed) throw failure
  return assetId
}
