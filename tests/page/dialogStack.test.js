// Dialogs hold the keyboard: a page with a button that opens dialog A, whose
// body has a field and a button that opens dialog B inside it (a confirm step
// over an editor). Keys are sent the way the browser sends them, to the
// focused element.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createApp, h, ref } from 'vue'
import { mountApp, settle as settleRounds, unmount } from './support/mounting.js'
import ModalFrame from '../../frontend/src/components/common/ModalFrame.vue'
import WindowedList from '../../frontend/src/components/common/WindowedList.vue'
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

  it('Tab after the focus dropped to the body goes on from the control that had it', async () => {
    await openA()
    document.activeElement.blur()
    expect(tabs(1)).toEqual(['open-b'])
  })

  it('keeps the focus when the focused control is replaced by the next step, and Tab goes on from its place', async () => {
    await openA()
    $('#next-step').focus()
    $('#next-step').click()
    await settle()
    expect($('#back-step')).not.toBe(null)
    expect(document.activeElement).toBe($('.modal'))
    expect(tabs(1)).toEqual(['back-step'])
    $('#back-step').click()
    await settle()
    expect(document.activeElement).toBe($('.modal'))
    expect(tabs(1, true)).toEqual(['open-b'])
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

// A dialog with a part that opens inside it (a quick-add box: a container
// with a tabindex that closes itself on Escape) between a toggle and a field.
describe('a lost focus inside a dialog', () => {
  let part
  function mountPartPage() {
    unmount(mounted)
    document.body.innerHTML = ''
    part = { open: ref(true), go: ref(true), dialog: ref(true) }
    const Page = {
      setup() {
        const onPartKeydown = (event) => {
          if (event.key !== 'Escape') return
          event.stopPropagation()
          part.open.value = false
        }
        return () =>
          h('div', [
            h('button', { id: 'opener' }, 'open'),
            part.dialog.value &&
              h(
                ModalFrame,
                { title: 'P', onClose: () => (part.dialog.value = false) },
                {
                  default: () => [
                    h('input', { id: 'first' }),
                    h('div', { class: 'row' }, [h('button', { id: 'toggle' }, '收起')]),
                    part.open.value &&
                      h('div', { class: 'part', tabindex: '-1', onKeydown: onPartKeydown }, [
                        h('input', { id: 'part-name' }),
                        h('div', [
                          part.go.value && h('button', { id: 'part-go' }, '添加'),
                          h('button', { id: 'part-cancel' }, '取消'),
                        ]),
                      ]),
                    h('input', { id: 'after' }),
                  ],
                }
              ),
          ])
      },
    }
    mounted = mountApp(createApp(Page))
  }

  const cases = [
    {
      name: 'a control of the open part goes away',
      from: '#part-go',
      lose: () => (part.go.value = false),
      holder: '.part',
      tab: 'part-cancel',
      shiftTab: 'part-name',
      escapeCloses: 'part',
    },
    {
      name: 'the focus drops to the page body from inside the part',
      from: '#part-name',
      lose: () => document.activeElement.blur(),
      holder: '#part-name',
      tab: 'part-go',
      shiftTab: 'toggle',
      escapeCloses: 'part',
    },
    {
      name: 'the part closes around the focus',
      from: '#part-go',
      lose: () => (part.open.value = false),
      holder: '.modal',
      tab: 'after',
      shiftTab: 'toggle',
      escapeCloses: 'dialog',
    },
    {
      name: 'a control outside the part goes away',
      from: '#toggle',
      lose: () => $('#toggle').remove(),
      holder: '.modal',
      tab: 'part-name',
      shiftTab: 'first',
      escapeCloses: 'dialog',
    },
  ]
  for (const { name, from, lose, holder, tab, shiftTab, escapeCloses } of cases) {
    describe(`when ${name}`, () => {
      async function lost() {
        mountPartPage()
        await settle()
        $(from).focus()
        lose()
        await settle()
      }

      it(`the nearest part still open takes it (${holder})`, async () => {
        await lost()
        // The body is where a key would find it when nothing took the focus back.
        if (document.activeElement === document.body) press('Shift')
        expect(document.activeElement).toBe($(holder))
      })

      it(`Tab goes on to ${tab}, Shift+Tab back to ${shiftTab}`, async () => {
        await lost()
        expect(tabs(1)).toEqual([tab])
        await lost()
        expect(tabs(1, true)).toEqual([shiftTab])
      })

      it(`Escape closes only the ${escapeCloses}`, async () => {
        await lost()
        press('Escape')
        await settle()
        if (escapeCloses === 'part') expect([part.open.value, part.dialog.value]).toEqual([false, true])
        else expect(part.dialog.value).toBe(false)
      })
    })
  }
})

// A windowed list of records, each with 编辑 (opens a dialog on it) and 撤销,
// and its empty state (which can hold the focus) while it has none; while the
// dialog is open the list changes under it (a save that reorders or filters
// the list), then the dialog closes.
describe('closing a dialog opened from a windowed list', () => {
  const records = (n) => Array.from({ length: n }, (_, i) => ({ id: i + 1, name: `记录${i + 1}` }))
  let page

  function mountListPage(items) {
    unmount(mounted)
    document.body.innerHTML = ''
    page = { items: ref(items), editing: ref(null) }
    const Page = {
      setup() {
        return () =>
          h('div', [
            h('button', { id: 'add' }, '新增'),
            page.items.value.length === 0
              ? h('p', { class: 'empty', tabindex: '-1' }, '暂无记录')
              : h(
                  WindowedList,
                  { items: page.items.value, itemHeight: 40 },
                  {
                    default: ({ item }) =>
                      h('div', { class: 'card' }, [
                        h('button', { 'data-action': 'edit', onClick: () => (page.editing.value = item) }, '编辑'),
                        h('button', { 'data-action': 'revoke', onClick: () => (page.editing.value = item) }, '撤销'),
                      ]),
                  }
                ),
            page.editing.value &&
              h(ModalFrame, { title: '编辑', onClose: () => (page.editing.value = null) }, { default: () => h('input') }),
          ])
      },
    }
    mounted = mountApp(createApp(Page))
  }

  const row = (id) => $(`.windowed-item[data-key="${id}"]`)
  const moveToEnd = (list, id) => [...list.filter((r) => r.id !== id), list.find((r) => r.id === id)]

  const cases = [
    { name: 'nothing changed', control: 'edit', change: (list) => list, back: 'edit' },
    { name: 'the list reloaded the same records', control: 'edit', change: (list) => list.map((r) => ({ ...r })), back: 'edit' },
    { name: 'the record moved within the drawn rows', control: 'edit', change: (list) => moveToEnd(list, 2), back: 'edit' },
    { name: 'the record moved within the drawn rows (from 撤销)', control: 'revoke', change: (list) => moveToEnd(list, 2), back: 'revoke' },
    { name: 'the record moved out of the drawn rows', count: 500, control: 'edit', change: (list) => moveToEnd(list, 2), back: 'list' },
    { name: 'the record left the list (filtered out)', control: 'edit', change: (list) => list.filter((r) => r.id !== 2), back: 'list' },
    { name: 'the list was replaced by other records', control: 'edit', change: () => records(3).map((r) => ({ ...r, id: r.id + 100 })), back: 'list' },
    { name: 'every record left (the empty state stands in the list’s place)', control: 'edit', change: () => [], back: 'empty' },
  ]
  for (const { name, count = 6, control, change, back } of cases) {
    const where = { list: 'the list', empty: 'the empty state' }[back] ?? `record 2's ${control}`
    it(`${name}: the focus goes to ${where}, never to another record`, async () => {
      mountListPage(records(count))
      await settle()
      const opener = row(2).querySelector(`[data-action="${control}"]`)
      opener.focus()
      opener.click()
      await settle()
      expect(document.activeElement.closest('.modal')).not.toBe(null)
      page.items.value = change(page.items.value)
      await settle()
      page.editing.value = null
      await settle()
      const focused = document.activeElement
      if (back === 'list') expect(focused).toBe($('.windowed-list'))
      else if (back === 'empty') expect(focused).toBe($('.empty'))
      else {
        expect(focused.dataset.action).toBe(back)
        expect(focused.closest('.windowed-item').dataset.key).toBe('2')
      }
    })
  }

  it('a dialog opened from the list itself (a press on a card) gives the focus back to the list', async () => {
    mountListPage(records(6))
    await settle()
    $('.windowed-list').focus()
    page.editing.value = page.items.value[1]
    await settle()
    page.items.value = moveToEnd(page.items.value, 1)
    await settle()
    page.editing.value = null
    await settle()
    expect(document.activeElement).toBe($('.windowed-list'))
  })
})
