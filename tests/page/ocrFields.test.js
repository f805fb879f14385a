import { describe, expect, it } from 'vitest'
import { joinChineseSpacing, parseOcrText, parseOcrTextEnhanced, valueConfidence } from '../../frontend/src/lib/ocrFields.js'

describe('parseOcrText', () => {
  it.each([
    ['a value on the line after a label and a full-width colon', '名称：\n\n测试公司', { company_name: '测试公司' }],
    ['an ASCII colon, spaces and trimming', '公司名称:   ACME Ltd  ', { company_name: 'ACME Ltd' }],
    ['the basic label 法人 leaves 代表 in the value', '法人代表：张三', { legal_person: '代表：张三' }],
    ['负责人 fills the legal person and the responsible person', '负责人 李四', { legal_person: '李四', responsible_person: '李四' }],
    ['the first date after the first label found', '有效期：2020-01-01至2030-01-01', { valid_until: '2020-01-01' }],
    ['dates with slashes; 自 starts a validity', '自2020/01/01起 至2030/12/31', { valid_until: '2030/12/31', valid_from: '2020/01/01' }],
    ['a date must have two-digit month and day', '有效期至2030-1-5', {}],
    ['the earliest position wins over the label order', '企业名称：甲\n公司名称：乙', { company_name: '甲' }],
    ['an amount keeps digits, commas and points', '合同金额：12,000.50元', { amount: '12,000.50' }],
    ['an amount in 万 keeps its unit', '金额：5万元', { amount: '5万' }],
    ['an amount in 万 after a space keeps its unit', '价款 30 万', { amount: '30万' }],
    ['a label at the end of the text takes no separator as its value', '名称：', {}],
    ['a label whose line holds only a colon takes the next line', '名称：：\n乙公司', {}],
    ['the credit code is the rest of the line', '统一社会信用代码：91310000MA1FL4XQ3K\n', { credit_code: '91310000MA1FL4XQ3K' }],
    ['证号 and 编号 are labels of the licence number', '许可证编号：沪卫2024-01', { license_number: '沪卫2024-01' }],
    ['an empty text', '', {}],
    ['no text', undefined, {}],
  ])('%s', (_, text, expected) => {
    expect(parseOcrText(text)).toEqual(expected)
  })
})

describe('parseOcrTextEnhanced', () => {
  const longName = '上海市浦东新区张江高科技园区某某某某某某人工智能研究院有限公司'
  it.each([
    ['法人代表 yields the name alone', '法人代表：张三', { legal_person: ['张三', 0.7] }],
    ['负责人 fills legal person and responsible person', '负责人：王小明', {
      legal_person: ['王小明', 0.7], responsible_person: ['王小明', 0.7],
    }],
    ['an amount in 万元 keeps 万', '金额：5万元', { amount: ['5万', 0.7] }],
    ['an amount in 元 drops the unit', '总额: 1,200.00 元', { amount: ['1,200.00', 0.85] }],
    ['registered capital in 万 with a space', '注册资本：100 万元人民币', { registered_capital: ['100万', 0.7] }],
    ['a company name longer than 30 characters is cut to 30', `公司名称：${longName}`, { company_name: [longName.slice(0, 30), 0.95] }],
    ['a colon, a space and one character give nothing', '名称： X', {}],
    ['a colon and one character give nothing', '名称：X', {}],
    ['a label directly followed by one character gives nothing', '名称X', {}],
    ['a credit code of 18 characters', '统一社会信用代码：91310000MA1FL4XQ3K', { credit_code: ['91310000MA1FL4XQ3K', 0.95] }],
    ['a credit code of 14 characters is not taken', '信用代码：91310000MA1FL4', {}],
    ['letters of a credit code in any case', '信用代码 91310000ma1fl4xq3k', { credit_code: ['91310000ma1fl4xq3k', 0.95] }],
    ['Chinese dates stay as written', '成立日期：2019年3月5日\n截止日期：2029-3-4', {
      valid_until: ['2029-3-4', 0.85], valid_from: ['2019年3月5日', 0.85],
    }],
    ['an address of 5 to 50 characters', '住所：上海市浦东新区张江路88号', { address: ['上海市浦东新区张江路88号', 0.95] }],
    ['an address of 4 characters is not taken', '地址：上海某地', {}],
    ['a licence number needs 3 characters', '注册号：AB\n证号：ABC', { license_number: ['ABC', 0.7] }],
    ['a value on the next line', '单位名称：\n  明德学校  ', { company_name: ['明德学校', 0.7] }],
    ['an empty text', '', {}],
  ])('%s', (_, text, expected) => {
    const { result, confidence } = parseOcrTextEnhanced(text)
    const got = Object.fromEntries(Object.keys(result).map((k) => [k, [result[k], confidence[k]]]))
    expect(got).toEqual(expected)
    expect(Object.keys(confidence)).toEqual(Object.keys(result))
  })

  it('reads a whole licence', () => {
    const text = [
      '营业执照',
      '统一社会信用代码 91310115MA1K4ABC2X',
      '名称 上海星河科技有限公司',
      '法定代表人 李雷',
      '注册资本 壹佰万元整 (100万元)',
      '成立日期 2018年06月01日',
      '营业期限 自2018年06月01日至2038年05月31日',
      '住所 上海市浦东新区张江路100号',
    ].join('\n')
    expect(parseOcrTextEnhanced(text).result).toEqual({
      company_name: '上海星河科技有限公司',
      legal_person: '李雷',
      credit_code: '91310115MA1K4ABC2X',
      valid_until: '2038年05月31日',
      valid_from: '2018年06月01日',
      address: '上海市浦东新区张江路100号',
    })
  })
})

describe('valueConfidence', () => {
  it.each([['', 0.5], ['a', 0.5], ['ab', 0.7], ['abcd', 0.7], ['abcde', 0.85], ['abcdefghi', 0.85], ['abcdefghij', 0.95]])(
    '%j rates %f', (value, rate) => {
      expect(valueConfidence(value)).toBe(rate)
    })
})

describe('joinChineseSpacing', () => {
  it.each([
    ['公司 名 称 : 星河 科技 有 限 公 司', '公司名称:星河科技有限公司'],
    ['有 效 期 至 : 2030-12-31', '有效期至: 2030-12-31'],
    ['合同 金额 : 5 万 元', '合同金额: 5万元'],
    ['名称 ： ACME Ltd', '名称：ACME Ltd'],
    ['法人\t代表\n 李 明', '法人代表\n李明'],
    ['', ''],
    [undefined, ''],
  ])('%j becomes %j', (text, joined) => {
    expect(joinChineseSpacing(text)).toBe(joined)
  })
})
