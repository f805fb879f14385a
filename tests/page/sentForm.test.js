// The reply of a form's add ends only the form it was sent from, as it was sent.
import { describe, expect, it } from 'vitest'
import { reactive, ref } from 'vue'
import { sentForm, stillAsSent } from '../../frontend/src/lib/sentForm.js'

describe('stillAsSent', () => {
  // [case, what happens to the form between the send and the reply, still as sent]
  const cases = [
    ['untouched', () => {}, true],
    ['its name typed again', (form) => (form.name = '顾远'), false],
    ['another field typed in', (form) => (form.role = '工程师'), false],
    ['typed in and put back as sent', (form) => ((form.name = '顾'), (form.name = '周宁')), true],
    ['a field that was not there added', (form) => (form.phone = ''), false],
  ]
  it.each(cases)('a reactive form %s', (_, change, expected) => {
    const form = reactive({ name: '周宁', role: '' })
    const sent = sentForm(form)
    change(form)
    expect(stillAsSent(form, sent)).toBe(expected)
  })

  it('a form closed since (a new object, even with the same texts) is not the one sent', () => {
    const draft = ref({ name: '周宁', department: '' })
    const sent = sentForm(draft.value)
    expect(stillAsSent(draft.value, sent)).toBe(true)
    draft.value = { name: '周宁', department: '' }
    expect(stillAsSent(draft.value, sent)).toBe(false)
  })

  it('records the texts as sent, apart from the form', () => {
    const form = reactive({ name: '周宁' })
    const sent = sentForm(form)
    form.name = ''
    expect(sent.texts).toEqual({ name: '周宁' })
  })
})
