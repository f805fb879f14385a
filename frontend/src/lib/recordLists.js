import { firstUnloaded, unloadedText } from './listStatus.js'
import { SEARCH_FAILED_COUNT } from './searchDisplay.js'

// The lists the event and asset views draw, and the link indexes their cards
// read. Indexes are built once per replacement of the store's lists (which are
// replaced whole, never edited), so a card looks up its links in constant time.

// The records a list view shows:
//  - a search text (not blank once trimmed) still running: `filtered` as it stands, no type filter;
//  - a search text whose search ended: `filtered`, then the type filter;
//  - no search text: `all`, then the type filter.
// `typeFilter` '全部' keeps every record; otherwise only records whose `typeKey` equals it.
export function displayedRecords({ query, loading, filtered, all, typeFilter, typeKey }) {
  const searching = typeof query === 'string' && query.trim() !== ''
  if (searching && loading) return filtered
  const base = searching ? filtered : all
  if (typeFilter === '全部' || base.length === 0) return base
  return base.filter((record) => record[typeKey] === typeFilter)
}

// Whether a list view waits for its records: the store's list has not been
// loaded yet and no search text (not blank once trimmed) puts search hits in
// its place.
export function awaitingRecords({ loaded, query }) {
  const searching = typeof query === 'string' && query.trim() !== ''
  return !loaded && !searching
}

// The count a record list view shows: while it waits for its records, that
// they could not be loaded or are on their way; once the search for the text
// in the box has failed, that it failed; otherwise `counted` ("共 3 条事件").
export function recordCountText({ awaiting, loadFailed, searchFailed }, counted) {
  if (awaiting) return unloadedText(loadFailed)
  if (searchFailed) return SEARCH_FAILED_COUNT
  return counted
}

// Map from each value of `fromKey` to the values of `toKey` of the
// relationships that carry both, in the order of `relationships`.
export function linkIndex(relationships, fromKey, toKey) {
  const index = new Map()
  for (const link of relationships) {
    const from = link?.[fromKey]
    const to = link?.[toKey]
    if (from === null || from === undefined || to === null || to === undefined) continue
    const list = index.get(from)
    if (list) list.push(to)
    else index.set(from, [to])
  }
  return index
}

// Map from record id to record.
export function recordsById(records) {
  const map = new Map()
  for (const record of records) {
    if (record && record.id !== null && record.id !== undefined) map.set(record.id, record)
  }
  return map
}

// The non-empty `nameKey` values of the records `index` links to `id`, in link
// order; ids that `lookup` (a Map or a plain object) does not hold are skipped.
export function linkedNames(index, id, lookup, nameKey) {
  const ids = index.get(id)
  if (!ids) return []
  const names = []
  for (const other of ids) {
    const record = lookup instanceof Map ? lookup.get(other) : lookup[other]
    const name = record?.[nameKey]
    if (name) names.push(name)
  }
  return names
}

// The name of the person `personId` names, or the empty text. While the
// people are not loaded (`status` of their list) it says that they could not
// be loaded or are on their way: a named person never reads as no one.
export function personName(personMap, personId, status = 'loaded') {
  if (personId === null || personId === undefined) return ''
  if (status !== 'loaded') return unloadedText(status === 'failed')
  return personMap[personId]?.name || ''
}

// `linkedNames` for one index and lookup, each record's names worked out once
// and then handed out as the same array, so a card drawn again gets unchanged
// properties and is not rendered anew.
export function cachedLinkedNames(index, lookup, nameKey) {
  const cache = new Map()
  return (id) => {
    let names = cache.get(id)
    if (names === undefined) {
      names = linkedNames(index, id, lookup, nameKey)
      cache.set(id, names)
    }
    return names
  }
}

// The linked names a card shows: `namesOf` (see `cachedLinkedNames`) once the
// lists `lists` they come from are loaded (`status`: each list's state);
// until then, for every record, one entry saying that they could not be
// loaded or are on their way, never no links.
export function shownLinkedNames(namesOf, lists, status) {
  const waiting = firstUnloaded(lists, status)
  if (waiting === null) return namesOf
  const note = [unloadedText(status[waiting] === 'failed')]
  return () => note
}
