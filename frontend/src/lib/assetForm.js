// The asset editor's working data: the form (the record that is sent), the
// chosen events (ids in the order they were chosen) and the links that a save
// must add or remove to match that choice.
import { failureText } from './failureText.js'

export const ASSET_LINK_TYPE = '关联资产'
export const SAVE_FAILED_TEXT = '保存失败'

// The form of a new asset. It has no id and no company_id, and none is added
// when it is sent.
export function newAssetForm() {
  return {
    name: '',
    asset_type: '营业执照',
    responsible_person_id: undefined,
    valid_until: '',
    event_time: '',
    notes: '',
    status: 'active',
  }
}

// The form of an existing asset: a shallow copy of every field, so id, status,
// company_id and the time stamps travel back unchanged.
export function formFromAsset(asset) {
  return { ...asset }
}

// A name of white space alone counts as no name. The name is otherwise sent as
// typed.
export function isBlankName(name) {
  return typeof name !== 'string' || name.trim() === ''
}

// The record sent as `asset`: a copy of the form (an existing asset's
// company_id travels back as it is) with `id` when given. "No responsible
// person" leaves the key out, so the stored value becomes NULL.
export function assetRecordToSend(form, { id = null } = {}) {
  const record = { ...form }
  if (id !== null && id !== undefined) record.id = id
  const person = record.responsible_person_id
  if (person === null || person === undefined || person === '') delete record.responsible_person_id
  return record
}

// Whether two sent records carry the same values (the same keys, each equal).
export function sameRecord(a, b) {
  const keys = Object.keys(a)
  if (keys.length !== Object.keys(b).length) return false
  return keys.every((key) => Object.prototype.hasOwnProperty.call(b, key) && Object.is(a[key], b[key]))
}

// The ids of the events linked to the asset, in the order of `relationships`,
// each once. One pass over the list.
export function linkedEventIds(relationships, assetId) {
  const ids = []
  const seen = new Set()
  for (const link of relationships) {
    if (link.asset_id !== assetId || link.event_id === null || link.event_id === undefined) continue
    if (seen.has(link.event_id)) continue
    seen.add(link.event_id)
    ids.push(link.event_id)
  }
  return ids
}

// Adds the event at the end of the selection, or takes it out when present.
// Gives a new array.
export function toggleEvent(selection, eventId) {
  return selection.includes(eventId) ? selection.filter((id) => id !== eventId) : [...selection, eventId]
}

// The link record that ties one event to the asset.
export function assetLinkRecord(eventId, assetId) {
  return { event_id: eventId, asset_id: assetId, relation_type: ASSET_LINK_TYPE }
}

// What it takes to make the asset's links match the selection:
// `add` the chosen events that have no link with the asset yet, in selection
// order; `remove` the asset's links (records with an id and an event) whose
// event is no longer chosen, in list order. `knownLinked` names events already
// linked to the asset in this session, which a list that could not be
// reloaded may still lack.
export function planLinkChanges(relationships, assetId, selection, knownLinked = new Set()) {
  const chosen = new Set(selection)
  const linked = new Set(knownLinked)
  const remove = []
  for (const link of relationships) {
    if (link.asset_id !== assetId || link.event_id === null || link.event_id === undefined) continue
    linked.add(link.event_id)
    if (link.id !== null && link.id !== undefined && !chosen.has(link.event_id)) remove.push(link)
  }
  const add = []
  for (const eventId of selection) {
    if (!linked.has(eventId)) {
      linked.add(eventId)
      add.push(eventId)
    }
  }
  return { add, remove }
}

// The text of the alert after a failed save: the failure's own message when it
// carries one, else "保存失败" (a failed command carries only its plain text).
export function saveFailureText(err) {
  return failureText(err, SAVE_FAILED_TEXT)
}
