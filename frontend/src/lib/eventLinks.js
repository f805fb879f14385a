// The links an event editor writes: the ticks of the confirmation step, the
// ordered list of assets a new event is linked to, and the changes that bring
// an existing event's links in line with the chosen assets.
//
// Ticks are an array of { asset_id, ticked } entries in the order they were
// made. The order is kept explicitly: an object keyed by numeric ids would
// list its keys in ascending numeric order, not in the order of the clicks.

export const EVENT_ASSET_RELATION = '关联资产'

export function linkRecord(eventId, assetId) {
  return { event_id: eventId, asset_id: assetId, relation_type: EVENT_ASSET_RELATION }
}

// One entry per suggestion, in the order returned, ticked when pre-selected.
export function ticksFromSuggestions(suggestions) {
  return suggestions.map((s) => ({ asset_id: s.asset_id, ticked: Boolean(s.auto_selected) }))
}

// Sets one asset's tick; an existing entry keeps its place, a new one goes last.
export function setTick(ticks, assetId, ticked) {
  const at = ticks.findIndex((entry) => entry.asset_id === assetId)
  if (at === -1) return [...ticks, { asset_id: assetId, ticked }]
  const next = ticks.slice()
  next[at] = { asset_id: assetId, ticked }
  return next
}

// Ticks every suggestion: entries keep their places, missing ones follow in
// the suggestions' order.
export function tickAll(ticks, suggestions) {
  const next = ticks.map((entry) => ({ asset_id: entry.asset_id, ticked: true }))
  const present = new Set(next.map((entry) => entry.asset_id))
  for (const s of suggestions) {
    if (!present.has(s.asset_id)) {
      present.add(s.asset_id)
      next.push({ asset_id: s.asset_id, ticked: true })
    }
  }
  return next
}

export function tickedIds(ticks) {
  return new Set(ticks.filter((entry) => entry.ticked).map((entry) => entry.asset_id))
}

// The assets a new event is linked to, in order: the hand-picked ones in the
// order they were picked, then the ticked suggestions in the order of their
// tick entries; each asset once.
export function linkPlan(manualSelection, ticks) {
  const seen = new Set()
  const plan = []
  const take = (id) => {
    if (seen.has(id)) return
    seen.add(id)
    plan.push(id)
  }
  manualSelection.forEach(take)
  for (const entry of ticks) if (entry.ticked) take(entry.asset_id)
  return plan
}

// Clicking an asset in the picker: removes it when chosen, else appends it.
export function toggleSelection(selection, assetId) {
  return selection.includes(assetId) ? selection.filter((id) => id !== assetId) : [...selection, assetId]
}

// The asset ids an event is linked to, in the order of the relationship list,
// each once.
export function linkedAssetIds(relationships, eventId) {
  const seen = new Set()
  const ids = []
  for (const r of relationships) {
    if (r.event_id === eventId && r.asset_id != null && !seen.has(r.asset_id)) {
      seen.add(r.asset_id)
      ids.push(r.asset_id)
    }
  }
  return ids
}

// What saving an existing event does to its links: a link record for every
// chosen asset the event has no relationship with yet (in the chosen order),
// and the id of every relationship of the event with an asset no longer
// chosen, whatever its relation type. Links to chosen assets are left alone.
export function linkChanges(eventId, chosen, relationships) {
  const chosenSet = new Set(chosen)
  const linked = new Set()
  const remove = []
  for (const r of relationships) {
    if (r.event_id !== eventId || r.asset_id == null) continue
    linked.add(r.asset_id)
    if (r.id != null && !chosenSet.has(r.asset_id)) remove.push(r.id)
  }
  const add = linkPlan(chosen, []).filter((id) => !linked.has(id)).map((id) => linkRecord(eventId, id))
  return { add, remove }
}
