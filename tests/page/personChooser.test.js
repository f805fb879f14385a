// The responsible-person chooser of the record editors: its entries (the
// entry for no one first, then the people in list order with the editor's
// labels and ids), the search, the keyboard, and 10,000 people drawn a
// screenful at a time.
import { afterEach, describe, expect, it, vi } from 'vitest'
import { createApp, h, ref, shallowRef } from 'vue'
import { createPinia } from 'pinia'
import { useEventsStore } from '../../frontend/src/stores/events.js'
import PersonChooser from '../../frontend/src/components/common/PersonChooser.vue'
import {
  chosenLabel,
  highlightedRow,
  matchingChoices,
  movedHighlight,
  personChoices,
} from '../../frontend/src/lib/personChoices.js'
import { personOptionLabel } from '../../frontend/src/lib/eventEditor.js'
import { mountApp, settle, unmount } from './support/mounting.js'

const PEOPLE = [
  { id: 7, name: '周航', department: '法务', role: '' },
  { id: 3, name: 'Ann Lee', department: '', role: '经理' },
  { id: 9, name: '林岚', department: '技术部', role: '主管' },
]
const nameOf = (person) => person.name

describe('person choices', () => {
  it('labels every person in list order and builds them once per list and label', () => {
    const choices = personChoices(PEOPLE, personOptionLabel)
    expect(choices.map((c) => [c.id, c.label])).toEqual([
      [7, '周航（法务）'],
      [3, 'Ann Lee（经理）'],
      [9, '林岚（技术部 · 主管）'],
    ])
    expect(personChoices(PEOPLE, personOptionLabel)).toBe(choices)
    expect(personChoices(PEOPLE, nameOf).map((c) => c.label)).toEqual(['周航', 'Ann Lee', '林岚'])
    expect(personChoices([...PEOPLE], personOptionLabel)).not.toBe(choices)
  })

  it.each([
    ['', [7, 3, 9]],
    ['   ', [7, 3, 9]],
    ['ann', [3]],
    [' LEE ', [3]],
    ['技术', [9]],
    ['（', [7, 3, 9]],
    ['无此人', []],
  ])('the search %j keeps %j', (query, ids) => {
    expect(matchingChoices(personChoices(PEOPLE, personOptionLabel), query).map((c) => c.id)).toEqual(ids)
  })

  it.each([
    [null, '选择负责人'],
    [undefined, '选择负责人'],
    [9, '林岚'],
    [42, ''],
  ])('the chosen id %j reads %j', (id, label) => {
    expect(chosenLabel(personChoices(PEOPLE, nameOf), id, '选择负责人')).toBe(label)
  })

  // The rows of an open chooser: the entry for no one, then 7, 3, 9.
  const ROWS = [{ id: null }, ...PEOPLE.map(({ id }) => ({ id }))]
  it.each([
    [null, 0],
    [3, 2],
    [9, 3],
    [42, -1],
    [undefined, -1],
  ])('the highlight on %j stands on row %i', (key, row) => {
    expect(highlightedRow(ROWS, key)).toBe(row)
  })

  it.each([
    ['down from no one', ROWS, null, 1, 7],
    ['down by a page past the end', ROWS, 7, 7, 9],
    ['up from the first person', ROWS, 7, -1, null],
    ['up past the top', ROWS, null, -7, null],
    ['down from no highlight', ROWS, undefined, 1, null],
    ['up from no highlight', ROWS, undefined, -1, null],
    ['down from a person who left', ROWS, 42, 1, null],
    ['down in a list that moved', [{ id: null }, { id: 9 }, { id: 3 }], 3, -1, 9],
    ['any move in no rows', [], 3, 1, undefined],
  ])('a move %s lands on %j', (_, rows, key, by, landed) => {
    expect(movedHighlight(rows, key, by)).toBe(landed)
  })
})

let mounted = null
const chosen = ref(null)
// The people the chooser is given; a test may replace the list while it is open.
const people = shallowRef([])

afterEach(() => {
  unmount(mounted)
  mounted = null
})

async function mountChooser(persons, { labelOf = personOptionLabel, noneLabel = '选择负责人（可选）', start = null, storeList, pinia } = {}) {
  chosen.value = start
  people.value = persons
  const app = createApp({
    render: () =>
      h(PersonChooser, {
        persons: people.value,
        labelOf,
        noneLabel,
        fieldId: 'who',
        storeList,
        modelValue: chosen.value,
        'onUpdate:modelValue': (value) => (chosen.value = value),
      }),
  })
  if (pinia) app.use(pinia)
  mounted = mountApp(app)
  await settle(5)
}

const field = () => document.getElementById('who')
const options = () => [...document.querySelectorAll('#who-list [role="option"]')]
const search = () => document.querySelector('.chooser-search')
const activeOption = () => document.querySelector('#who-list .chooser-option.active')

async function key(target, name) {
  const event = new KeyboardEvent('keydown', { key: name, bubbles: true, cancelable: true })
  target.dispatchEvent(event)
  await settle(5)
  return event
}

async function type(text) {
  search().value = text
  search().dispatchEvent(new Event('input', { bubbles: true }))
  await settle(5)
}

describe('PersonChooser', () => {
  it('offers no one first, then every person in order, and marks the chosen one', async () => {
    await mountChooser(PEOPLE, { start: 3 })
    expect(field().textContent.trim()).toBe('Ann Lee（经理）')
    expect(field().dataset.value).toBe('3')
    expect(options()).toEqual([])
    field().click()
    await settle(5)
    expect(options().map((o) => [o.dataset.personId, o.textContent.trim()])).toEqual([
      ['', '选择负责人（可选）'],
      ['7', '周航（法务）'],
      ['3', 'Ann Lee（经理）'],
      ['9', '林岚（技术部 · 主管）'],
    ])
    expect(options().map((o) => o.getAttribute('aria-selected'))).toEqual(['false', 'false', 'true', 'false'])
    expect(activeOption().dataset.personId).toBe('3')
  })

  it('chooses by click; the entry for no one chooses null', async () => {
    await mountChooser(PEOPLE, { labelOf: nameOf, noneLabel: '选择负责人' })
    expect(field().textContent.trim()).toBe('选择负责人')
    field().click()
    await settle(5)
    options()[3].click()
    await settle(5)
    expect(chosen.value).toBe(9)
    expect(field().textContent.trim()).toBe('林岚')
    expect(options()).toEqual([])
    field().click()
    await settle(5)
    options()[0].click()
    await settle(5)
    expect(chosen.value).toBe(null)
    expect(field().textContent.trim()).toBe('选择负责人')
  })

  it('works from the keyboard: opens, searches, moves, chooses, and Escape closes only itself', async () => {
    await mountChooser(PEOPLE, { start: 7 })
    field().focus()
    await key(field(), 'Enter')
    expect(document.activeElement).toBe(search())
    expect(activeOption().dataset.personId).toBe('7')
    await key(search(), 'ArrowDown')
    expect(activeOption().dataset.personId).toBe('3')
    await key(search(), 'Enter')
    expect(chosen.value).toBe(3)
    expect(search()).toBeNull()
    expect(document.activeElement).toBe(field())

    await key(field(), '林')
    expect(search().value).toBe('林')
    expect(options().map((o) => o.dataset.personId)).toEqual(['', '9'])
    expect(activeOption().dataset.personId).toBe('9')
    await key(search(), 'ArrowUp')
    await key(search(), 'ArrowUp')
    expect(activeOption().dataset.personId).toBe('')

    let escapesOutside = 0
    const outside = (event) => event.key === 'Escape' && (escapesOutside += 1)
    window.addEventListener('keydown', outside)
    try {
      await key(search(), 'Escape')
    } finally {
      window.removeEventListener('keydown', outside)
    }
    expect(escapesOutside).toBe(0)
    expect(search()).toBeNull()
    expect(chosen.value).toBe(3)
    expect(document.activeElement).toBe(field())
  })

  it('draws a screenful of 10,000 people and finds any of them by search', async () => {
    const many = Array.from({ length: 10_000 }, (_, i) => ({ id: i + 1, name: `人员${i + 1}`, department: '', role: '' }))
    await mountChooser(many)
    field().click()
    await settle(5)
    expect(options().length).toBeGreaterThan(5)
    expect(options().length).toBeLessThan(40)
    await type('人员9999')
    expect(options().map((o) => o.textContent.trim())).toEqual(['选择负责人（可选）', '人员9999'])
    await key(search(), 'Enter')
    expect(chosen.value).toBe(9999)
    expect(field().textContent.trim()).toBe('人员9999')
  })

  it('a search with no match leaves only the entry for no one', async () => {
    await mountChooser(PEOPLE)
    field().click()
    await settle(5)
    await type('无此人')
    expect(options().map((o) => o.dataset.personId)).toEqual([''])
  })

  // [what happens to the list, the search typed first, the list after, who Enter then chooses]
  const ZOE = { id: 12, name: 'Zoe Lin', department: '', role: '' }
  it.each([
    ['a person is added before the highlighted one', '', [ZOE, ...PEOPLE], 3],
    ['the list is sorted anew', '', [PEOPLE[1], PEOPLE[2], PEOPLE[0]], 3],
    ['a matching person is added before the one highlighted by a search', 'l', [ZOE, ...PEOPLE], 3],
  ])('the highlight stays on its person when %s', async (_, text, after, picked) => {
    await mountChooser(PEOPLE, { labelOf: nameOf, start: 7 })
    field().focus()
    await key(field(), 'Enter')
    if (text) await type(text)
    while (activeOption().dataset.personId !== '3') await key(search(), 'ArrowDown')
    people.value = after
    await settle(5)
    expect(activeOption().dataset.personId).toBe('3')
    expect(search().getAttribute('aria-activedescendant')).toBe(activeOption().id)
    await key(search(), 'Enter')
    expect(chosen.value).toBe(picked)
  })

  it('a highlighted person who leaves the list takes the highlight along: Enter chooses no one else', async () => {
    await mountChooser(PEOPLE, { labelOf: nameOf, start: 7 })
    field().focus()
    await key(field(), 'Enter')
    await key(search(), 'ArrowDown')
    expect(activeOption().dataset.personId).toBe('3')
    people.value = PEOPLE.filter((person) => person.id !== 3)
    await settle(5)
    expect(activeOption()).toBeNull()
    expect(search().hasAttribute('aria-activedescendant')).toBe(false)
    await key(search(), 'Enter')
    expect(chosen.value).toBe(7)
    expect(document.activeElement).toBe(search())
    await key(search(), 'ArrowDown')
    expect(activeOption().dataset.personId).toBe('')
  })
})

describe('PersonChooser over the store\'s people', () => {
  // [state of the people list, the field with a person chosen, the note in the panel]
  it.each([
    ['failed', '人员未能加载', 'load-failed', '人员未能加载，请重新打开应用后再试'],
    ['loading', '人员正在加载…', 'loading', '正在加载…'],
  ])('while the people are %s it lists no one of an older list and says why', async (status, fieldText, role, note) => {
    const pinia = createPinia()
    const store = useEventsStore(pinia)
    store.persons = PEOPLE
    store.listStatus.persons = status
    await mountChooser(store.persons, { start: 9, storeList: 'persons', pinia })
    expect(field().textContent.trim()).toBe(fieldText)
    field().click()
    await settle(5)
    expect(options().map((o) => o.dataset.personId)).toEqual([''])
    expect(document.querySelector(`.person-chooser [data-role="${role}"]`).textContent.trim()).toBe(note)
    // Once they load, the chooser offers them.
    store.listStatus.persons = 'loaded'
    await settle(5)
    expect(field().textContent.trim()).toBe('林岚（技术部 · 主管）')
    expect(options().map((o) => o.dataset.personId)).toEqual(['', '7', '3', '9'])
    expect(document.querySelector('.person-chooser [data-role="load-failed"], .person-chooser [data-role="loading"]')).toBeNull()
  })

  it('with nobody chosen the field keeps its label for no one', async () => {
    const pinia = createPinia()
    const store = useEventsStore(pinia)
    store.listStatus.persons = 'failed'
    await mountChooser([], { storeList: 'persons', pinia, noneLabel: '选择负责人' })
    expect(field().textContent.trim()).toBe('选择负责人')
  })
})
