// The busy button (`v-busy`): while its work runs it keeps the focus and its
// place in the Tab order, says it is unavailable, and ignores every press.
import { afterEach, describe, expect, it } from 'vitest'
import { createApp, h, nextTick, ref, withDirectives } from 'vue'
import { isBusy, vBusy } from '../../frontend/src/lib/busyButton.js'
import { tabbableIn } from '../../frontend/src/lib/tabOrder.js'
import { mountApp, unmount } from './support/mounting.js'

let mounted = null

afterEach(() => {
  unmount(mounted)
  mounted = null
})

// A form with one busy button of `type`; counts its presses and submits.
function mountButton(type) {
  const busy = ref(false)
  const seen = { presses: 0, submits: 0 }
  mounted = mountApp(
    createApp({
      render: () =>
        h('form', { onSubmit: (event) => (event.preventDefault(), seen.submits++) }, [
          h('input', { id: 'field' }),
          withDirectives(h('button', { id: 'go', type, onClick: () => seen.presses++ }, '保存'), [[vBusy, busy.value]]),
        ]),
    })
  )
  return { busy, seen, button: document.getElementById('go') }
}

describe('a busy button', () => {
  const cases = [
    { type: 'button', busy: false, presses: 1, submits: 0, ariaDisabled: null },
    { type: 'button', busy: true, presses: 0, submits: 0, ariaDisabled: 'true' },
    { type: 'submit', busy: false, presses: 1, submits: 1, ariaDisabled: null },
    { type: 'submit', busy: true, presses: 0, submits: 0, ariaDisabled: 'true' },
  ]
  for (const { type, busy: isOn, presses, submits, ariaDisabled } of cases) {
    it(`${type}, ${isOn ? 'busy' : 'idle'}: a press acts ${presses} time(s), submits ${submits}, aria-disabled ${ariaDisabled}`, async () => {
      const { busy, seen, button } = mountButton(type)
      busy.value = isOn
      await nextTick()
      button.click()
      expect(seen).toEqual({ presses, submits })
      expect(button.getAttribute('aria-disabled')).toBe(ariaDisabled)
      expect(isBusy(button)).toBe(isOn)
    })
  }

  it('keeps the focus and its place in the Tab order while busy, and acts again once idle', async () => {
    const { busy, seen, button } = mountButton('button')
    button.focus()
    busy.value = true
    await nextTick()
    expect(document.activeElement).toBe(button)
    expect(button.disabled).toBe(false)
    expect(tabbableIn(document.body)).toContain(button)
    button.click()
    busy.value = false
    await nextTick()
    button.click()
    expect(seen.presses).toBe(1)
  })
})
