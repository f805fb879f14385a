import { describe, expect, it } from 'vitest'
import {
  computeTextSimilarity,
  extractKeywordsFromType,
  extractNgrams,
  keptCharacters,
} from '../../frontend/src/lib/similarity.js'

describe('kept characters and n-grams', () => {
  it.each([
    ['A-b c，1！', 'Abc1'],
    ['设备（二号）', '设备二号'],
    ['Ωé㐀𠀀丁', '丁'], // other scripts and ideographs outside U+4E00..U+9FA5 are dropped
    ['', ''],
    [undefined, ''],
  ])('%j keeps %j', (text, kept) => {
    expect(keptCharacters(text)).toBe(kept)
  })

  it.each([
    ['', []],
    [null, []],
    ['a', ['a']],
    ['AbA', ['a', 'b', 'ab', 'ba', 'aba']],
    ['设备', ['设', '备', '设备']],
    ['实验设备', ['实', '验', '设', '备', '实验', '验设', '设备', '实验设', '验设备']],
    ['a-a-a', ['a', 'aa', 'aaa']],
  ])('%j gives %j', (text, grams) => {
    expect(extractNgrams(text)).toEqual(grams)
  })
})

describe('computeTextSimilarity', () => {
  it.each([
    ['实验设备', '设备', 3 / 9],
    ['实验设备', '医疗设备', 3 / 15],
    ['取证', '证据链', 1 / 8],
    ['志愿者档案', '校务文档', 1 / 20],
    ['校务文档', '行政审批文件', 1 / 23],
    ['采购', '合同', 0],
    ['Contract', 'cONTRACT', 1],
    ['设 备,A', '设备a', 1], // differ only in punctuation, spaces and case
    ['——', '——', 1], // equal as passed, even without kept characters
    ['——', '!!', 0],
    ['设', '设备', 1 / 3],
    ['', '', 0],
    ['', '设备', 0],
    [undefined, '设备', 0],
    ['设备', null, 0],
  ])('%j ~ %j = %f', (a, b, expected) => {
    expect(computeTextSimilarity(a, b)).toBeCloseTo(expected, 12)
    expect(computeTextSimilarity(b, a)).toBeCloseTo(expected, 12)
  })
})

describe('extractKeywordsFromType', () => {
  it.each([
    ['实验设备', ['实验设备', '实验', '验设', '设备']],
    ['行政审批文件', ['行政审批文件', '行政', '政审', '审批', '批文', '文件']],
    ['证据链', ['证据链']],
    ['合同-Draft', ['合同-Draft', '合同', '同D', 'Dr', 'ra', 'af', 'ft']], // windows over kept characters, case kept
    ['档案档案', ['档案档案', '档案', '案档']], // repeats dropped
    ['', []],
    [undefined, []],
  ])('%j gives %j', (label, keywords) => {
    expect(extractKeywordsFromType(label)).toEqual(keywords)
  })
})
