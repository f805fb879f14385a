// A key acted on at its release belongs to the element where it went down:
// not a release whose press went down elsewhere (the Enter that closed a
// dialog and gave the focus back), nor the Enter that ends a composition
// (lib/composition.js).
import { afterEach, describe, expect, it, vi } from 'vitest'
import { createApp, h, nextTick, ref, withDirectives } from 'vue'
import { pressTracker, vKeyRelease } from '../../frontend/src/lib/keyRelease.js'
import { mountApp, unmount } from './support/mounting.js'

const down = (key, extra = {}) => ({ type: 'keydown', key, isComposing: false, keyCode: 0, ...extra })
const up = (key, extra = {}) => ({ type: 'keyup', key, isComposing: false, ...extra })
const blur = { type: 'blur' }

describe('pressTracker', () => {
  // [case, what reaches the element, the keyups that end a press made there]
  const cases = [
    ['a press and its release', [down('Enter'), up('Enter')], ['Enter']],
    ['a release alone', [up('Enter')], []],
    ['a release alone after a whole press', [down('Enter'), up('Enter'), up('Enter')], ['Enter']],
    ['a held key repeating, then its release', [down('Enter'), down('Enter', { repeat: true }), up('Enter')], ['Enter']],
    ['another key went down', [down('Escape'), up('Enter'), up('Escape')], ['Escape']],
    ['two keys held together', [down('Shift'), down('Enter'), up('Enter'), up('Shift')], ['Enter', 'Shift']],
    ['the focus left between press and release', [down('Enter'), blur, up('Enter')], []],
    ['the focus left and came back, then a new press', [down('Enter'), blur, down('Enter'), up('Enter')], ['Enter']],
    ['the Enter that ends a composition (Chromium)', [down('Process', { isComposing: true, keyCode: 229 }), up('Enter')], []],
    ['the Enter that ends a composition (WebKit)', [down('Enter', { keyCode: 229 }), up('Enter')], []],
    ['a release during a composition', [down('Enter'), up('Enter', { isComposing: true })], []],
  ]
  it.each(cases)('%s', (_, events, ended) => {
    const tracker = pressTracker()
    const seen = []
    for (const event of events) {
      if (event.type === 'keydown') tracker.keydown(event)
      else if (event.type === 'blur') tracker.blur()
      else if (tracker.keyup(event)) seen.push(event.key)
    }
    expect(seen).toEqual(ended)
  })
})

describe('v-key-release', () => {
  let mounted = null
  afterEach(() => {
    unmount(mounted)
    mounted = null
  })

  // A button beside an input that acts on Enter at its release; `which` picks
  // the handler the input holds now.
  function mountField() {
    const calls = { first: vi.fn(), second: vi.fn() }
    const which = ref('first')
    const shown = ref(true)
    mounted = mountApp(
      createApp({
        render: () => [
          h('button', { id: 'closer' }),
          shown.value && withDirectives(h('input', { id: 'field' }), [[vKeyRelease, calls[which.value], 'Enter']]),
        ],
      })
    )
    return { calls, which, shown, field: () => document.getElementById('field'), closer: document.getElementById('closer') }
  }

  const send = (target, type, key) => target.dispatchEvent(new KeyboardEvent(type, { key, bubbles: true }))

  it('acts on an Enter pressed in the element, with the handler it holds now', async () => {
    const { calls, which, field } = mountField()
    send(field(), 'keydown', 'Enter')
    send(field(), 'keyup', 'Enter')
    expect(calls.first).toHaveBeenCalledTimes(1)
    expect(calls.first.mock.calls[0][0].type).toBe('keyup')
    which.value = 'second'
    await nextTick()
    send(field(), 'keydown', 'Enter')
    send(field(), 'keyup', 'Enter')
    expect(calls.second).toHaveBeenCalledTimes(1)
    expect(calls.first).toHaveBeenCalledTimes(1)
  })

  it('ignores an Enter pressed elsewhere, another key, and a press whose focus left before the release', () => {
    const { calls, field, closer } = mountField()
    send(closer, 'keydown', 'Enter')
    field().focus()
    send(field(), 'keyup', 'Enter')
    send(field(), 'keydown', 'Escape')
    send(field(), 'keyup', 'Escape')
    send(field(), 'keydown', 'Enter')
    field().dispatchEvent(new FocusEvent('blur'))
    send(field(), 'keyup', 'Enter')
    expect(calls.first).not.toHaveBeenCalled()
  })

  it('ignores the Enter sent in the turn a composition ended in the element; acts on an Enter after', async () => {
    const { calls, field } = mountField()
    field().dispatchEvent(new CompositionEvent('compositionend', { bubbles: true }))
    send(field(), 'keydown', 'Enter')
    send(field(), 'keyup', 'Enter')
    expect(calls.first).not.toHaveBeenCalled()
    await new Promise((resolve) => setTimeout(resolve, 0))
    send(field(), 'keydown', 'Enter')
    send(field(), 'keyup', 'Enter')
    expect(calls.first).toHaveBeenCalledTimes(1)
  })

  it('stops listening when the element goes', async () => {
    const { calls, shown, field } = mountField()
    const el = field()
    shown.value = false
    await nextTick()
    send(el, 'keydown', 'Enter')
    send(el, 'keyup', 'Enter')
    expect(calls.first).not.toHaveBeenCalled()
  })
})
