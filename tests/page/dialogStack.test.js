// Dialogs hold the keyboard: a page with a button that opens dialog A, whose
// body has a field and a button that opens dialog B inside it (a confirm step
// over an editor). Keys are sent the way the browser sends them, to the
// focused element.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createApp, h, ref } from 'vue'
import { mountApp, settle as settleRounds, unmount } from './support/mounting.js'
import ModalFrame from '../../frontend/src/components/common/ModalFrame.vue'
import { isDialogOpen } from '../../frontend/src/lib/dialogStack.js'

const settle = () => settleRounds(10)
const $ = (selector) => document.querySelector(selector)

let mounted
let state

function mountPage() {
  state = { a: ref(false), b: ref(false), busyB: ref(false), step: ref(1) }
  const Page = {
    setup() {
      return () =>
        h('div', { class: 'page' }, [
          h('button', { id: 'open-a', onClick: () => (state.a.value = true) }, 'A'),
          h('input', { id: 'behind' }),
          state.a.value &&
            h(
              ModalFrame,
              { title: 'A', closeOnBackdrop: true, onClose: () => (state.a.value = false) },
              {
                default: () => [
                  h('input', { id: 'a-field' }),
                  h('button', { id: 'open-b', onClick: () => (state.b.value = true) }, 'B'),
                  state.step.value === 1
                    ? h('button', { id: 'next-step', key: 1, onClick: () => (state.step.value = 2) }, '下一步')
                    : h('button', { id: 'back-step', key: 2, onClick: () => (state.step.value = 1) }, '返回'),
                  state.b.value &&
                    h(
                      ModalFrame,
                      {
                        title: 'B',
                        busy: state.busyB.value,
                        closeOnBackdrop: true,
                        onClose: () => (state.b.value = false),
                      },
                      { default: () => [h('button', { id: 'b-yes' }, 'yes'), h('button', { id: 'b-no' }, 'no')] }
                    ),
                ],
                footer: () => h('button', { id: 'a-cancel', onClick: () => (state.a.value = false) }, '取消'),
              }
            ),
        ])
    },
  }
  mounted = mountApp(createApp(Page))
}

function press(key, extra = {}) {
  const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...extra })
  ;(document.activeElement ?? document.body).dispatchEvent(event)
  return event
}

// Presses Tab (or Shift+Tab) `times` times and lists the ids focused.
function tabs(times, shiftKey = false) {
  const seen = []
  for (let i = 0; i < times; i++) {
    press('Tab', { shiftKey })
    seen.push(document.activeElement.id || document.activeElement.className)
  }
  return seen
}

async function openA() {
  $('#open-a').focus()
  $('#open-a').click()
  await settle()
}

beforeEach(() => {
  document.body.innerHTML = ''
  mountPage()
})

afterEach(() => {
  unmount(mounted)
  mounted = null
})

describe('a dialog', () => {
  it('takes the focus when it opens and gives it back to its opener when it closes', async () => {
    await openA()
    expect(document.activeElement.id).toBe('a-field')
    $('#a-cancel').click()
    await settle()
    expect(document.activeElement.id).toBe('open-a')
    expect(isDialogOpen()).toBe(false)
  })

  it.each([
    ['Tab', false, ['open-b', 'next-step', 'a-cancel', 'modal-close', 'a-field']],
    ['Shift+Tab', true, ['modal-close', 'a-cancel', 'next-step', 'open-b', 'a-field']],
  ])('%s goes round its own controls only', async (_, shiftKey, order) => {
    await openA()
    expect(tabs(5, shiftKey)).toEqual(order)
  })

  it('asks for the focus ring on each control Tab moves to (WebKit draws none for a move by script)', async () => {
    await openA()
    const focus = vi.spyOn(HTMLElement.prototype, 'focus')
    tabs(2)
    tabs(1, true)
    expect(focus.mock.calls).toEqual([[{ focusVisible: true }], [{ focusVisible: true }], [{ focusVisible: true }]])
  })

  it('Tab from outside (the focus dropped to the body) comes back in', async () => {
    await openA()
    document.activeElement.blur()
    expect(tabs(1)).toEqual(['modal-close'])
  })

  it('keeps the focus when the focused control is replaced by the next step', async () => {
    await openA()
    $('#next-step').focus()
    $('#next-step').click()
    await settle()
    expect($('#back-step')).not.toBe(null)
    expect(document.activeElement).toBe($('.modal'))
    expect(tabs(1)).toEqual(['modal-close'])
  })

  it('makes the page behind inert while open, and only what it made inert is freed', async () => {
    const kept = document.createElement('div')
    kept.setAttribute('inert', '')
    document.body.appendChild(kept)
    await openA()
    expect($('#open-a').closest('[inert]')).not.toBe(null)
    expect($('#behind').closest('[inert]')).not.toBe(null)
    expect($('#a-field').closest('[inert]')).toBe(null)
    $('#a-cancel').click()
    await settle()
    expect($('#open-a').closest('[inert]')).toBe(null)
    expect(kept.hasAttribute('inert')).toBe(true)
  })
})

describe('two dialogs', () => {
  async function openBoth() {
    await openA()
    $('#open-b').focus()
    $('#open-b').click()
    await settle()
  }

  it('the top one holds the keyboard; the one below is inert', async () => {
    await openBoth()
    expect(document.activeElement.id).toBe('b-yes')
    expect(tabs(3)).toEqual(['b-no', 'modal-close', 'b-yes'])
    expect($('#a-field').closest('[inert]')).not.toBe(null)
    expect($('#b-yes').closest('[inert]')).toBe(null)
  })

  it('one Escape closes only the top one, a second the next, each giving the focus back', async () => {
    await openBoth()
    press('Escape')
    await settle()
    expect([state.a.value, state.b.value]).toEqual([true, false])
    expect(document.activeElement.id).toBe('open-b')
    expect($('#a-field').closest('[inert]')).toBe(null)
    press('Escape')
    await settle()
    expect(state.a.value).toBe(false)
    expect(document.activeElement.id).toBe('open-a')
  })

  it('an Escape that a control inside the top dialog handles itself closes no dialog', async () => {
    await openBoth()
    $('#b-yes').addEventListener('keydown', (event) => event.key === 'Escape' && event.stopPropagation())
    press('Escape')
    await settle()
    expect([state.a.value, state.b.value]).toEqual([true, true])
    $('#b-no').focus()
    press('Escape')
    await settle()
    expect([state.a.value, state.b.value]).toEqual([true, false])
  })

  it('a busy top dialog ignores Escape, and the one below does not take it either', async () => {
    await openBoth()
    state.busyB.value = true
    await settle()
    press('Escape')
    await settle()
    expect([state.a.value, state.b.value]).toEqual([true, true])
  })
})

describe('a press on the backdrop', () => {
  const backdrop = () => document.querySelectorAll('.modal-overlay')[0]
  const places = { backdrop, box: () => $('.modal-body') }

  // A mouse button going down on `down` (nothing: it went down before the
  // dialog was there) and coming up on `up`; `detail` counts the presses of
  // a (double) click.
  function pressOn(down, up, { detail = 1, button = 0 } = {}) {
    const init = { bubbles: true, cancelable: true, detail, button }
    if (down) places[down]().dispatchEvent(new MouseEvent('mousedown', init))
    places[up]().dispatchEvent(new MouseEvent('mouseup', init))
  }

  // [where it went down, where it came up, its click count, its button, whether it closes]
  it.each([
    ['backdrop', 'backdrop', 1, 0, true],
    [null, 'backdrop', 1, 0, false],
    ['backdrop', 'backdrop', 2, 0, false],
    ['box', 'backdrop', 1, 0, false],
    ['backdrop', 'box', 1, 0, false],
    ['backdrop', 'backdrop', 1, 2, false],
  ])('down on %s, up on %s, press %i of its click, button %i: closes %s', async (down, up, detail, button, closes) => {
    await openA()
    pressOn(down, up, { detail, button })
    await settle()
    expect(state.a.value).toBe(!closes)
  })

  it('a double-click whose first press opened the dialog leaves it open', async () => {
    $('#open-a').dispatchEvent(new MouseEvent('mousedown', { bubbles: true, detail: 1 }))
    $('#open-a').dispatchEvent(new MouseEvent('mouseup', { bubbles: true, detail: 1 }))
    $('#open-a').click()
    await settle()
    pressOn('backdrop', 'backdrop', { detail: 2 })
    await settle()
    expect(state.a.value).toBe(true)
    pressOn('backdrop', 'backdrop', { detail: 1 })
    await settle()
    expect(state.a.value).toBe(false)
  })

  it('closes only the top dialog, and not while it is busy', async () => {
    await openA()
    $('#open-b').click()
    await settle()
    state.busyB.value = true
    await settle()
    const top = () => document.querySelectorAll('.modal-overlay')[1]
    for (const type of ['mousedown', 'mouseup']) top().dispatchEvent(new MouseEvent(type, { bubbles: true, detail: 1 }))
    await settle()
    expect([state.a.value, state.b.value]).toEqual([true, true])
    state.busyB.value = false
    await settle()
    for (const type of ['mousedown', 'mouseup']) top().dispatchEvent(new MouseEvent(type, { bubbles: true, detail: 1 }))
    await settle()
    expect([state.a.value, state.b.value]).toEqual([true, false])
  })
})
