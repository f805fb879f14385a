import { describe, expect, it } from 'vitest'
import {
  currentCompanyOf,
  ownerOf,
  personSummary,
  recoveryArguments,
  transferCandidates,
  transferQuestion,
} from '../../frontend/src/lib/ownership.js'
import { failureText } from '../../frontend/src/lib/failureText.js'

const companies = [
  { id: 3, name: 'A', owner_id: 10 },
  { id: 5, name: 'B', owner_id: 11 },
]

describe('the organisation the settings page acts on', () => {
  it.each([
    ['the one named by currentCompanyId', 5, 'B'],
    ['the first of the list when none is set (after a restart)', null, 'A'],
    ['the first of the list when the named one is gone', 99, 'A'],
  ])('%s', (_, id, name) => {
    expect(currentCompanyOf(companies, id).name).toBe(name)
  })

  it('none without organisations', () => {
    expect(currentCompanyOf([], null)).toBeNull()
  })

  it.each([
    ['listed owner', { owner_id: 10 }, { 10: { id: 10, name: '林' } }, '林'],
    ['owner not in the list', { owner_id: 12 }, { 10: { id: 10 } }, null],
    ['no owner', { owner_id: null }, { 10: { id: 10 } }, null],
    ['no organisation', null, { 10: { id: 10 } }, null],
  ])('owner: %s', (_, company, map, name) => {
    expect(ownerOf(company, map)?.name ?? null).toBe(name)
  })

  it('transfer candidates leave out only the owner and keep the order', () => {
    const persons = [{ id: 2 }, { id: 10 }, { id: 1 }]
    expect(transferCandidates(persons, { id: 10 }).map((p) => p.id)).toEqual([2, 1])
    expect(transferCandidates(persons, null)).toBe(persons)
  })

  it.each([
    [{ role: '经理', department: '技术部', phone: '139' }, '经理 技术部 139'],
    [{ role: '', department: '技术部' }, ' 技术部 '],
    [{}, '  '],
  ])('summary of %o', (person, text) => {
    expect(personSummary(person)).toBe(text)
  })

  it.each([
    [{ name: '林岚' }, '确认将组织所有权从「林岚」转移给选定的负责人？此操作不可撤销。'],
    [null, '确认将组织所有权从「当前负责人」转移给选定的负责人？此操作不可撤销。'],
  ])('transfer question for %o', (owner, text) => {
    expect(transferQuestion(owner)).toBe(text)
  })
})

describe('recovery arguments', () => {
  const blank = { key: '', name: '', title: '', phone: '', email: '' }
  it.each([
    ['blank key first', { ...blank, key: '   ', name: '' }, { error: '请输入恢复码' }],
    ['blank name', { ...blank, key: 'abcd' , name: '  ' }, { error: '请输入新负责人姓名' }],
    ['key trimmed and in capitals, empty optionals absent', { ...blank, key: '  abcd-efgh-ijkl ', name: ' 新人 ' }, { args: ['ABCD-EFGH-IJKL', '新人', undefined, undefined, undefined] }],
    ['optional texts as typed', { key: 'K', name: 'N', title: ' 主任 ', phone: '1', email: 'e@x' }, { args: ['K', 'N', ' 主任 ', '1', 'e@x'] }],
  ])('%s', (_, form, expected) => {
    expect(recoveryArguments(form)).toEqual(expected)
  })
})

describe('failure texts', () => {
  it.each([
    ['a command failure (plain text) shows the fixed text', 'Failed to add person: x', '添加失败'],
    ['an error raised in the page shows its message', new Error('网络异常'), '网络异常'],
    ['an error without message shows the fixed text', new Error(''), '添加失败'],
    ['nothing shows the fixed text', undefined, '添加失败'],
  ])('%s', (_, err, text) => {
    expect(failureText(err, '添加失败')).toBe(text)
  })
})
