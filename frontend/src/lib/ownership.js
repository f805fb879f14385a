// What the settings page's ownership section works out: the organisation it
// acts on, its owner, who can take ownership, and the checked arguments of a
// recovery. The page holds one organisation at a time.

// The organisation the page works with: the one named by `currentCompanyId`
// when that is set and listed, otherwise the first of the list (after a
// restart `currentCompanyId` is not set); null when there is none.
export function currentCompanyOf(companies, currentCompanyId) {
  if (currentCompanyId !== null && currentCompanyId !== undefined) {
    const found = companies.find((c) => c.id === currentCompanyId)
    if (found) return found
  }
  return companies[0] ?? null
}

// The person named by the organisation's `owner_id`, when that person is listed.
export function ownerOf(company, personMap) {
  if (!company || company.owner_id === null || company.owner_id === undefined) return null
  return personMap[company.owner_id] ?? null
}

// Everybody but the owner, in the list's order.
export function transferCandidates(persons, owner) {
  return owner ? persons.filter((p) => p.id !== owner.id) : persons
}

// The second line of a person in the transfer list: role, department and
// phone joined by single spaces, a missing one as "".
export function personSummary(person) {
  return [person.role, person.department, person.phone].map((t) => t ?? '').join(' ')
}

export function transferQuestion(owner) {
  return `确认将组织所有权从「${owner ? owner.name : '当前负责人'}」转移给选定的负责人？此操作不可撤销。`
}

// Checks the recovery form and gives { error } or { args: [key, name, title,
// phone, email] } for the store's `recoverOwnership` (after the organisation
// id): the key trimmed and in capitals, the name trimmed, the optional texts
// as typed and undefined when empty.
export function recoveryArguments(form) {
  const key = (form.key ?? '').trim()
  const name = (form.name ?? '').trim()
  if (key === '') return { error: '请输入恢复码' }
  if (name === '') return { error: '请输入新负责人姓名' }
  const optional = (text) => (text ? text : undefined)
  return { args: [key.toUpperCase(), name, optional(form.title), optional(form.phone), optional(form.email)] }
}
