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
