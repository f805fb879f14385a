// Type labels that an editor offers as chips: its defaults, the user's own
// labels (a JSON array of texts kept in local storage under the editor's
// key) and the types of the loaded records, each label once at its first place.
// The onboarding writes the same keys, so an editor reads them each time it
// opens and merges every label it adds into what is stored at that moment.

// The user's own labels stored under `key`: the non-empty texts of the stored
// JSON array. Missing, unreadable or malformed content, a storage that
// refuses, or a value that is not an array gives [].
export function readLabels(storage, key) {
  try {
    const text = storage?.getItem(key)
    if (!text) return []
    const parsed = JSON.parse(text)
    return Array.isArray(parsed) ? parsed.filter((label) => typeof label === 'string' && label !== '') : []
  } catch {
    return []
  }
}

// The stored labels followed by the new ones, empty labels and values that are
// not texts left out and each label once, at its first position.
export function mergeLabels(stored, added) {
  const out = []
  const seen = new Set()
  for (const label of [...stored, ...added]) {
    if (typeof label !== 'string' || label === '' || seen.has(label)) continue
    seen.add(label)
    out.push(label)
  }
  return out
}

// Merges `labels` into the JSON array kept under `key` as the storage holds it
// at this moment, so labels that another view stored since are kept; gives the
// list written. When the stored value is not a JSON array, or the storage
// refuses, the key is left as it was and null is given; nothing is thrown.
export function mergeLabelsIntoStorage(storage, key, labels) {
  try {
    const text = storage.getItem(key)
    const stored = text === null ? [] : JSON.parse(text)
    if (!Array.isArray(stored)) return null
    const merged = mergeLabels(stored, labels)
    storage.setItem(key, JSON.stringify(merged))
    return merged
  } catch {
    return null
  }
}

// Remembers a label of the user's own: merged into what `storage` holds under
// `key` now. Gives the user's labels afterwards: the stored list, or, when the
// storage could not take it, `known` with the label (it then holds until the
// page is reloaded).
export function rememberLabel(storage, key, known, label) {
  return mergeLabelsIntoStorage(storage, key, [label]) ?? mergeLabels(known, [label])
}

// The offered list: `defaults`, then `customLabels`, then `record[field]` of
// every record (empty ones skipped); a repeat keeps the first place. One pass
// over the records.
export function offeredLabels(defaults, customLabels, records, field) {
  const seen = new Set()
  const offered = []
  const offer = (label) => {
    if (typeof label !== 'string' || label === '' || seen.has(label)) return
    seen.add(label)
    offered.push(label)
  }
  defaults.forEach(offer)
  customLabels.forEach(offer)
  for (const record of records) offer(record?.[field])
  return offered
}

// Whether the row for a label of the user's own is shown: for `otherLabel`
// ("其他"), and for a non-empty type that the offered list does not hold.
export function showsOwnLabelRow(type, offered, otherLabel) {
  if (type === otherLabel) return true
  return typeof type === 'string' && type !== '' && !offered.includes(type)
}

// Adding the label typed in `input`: `label` is the trimmed text (null when
// blank), `customLabels` the user's labels afterwards (the same array when
// nothing was appended) and `added` whether one was appended and must be saved.
export function addOwnLabel(input, offered, customLabels) {
  const label = typeof input === 'string' ? input.trim() : ''
  if (label === '') return { label: null, customLabels, added: false }
  if (offered.includes(label) || customLabels.includes(label)) return { label, customLabels, added: false }
  return { label, customLabels: [...customLabels, label], added: true }
}
