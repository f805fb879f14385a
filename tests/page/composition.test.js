// The keys an input method takes: those pressed while it composes, and the
// one that ends the composition, however the engine marks it.
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { isCompositionKey } from '../../frontend/src/lib/composition.js'

describe('isCompositionKey', () => {
  let fields
  beforeEach(() => {
    fields = { a: document.createElement('input'), b: document.createElement('input') }
    for (const field of Object.values(fields)) document.body.appendChild(field)
  })
  afterEach(() => {
    for (const field of Object.values(fields)) field.remove()
  })

  const end = (field) => ['end', field]
  const turn = ['turn']
  const enter = (field, init = {}) => ({ field, init: { key: 'Enter', keyCode: 13, ...init } })

  // [case, what happened before, the keydown, whether it is the input method's]
  const cases = [
    ['a plain Enter', [], enter('a'), false],
    ['Enter while composing (Chromium)', [], enter('a', { key: 'Process', keyCode: 229, isComposing: true }), true],
    ['the Enter that ended the composition, key code 229 (WebKit)', [end('a')], enter('a', { keyCode: 229 }), true],
    ['key code 229 a turn after the end', [end('a'), turn], enter('a', { keyCode: 229 }), true],
    ['an Enter in the turn the composition ended', [end('a')], enter('a'), true],
    ['an Enter a turn after the end (a candidate chosen by a click)', [end('a'), turn], enter('a'), false],
    ['an Enter in another field in the turn a composition ended', [end('b')], enter('a'), false],
    ['an Enter in the field whose composition ended last', [end('b'), end('a')], enter('a'), true],
    ['Space in the turn the composition ended', [end('a')], enter('a', { key: ' ', keyCode: 32 }), true],
  ]
  it.each(cases)('%s', async (_, before, { field, init }, owned) => {
    for (const [step, name] of before) {
      if (step === 'end') fields[name].dispatchEvent(new CompositionEvent('compositionend', { bubbles: true }))
      else await new Promise((resolve) => setTimeout(resolve, 0))
    }
    const keydown = new KeyboardEvent('keydown', { bubbles: true, ...init })
    let seen = null
    fields[field].addEventListener('keydown', (event) => (seen = isCompositionKey(event)), { once: true })
    fields[field].dispatchEvent(keydown)
    expect(seen).toBe(owned)
  })
})
