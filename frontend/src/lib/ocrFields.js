// Field values picked out of a recognised document text (a business licence,
// a contract). Each field has labels, tried at each position in the order
// listed, and a value pattern; the first position in the text where a label
// is followed by a valid value wins. Matching ignores letter case; the value
// is trimmed of white space.
//
// Two rules hold for every field: the value never begins with a separator
// (a colon or white space), so a label without a value never yields its own
// colon; and an amount written in "万" keeps that unit ("5万"), so it is never
// read as a sum ten thousand times smaller.
//
// The recogniser writes Chinese text with spaces between the characters
// ("公司 名 称 : 星河 科技"); `joinChineseSpacing` removes them so the labels
// can be found.

const LINE_VALUE_START = '[^\\s：:]'

// "Rest of the line" of at least `min` and at most `max` characters.
function lineValue(min = 1, max = Infinity) {
  const rest = max === Infinity ? `[^\\n]{${min - 1},}` : `[^\\n]{${min - 1},${max - 1}}`
  return `${LINE_VALUE_START}${rest}`
}

// An amount and the "万" that may follow it (after optional white space).
const AMOUNT = '([\\d,.]+)(?:\\s*(万))?'
const amountValue = (m) => (m[2] ? `${m[1]}万` : m[1])
const plainValue = (m) => m[1]

function field(name, labels, value, read = plainValue) {
  return { name, labels, value, read }
}

const BASIC_SEPARATOR = '[：:]?\\s*'
const BASIC_DATE = '(\\d{4}[-/]\\d{2}[-/]\\d{2})'

const BASIC_FIELDS = [
  field('company_name', ['公司名称', '名称', '企业名称'], `(${lineValue()})`),
  field('legal_person', ['法人', '法定代表人', '负责人'], `(${lineValue()})`),
  field('credit_code', ['统一社会信用代码', '信用代码', '社会信用代码'], `(${lineValue()})`),
  field('license_number', ['许可证编号', '证号', '编号'], `(${lineValue()})`),
  field('valid_until', ['有效期至', '有效期', '至'], BASIC_DATE),
  field('valid_from', ['自', '起始日期', '签发日期'], BASIC_DATE),
  field('amount', ['金额', '合同金额', '价款'], AMOUNT, amountValue),
  field('responsible_person', ['负责人', '联系人', '经办人'], `(${lineValue()})`),
]

const ENHANCED_SEPARATOR = '[：:\\s]*'
const ENHANCED_DATE = '(\\d{4}[-/年]\\d{1,2}[-/月]\\d{1,2}日?)'
const ENHANCED_AMOUNT = `${AMOUNT}(?:元)?`

const ENHANCED_FIELDS = [
  field('company_name', ['公司名称', '名称', '企业名称', '单位名称'], `(${lineValue(2, 30)})`),
  field('legal_person', ['法人代表', '法人', '法定代表人', '负责人'], `(${lineValue(2, 20)})`),
  field('credit_code', ['统一社会信用代码', '信用代码', '社会信用代码'], '([0-9A-Z]{15,20})'),
  field('license_number', ['许可证编号', '证号', '编号', '注册号'], `(${lineValue(3, 20)})`),
  field('valid_until', ['有效期至', '有效期', '截止日期', '至'], ENHANCED_DATE),
  field('valid_from', ['自', '起始日期', '签发日期', '成立日期'], ENHANCED_DATE),
  field('amount', ['金额', '合同金额', '价款', '总额'], ENHANCED_AMOUNT, amountValue),
  field('responsible_person', ['负责人', '联系人', '经办人', '办理人'], `(${lineValue(2, 20)})`),
  field('registered_capital', ['注册资本', '注册资金'], ENHANCED_AMOUNT, amountValue),
  field('address', ['地址', '住所', '注册地址', '办公地址'], `(${lineValue(5, 50)})`),
]

function compile(fields, separator) {
  return fields.map((f) => ({ ...f, pattern: new RegExp(`(?:${f.labels.join('|')})${separator}${f.value}`, 'i') }))
}

const BASIC = compile(BASIC_FIELDS, BASIC_SEPARATOR)
const ENHANCED = compile(ENHANCED_FIELDS, ENHANCED_SEPARATOR)

function matchFields(text, fields, onValue) {
  if (typeof text !== 'string' || text === '') return
  for (const f of fields) {
    const m = f.pattern.exec(text)
    if (m) onValue(f.name, f.read(m).trim())
  }
}

// Map from field name to value; fields not found are absent.
export function parseOcrText(text) {
  const result = {}
  matchFields(text, BASIC, (name, value) => {
    result[name] = value
  })
  return result
}

// The confidence of a value, by its length.
export function valueConfidence(value) {
  const n = value.length
  if (n >= 10) return 0.95
  if (n >= 5) return 0.85
  if (n >= 2) return 0.7
  return 0.5
}

// { result, confidence }: the larger field set, each value rated by its length.
export function parseOcrTextEnhanced(text) {
  const result = {}
  const confidence = {}
  matchFields(text, ENHANCED, (name, value) => {
    result[name] = value
    confidence[name] = valueConfidence(value)
  })
  return { result, confidence }
}

// CJK ideographs, CJK symbols and punctuation, and full-width forms.
const WIDE = '\u3000-\u303f\u3400-\u4dbf\u4e00-\u9fff\uff00-\uffef'
const SPACING = new RegExp(`(?<=[${WIDE}])[ \\t]+|[ \\t]+(?=[${WIDE}])`, 'g')

// The text without the spaces and tabs that stand next to a Chinese character
// or a full-width sign; line feeds and the spaces between Latin letters and
// digits stay.
export function joinChineseSpacing(text) {
  return typeof text === 'string' ? text.replace(SPACING, '') : ''
}
