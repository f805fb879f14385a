import { afterEach, describe, expect, it } from 'vitest'
import { holdPageTabOrder, tabStep, tabbableIn } from '../../frontend/src/lib/tabOrder.js'

// A page with a button, a windowed list whose slots stand in slot order (rows
// 2, 0, 1 — as after a scroll), and a button after it.
function page() {
  document.body.innerHTML = `
    <button id="before">before</button>
    <div class="windowed-list">
      <div class="windowed-item" data-index="2"><button id="r2a">2a</button><button id="r2b">2b</button></div>
      <div class="windowed-item" data-index="0"><button id="r0">0</button></div>
      <div class="windowed-item" data-index="1"><button id="r1" disabled>1</button><a id="r1link" href="#">1</a></div>
    </div>
    <button id="after">after</button>`
}

const ids = (elements) => elements.map((el) => el.id)

// Presses Tab as a browser would: the page's handlers first, then, unless one
// of them took the key, the browser's own move in document order.
function tab(shiftKey = false) {
  const from = document.activeElement
  const event = new KeyboardEvent('keydown', { key: 'Tab', shiftKey, bubbles: true, cancelable: true })
  from.dispatchEvent(event)
  if (!event.defaultPrevented) {
    const native = [...document.querySelectorAll('button:not([disabled]), a[href]')]
    native[native.indexOf(from) + (shiftKey ? -1 : 1)]?.focus()
  }
  return event.defaultPrevented
}

let release = null
afterEach(() => {
  release?.()
  release = null
  document.body.innerHTML = ''
})

describe('tab order', () => {
  it('visits the rows of a windowed list in the order they are seen, each row in its own order', () => {
    page()
    expect(ids(tabbableIn(document.body))).toEqual(['before', 'r0', 'r1link', 'r2a', 'r2b', 'after'])
  })

  it('moves Tab and Shift+Tab through the rows as they are seen, into and out of the list', () => {
    page()
    release = holdPageTabOrder()
    const walk = (start, shiftKey, steps) => {
      document.getElementById(start).focus()
      const seen = []
      for (let i = 0; i < steps; i++) {
        tab(shiftKey)
        seen.push(document.activeElement.id)
      }
      return seen
    }
    expect(walk('before', false, 5)).toEqual(['r0', 'r1link', 'r2a', 'r2b', 'after'])
    expect(walk('after', true, 5)).toEqual(['r2b', 'r2a', 'r1link', 'r0', 'before'])
  })

  it('leaves the browser its own move where it already goes the right way, and lets go when no list holds it', () => {
    page()
    release = holdPageTabOrder()
    document.getElementById('r2a').focus()
    expect(tab()).toBe(false) // 2a → 2b is the document's order too
    release()
    release = null
    document.getElementById('before').focus()
    expect(tab()).toBe(false)
  })

  it('takes the summary of a details box', () => {
    document.body.innerHTML = `<button id="a">a</button><details><summary id="s">时间轴</summary><p>内容</p></details>`
    expect(ids(tabbableIn(document.body))).toEqual(['a', 's'])
  })
})

// A list scrolled so that rows 0 and 1 are above the view (its margin), rows
// 2 and 3 in sight and row 4 below it; the slots stand rotated. With `rows`
// [3, 0, 1, 2] the list ends at row 3, in sight.
function scrolledPage(rows = [3, 4, 0, 1, 2]) {
  document.body.innerHTML = `
    <button id="before">before</button>
    <div class="scroller" style="overflow-y: auto">
      <div class="windowed-list" tabindex="-1">
        ${rows.map((i) => `<div class="windowed-item" data-index="${i}"><button id="r${i}">${i}</button></div>`).join('')}
      </div>
    </div>
    <button id="after">after</button>`
  const place = (el, top, bottom) => (el.getBoundingClientRect = () => ({ top, bottom, left: 0, right: 100 }))
  place(document.querySelector('.scroller'), 100, 300)
  for (const i of rows) {
    const button = document.getElementById(`r${i}`)
    place(button.parentElement, 100 * i - 100, 100 * i - 40)
    place(button, 100 * i - 70, 100 * i - 50)
  }
  place(document.getElementById('before'), -500, -480)
  place(document.getElementById('after'), 400, 420)
}

describe('tab order into a scrolled list', () => {
  const cases = [
    { from: 'before', step: 1, to: 'r2', why: 'Tab enters at the first row in sight' },
    { from: 'after', step: -1, to: 'r3', why: 'Shift+Tab enters at the last row in sight' },
    { from: 'r2', step: 1, to: 'r3', why: 'within the list, row by row' },
    { from: 'r2', step: -1, to: 'r1', why: 'within the list, back into the margin' },
    { from: 'r4', step: 1, to: 'after', why: 'out of the list' },
    { from: 'list', step: 1, to: 'r2', why: 'from the list itself, on from the rows in sight' },
    { from: 'list', step: -1, to: 'r1', why: 'from the list itself, back from the rows in sight' },
    // A list that took the focus from a row whose record left goes on from that row's place.
    { from: 'list', resume: 3, step: 1, to: 'r3', why: 'from the list, Tab at the row that took the left record’s place' },
    { from: 'list', resume: 3, step: -1, to: 'r2', why: 'from the list, Shift+Tab at the row before that place' },
    { from: 'list', resume: 0, step: 1, to: 'r2', why: 'from the list, a place above the view: the first row in sight' },
    { from: 'list', resume: 0, step: -1, to: 'r1', why: 'from the list, a place above the view: back from the rows in sight' },
    { from: 'list', resume: 9, step: 1, to: 'r2', why: 'from the list, a place below the view: the first row in sight' },
    { from: 'list', resume: 9, step: -1, to: 'r3', why: 'from the list, a place below the view: the last row in sight' },
    { from: 'list', resume: 9, count: 20, step: 1, to: 'r2', why: 'from the list, a place below the view of a longer list: the first row in sight' },
    // The list's last record left: the row now last stands in its place.
    { rows: [3, 0, 1, 2], from: 'list', resume: 4, count: 4, step: 1, to: 'r3', why: 'from the list, a place past its end: Tab at the row now last' },
    { rows: [3, 0, 1, 2], from: 'list', resume: 4, count: 4, step: -1, to: 'r3', why: 'from the list, a place past its end: Shift+Tab at the row now last too' },
    { rows: [3, 0, 1, 2], from: 'list', resume: 6, count: 4, step: 1, to: 'r3', why: 'from the list, a place far past its end: Tab at the row now last' },
  ]
  for (const { rows, from, resume, count, step, to, why } of cases) {
    it(why, () => {
      scrolledPage(rows)
      const list = document.querySelector('.windowed-list')
      if (resume !== undefined) list.dataset.resume = String(resume)
      if (count !== undefined) list.dataset.count = String(count)
      const start = from === 'list' ? document.querySelector('.windowed-list') : document.getElementById(from)
      expect(tabStep(tabbableIn(document.body), start, step)?.id).toBe(to)
    })
  }

  it('moves the focus there on the page', () => {
    scrolledPage()
    release = holdPageTabOrder()
    document.querySelector('.windowed-list').focus()
    expect(tab()).toBe(true)
    expect(document.activeElement.id).toBe('r2')
    document.getElementById('before').focus()
    expect(tab()).toBe(true)
    expect(document.activeElement.id).toBe('r2')
  })
})

