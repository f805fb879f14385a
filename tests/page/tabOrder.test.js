import { afterEach, describe, expect, it } from 'vitest'
import { holdPageTabOrder, tabbableIn } from '../../frontend/src/lib/tabOrder.js'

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
})
