// What the people views work out from the store's list of persons: the
// department filter's choices, the people a filter shows, and the avatar letter.

function trimmedText(text) {
  return typeof text === 'string' ? text.trim() : ''
}

// Every department once, white space around it removed and empty ones left
// out, in plain text order (UTF-16 code units: code-point order for Chinese).
export function departmentsOf(persons) {
  const names = new Set()
  for (const person of persons) {
    const department = trimmedText(person?.department)
    if (department !== '') names.add(department)
  }
  return [...names].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0))
}

// The persons of that department (compared after trimming), in the list's
// order; everybody for the empty filter.
export function personsInDepartment(persons, filter) {
  if (filter === '') return persons
  return persons.filter((person) => trimmedText(person?.department) === filter)
}

// The person whose 编辑 takes the focus when the edit form of `editedId`
// closes, `index` being its place among the people shown when the form was
// last used: that person while shown, else the one shown in that place now
// (the next one), else the one now last; null when nobody is shown.
export function personInPlaceOf(shown, editedId, index) {
  if (shown.some((person) => person.id === editedId)) return editedId
  if (shown.length === 0) return null
  return shown[Math.min(Math.max(index, 0), shown.length - 1)].id
}

// The first character of the name (a whole character, never half of one), or "".
export function avatarLetter(name) {
  if (typeof name !== 'string' || name === '') return ''
  return String.fromCodePoint(name.codePointAt(0))
}

// A copy of the five texts of the people forms, each "" when absent.
export function emptyPersonForm() {
  return { name: '', department: '', role: '', phone: '', email: '' }
}

export function isBlank(text) {
  return trimmedText(text) === ''
}
