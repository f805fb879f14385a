// What the page says about a list by its load state: the records a place may
// show, the count badge, and the texts of a list that is not loaded.
import { describe, expect, it } from 'vitest'
import {
  countBadge,
  failedListText,
  failedLists,
  firstUnloaded,
  listLabels,
  shownRecords,
  unloadedText,
} from '../../frontend/src/lib/listStatus.js'

const RECORDS = [{ id: 1 }, { id: 2 }]

describe('shownRecords', () => {
  it.each([
    ['loaded', RECORDS],
    ['loading', []],
    ['failed', []],
    [undefined, []],
  ])('a list %s shows %j', (status, shown) => {
    expect(shownRecords(RECORDS, status)).toEqual(shown)
  })

  it('hands out the loaded list itself', () => {
    expect(shownRecords(RECORDS, 'loaded')).toBe(RECORDS)
  })
})

describe('firstUnloaded', () => {
  it.each([
    [{ assets: 'loaded', relationships: 'loaded' }, null],
    [{ assets: 'loaded', relationships: 'failed' }, 'relationships'],
    [{ assets: 'loading', relationships: 'failed' }, 'assets'],
    [{ assets: 'failed' }, 'assets'],
    [{ assets: 'loaded' }, 'relationships'],
  ])('%j → %s', (status, first) => {
    expect(firstUnloaded(['assets', 'relationships'], status)).toBe(first)
  })
})

describe('countBadge', () => {
  it.each([
    ['loaded', 3, { text: '3', title: null }],
    ['loaded', 0, null],
    ['loading', 3, null],
    ['failed', 3, { text: '!', title: '资产未能加载，请重新打开应用后再试' }],
    ['failed', 0, { text: '!', title: '资产未能加载，请重新打开应用后再试' }],
  ])('assets %s with %i due → %j', (status, count, badge) => {
    expect(countBadge('assets', status, count)).toEqual(badge)
  })
})

describe('texts of lists not loaded', () => {
  it('names the failed lists in the given order', () => {
    const status = { events: 'failed', assets: 'loaded', persons: 'failed', companies: 'loading' }
    expect(failedLists(['persons', 'assets', 'events', 'companies'], status)).toEqual(['persons', 'events'])
    expect(listLabels(['persons', 'events', 'entityRelationships'])).toBe('人员、事件、实体关系')
    expect(failedListText('customTypes')).toBe('自定义类型未能加载，请重新打开应用后再试')
    expect(unloadedText(true)).toBe('未能加载')
    expect(unloadedText(false)).toBe('正在加载…')
  })
})
