// The entries of a responsible-person chooser: one per person of the list, in
// its order, with the label `labelOf` gives it. The store replaces its people
// list whole, so the entries are built once per list and label function and
// handed out again on every opening of an editor.
const built = new WeakMap()

export function personChoices(persons, labelOf) {
  let byLabel = built.get(persons)
  if (!byLabel) {
    byLabel = new Map()
    built.set(persons, byLabel)
  }
  let choices = byLabel.get(labelOf)
  if (!choices) {
    choices = persons.map((person) => {
      const label = labelOf(person)
      return { id: person.id, label, text: label.toLowerCase() }
    })
    byLabel.set(labelOf, choices)
  }
  return choices
}

// The entries whose label holds the search text (trimmed, in any letter
// case), in their order; all of them for a blank text.
export function matchingChoices(choices, query) {
  const needle = query.trim().toLowerCase()
  if (needle === '') return choices
  return choices.filter((choice) => choice.text.includes(needle))
}

// The label of the chosen person: `noneLabel` when no id is chosen, the
// person's label when the list holds that id, else the empty text (a person
// no longer in the list).
export function chosenLabel(choices, id, noneLabel) {
  if (id === null || id === undefined) return noneLabel
  return choices.find((choice) => choice.id === id)?.label ?? ''
}

// The keyboard's highlight among a chooser's rows belongs to an entry, not to
// a place: it is kept as the entry's id (null for the entry for no one,
// undefined for no highlight), so that a list that changes under it leaves it
// on the same person, or on none when that person has gone.

// The index in `rows` of the highlighted entry `key`; -1 when it is not there.
export function highlightedRow(rows, key) {
  return key === undefined ? -1 : rows.findIndex((row) => row.id === key)
}

// The key of the entry `by` rows away from the highlighted one, kept within
// the rows; from no highlight, any move highlights the first row.
export function movedHighlight(rows, key, by) {
  if (rows.length === 0) return undefined
  const at = highlightedRow(rows, key)
  const index = at === -1 ? 0 : Math.min(rows.length - 1, Math.max(0, at + by))
  return rows[index].id
}
