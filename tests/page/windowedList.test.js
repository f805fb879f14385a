import { afterEach, describe, expect, it } from 'vitest'
import { createApp, h, nextTick, ref } from 'vue'
import WindowedList from '../../frontend/src/components/common/WindowedList.vue'

let mounted = null

afterEach(() => {
  mounted?.app.unmount()
  mounted?.el.remove()
  mounted = null
})

function mountList(props) {
  const items = ref(props.items)
  const el = document.createElement('div')
  document.body.appendChild(el)
  const app = createApp({
    render: () =>
      h(
        WindowedList,
        { ...props, items: items.value },
        { default: ({ item, index }) => h('span', { class: 'cell', 'data-i': index }, item.name) }
      ),
  })
  app.mount(el)
  mounted = { app, el }
  return { el, items }
}

const many = (n) => Array.from({ length: n }, (_, i) => ({ id: i + 1, name: `第${i + 1}项` }))

describe('WindowedList', () => {
  it('draws a screenful of 100,000 items, not all of them, with the full height reserved', async () => {
    const { el } = mountList({ items: many(100000), itemHeight: 100, gap: 12 })
    await nextTick()
    const cells = el.querySelectorAll('.cell')
    expect(cells.length).toBeGreaterThan(0)
    expect(cells.length).toBeLessThan(40)
    expect(cells[0].textContent).toBe('第1项')
    expect(el.querySelector('.windowed-list').style.height).toBe(`${100000 * 112 - 12}px`)
  })

  it('draws record text as text', async () => {
    const { el } = mountList({ items: [{ id: 1, name: '<b>粗</b>' }], itemHeight: 40 })
    await nextTick()
    expect(el.querySelector('b')).toBeNull()
    expect(el.querySelector('.cell').textContent).toBe('<b>粗</b>')
  })

  it('follows a replaced list and an empty one', async () => {
    const { el, items } = mountList({ items: many(3), itemHeight: 40 })
    await nextTick()
    expect(el.querySelectorAll('.cell').length).toBe(3)
    items.value = []
    await nextTick()
    expect(el.querySelectorAll('.cell').length).toBe(0)
    expect(el.querySelector('.windowed-list').style.height).toBe('0px')
  })
})

describe('WindowedList slots', () => {
  function mountButtons(list, onPress = () => {}) {
    const items = ref(list)
    const el = document.createElement('div')
    document.body.appendChild(el)
    const app = createApp({
      render: () =>
        h(
          WindowedList,
          { items: items.value, itemHeight: 40 },
          {
            default: ({ item }) =>
              h('button', { class: 'cell', 'data-id': item.id, onClick: () => onPress(item.id) }, item.name),
          }
        ),
    })
    app.mount(el)
    mounted = { app, el }
    return { el, items }
  }

  it('keeps the focus on a row whose record stays, and hands it to the list when its slot shows another', async () => {
    const [a, b, c] = many(3)
    const { el, items } = mountButtons([a, b, c])
    await nextTick()
    el.querySelector('[data-id="2"]').focus()
    items.value = [a, b, c, ...many(6).slice(3)]
    await nextTick()
    expect(document.activeElement?.dataset.id).toBe('2')
    // A reload brings the same records as new objects.
    items.value = items.value.map((item) => ({ ...item }))
    await nextTick()
    expect(document.activeElement?.dataset.id).toBe('2')
    items.value = [a, { id: 9, name: '别的' }, c]
    await nextTick()
    const list = el.querySelector('.windowed-list')
    expect(document.activeElement).toBe(list)
    // Tab goes on from the place of the record that left, until the list lets the focus go.
    expect(list.dataset.resume).toBe('1')
    el.querySelector('[data-id="3"]').focus()
    expect(list.dataset.resume).toBe(undefined)
  })

  it('says how many items it has; a focused last row whose record left leaves its place past the new end', async () => {
    const [a, b, c] = many(3)
    const { el, items } = mountButtons([a, b, c])
    await nextTick()
    const list = el.querySelector('.windowed-list')
    expect(list.dataset.count).toBe('3')
    el.querySelector('[data-id="3"]').focus()
    items.value = [a, b]
    await nextTick()
    expect(document.activeElement).toBe(list)
    expect([list.dataset.resume, list.dataset.count]).toEqual(['2', '2'])
  })

  // A view that shows its empty state in the list's place once the list has no
  // records (`holds`: whether that can take the focus), with a field before.
  function mountView(list, { holds }) {
    const items = ref(list)
    const el = document.createElement('div')
    document.body.appendChild(el)
    const app = createApp({
      render: () =>
        h('section', [
          h('input', { id: 'search' }),
          items.value.length === 0
            ? h('p', { class: 'empty', tabindex: holds ? '-1' : undefined }, '暂无')
            : h(
                WindowedList,
                { items: items.value, itemHeight: 40 },
                { default: ({ item }) => h('button', { 'data-id': item.id }, item.name) }
              ),
        ]),
    })
    app.mount(el)
    mounted = { app, el }
    return { el, items }
  }

  const goings = [
    { name: 'a row of the list has it', focus: '[data-id="1"]', holds: true, to: '.empty' },
    { name: 'the list itself has it', focus: '.windowed-list', holds: true, to: '.empty' },
    { name: 'a row has it, but the empty state cannot hold it', focus: '[data-id="1"]', holds: false, to: null },
    { name: 'a field outside the list has it', focus: '#search', holds: true, to: '#search' },
  ]
  for (const { name, focus, holds, to } of goings) {
    it(`a list that goes when ${name}: the focus goes to ${to ?? 'nobody'}`, async () => {
      const { el, items } = mountView(many(1), { holds })
      await nextTick()
      el.querySelector(focus).focus()
      items.value = []
      await nextTick()
      await nextTick()
      if (to === null) expect(document.activeElement).toBe(document.body)
      else expect(document.activeElement).toBe(el.querySelector(to))
    })
  }

  it('marks each drawn row with its record\'s id', async () => {
    const { el } = mountButtons(many(3))
    await nextTick()
    expect([...el.querySelectorAll('.windowed-item')].map((slot) => slot.dataset.key)).toEqual(['1', '2', '3'])
  })

  // A pointer press that goes down on one record's button and comes up after
  // the list has changed under it.
  const cases = [
    { name: 'the slot shows another record', next: (a, b, c) => [a, { id: 9, name: '别的' }, c], acts: [] },
    { name: 'the slot shows the same record, reloaded', next: (a, b, c) => [a, { ...b }, c], acts: [2] },
    { name: 'nothing changed', next: (a, b, c) => [a, b, c], acts: [2] },
  ]
  for (const { name, next, acts } of cases) {
    it(`acts on the pressed record or on none when, before the release, ${name}`, async () => {
      const pressed = []
      const [a, b, c] = many(3)
      const { el, items } = mountButtons([a, b, c], (id) => pressed.push(id))
      await nextTick()
      const button = el.querySelector('[data-id="2"]')
      button.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }))
      items.value = next(a, b, c)
      await nextTick()
      button.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, detail: 1 }))
      expect(pressed).toEqual(acts)
    })
  }

  it('lets a click from the keyboard act on the focused row', async () => {
    const pressed = []
    const { el } = mountButtons(many(3), (id) => pressed.push(id))
    await nextTick()
    el.querySelector('[data-id="3"]').dispatchEvent(new MouseEvent('click', { bubbles: true, detail: 0 }))
    expect(pressed).toEqual([3])
  })
})
