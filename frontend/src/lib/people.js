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
