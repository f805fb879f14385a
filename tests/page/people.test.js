import { describe, expect, it } from 'vitest'
import { avatarLetter, departmentsOf, personInPlaceOf, personsInDepartment } from '../../frontend/src/lib/people.js'

describe('people lists', () => {
  const persons = [
    { id: 1, name: '甲', department: ' 技术部' },
    { id: 2, name: '乙', department: '技术部' },
    { id: 3, name: '丙', department: '市场部' },
    { id: 4, name: '丁', department: '   ' },
    { id: 5, name: '戊' },
  ]

  it('departments are trimmed, each once, empty ones left out, in code-point order', () => {
    expect(departmentsOf(persons)).toEqual(['市场部', '技术部'])
    expect('市'.codePointAt(0)).toBeLessThan('技'.codePointAt(0))
  })

  it.each([
    ['', [1, 2, 3, 4, 5]],
    ['技术部', [1, 2]],
    ['市场部', [3]],
    ['人事部', []],
  ])('filter %j shows %j', (filter, ids) => {
    expect(personsInDepartment(persons, filter).map((p) => p.id)).toEqual(ids)
  })

  it.each([
    ['张三', '张'],
    ['Ann', 'A'],
    ['😀笑', '😀'],
    ['', ''],
    [undefined, ''],
  ])('avatar letter of %j', (name, letter) => {
    expect(avatarLetter(name)).toBe(letter)
  })

  // The edit form of `edited` (shown at `index` when the form was last used) closes.
  const people = (...ids) => ids.map((id) => ({ id, name: `人${id}` }))
  it.each([
    ['still shown', people(1, 2, 3), 2, 1, 2],
    ['still shown, moved', people(2, 1, 3), 2, 1, 2],
    ['gone from the middle: the next one', people(1, 3), 2, 1, 3],
    ['gone from the top: the next one', people(2, 3), 1, 0, 2],
    ['gone from the end: the one now last', people(1, 2), 3, 2, 2],
    ['gone while the list got shorter still', people(1), 3, 2, 1],
    ['gone, and nobody is shown', [], 1, 0, null],
  ])('the focus after an edit, when the person is %s', (_, shown, edited, index, focused) => {
    expect(personInPlaceOf(shown, edited, index)).toBe(focused)
  })
})
