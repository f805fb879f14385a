// The reply of a form's add takes the stored entry out of the form it was sent
// from and keeps what was typed in since.
import { describe, expect, it } from 'vitest'
import { reactive, ref } from 'vue'
import { emptySent, sentForm } from '../../frontend/src/lib/sentForm.js'

describe('emptySent', () => {
  // [case, the form as sent, what happens to it before the reply, the form
  // after the reply, whether nothing was typed since]
  const cases = [
    ['untouched', { name: '周宁', role: '' }, () => {}, { name: '', role: '' }, true],
    ['its name typed again', { name: '周宁', role: '' }, (form) => (form.name = '顾远'), { name: '顾远', role: '' }, false],
    ['another field typed in', { name: '周宁', role: '' }, (form) => (form.role = '工程师'), { name: '', role: '工程师' }, false],
    ['a field sent filled emptied', { name: '周宁', role: '经理' }, (form) => (form.role = ''), { name: '', role: '' }, false],
    ['typed in and put back as sent', { name: '周宁', role: '' }, (form) => ((form.name = '顾'), (form.name = '周宁')), { name: '', role: '' }, true],
    ['a field that was not there added', { name: '周宁' }, (form) => (form.phone = '139'), { name: '', phone: '139' }, false],
  ]
  it.each(cases)('a reactive form %s', (_, texts, change, after, untouched) => {
    const form = reactive({ ...texts })
    const sent = sentForm(form)
    change(form)
    expect(emptySent(form, sent)).toBe(untouched)
    expect({ ...form }).toEqual(after)
  })

  it('a form closed since (a new object, even with the same texts) is left as it is', () => {
    const draft = ref({ name: '周宁', department: '' })
    const sent = sentForm(draft.value)
    draft.value = { name: '周宁', department: '' }
    expect(emptySent(draft.value, sent)).toBe(false)
    expect(draft.value).toEqual({ name: '周宁', department: '' })
  })

  it('records the texts as sent, apart from the form', () => {
    const form = reactive({ name: '周宁' })
    const sent = sentForm(form)
    form.name = ''
    expect(sent.texts).toEqual({ name: '周宁' })
  })
})
