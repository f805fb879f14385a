// Lookups shared by the relation functions, built once per call from the
// store's lists. A list search finds the first record of an id, so each map
// keeps the first record of each id; records without an id (absent or 0) are
// left out, as they are never candidates.

export function firstById(records) {
  const map = new Map()
  for (const record of records ?? []) {
    if (record && record.id && !map.has(record.id)) map.set(record.id, record)
  }
  return map
}

// Map from a key to the list of values, in the order given.
export function groupInto(map, key, value) {
  let list = map.get(key)
  if (!list) {
    list = []
    map.set(key, list)
  }
  list.push(value)
}

// The event ids linked to each asset and the asset ids linked to each event
// by event-asset relationships, in relationship order (a doubled link twice).
export function eventAssetLinks(relationships) {
  const eventsOfAsset = new Map()
  const assetsOfEvent = new Map()
  for (const rel of relationships ?? []) {
    if (!rel || !rel.event_id || !rel.asset_id) continue
    groupInto(eventsOfAsset, rel.asset_id, rel.event_id)
    groupInto(assetsOfEvent, rel.event_id, rel.asset_id)
  }
  return { eventsOfAsset, assetsOfEvent }
}

// Sorts scored candidates by score, highest first; equal scores keep their order.
export function byScore(list) {
  return list.sort((a, b) => b.score - a.score)
}

export const NO_TYPE = '其他'

export const DAY_MS = 86_400_000

// Whether an id argument is given (present and not 0).
export function given(id) {
  return id !== undefined && id !== null && id !== 0 && id !== ''
}
