import { afterEach, describe, expect, it } from 'vitest'
import { focusHolderAt, isAtOrAfter, placeNow, trailOf } from '../../frontend/src/lib/elementPlace.js'

// A view with a title, a list with a row, and a note after it, inside a page
// box that takes the focus (tabindex -1).
function page() {
  document.body.innerHTML = `
    <div id="page" tabindex="-1">
      <section id="view">
        <h2 id="title">事件管理</h2>
        <div id="list"><div id="row"><button id="edit">编辑</button></div></div>
        <p id="note">说明</p>
      </section>
    </div>`
}

const $ = (selector) => document.querySelector(selector)
const replaceList = (html) => $('#list').replaceWith(document.createRange().createContextualFragment(html))

afterEach(() => {
  document.body.innerHTML = ''
})

describe('the place of an element that went', () => {
  // [what happened to the list, what stands in its place, who takes the focus]
  const cases = [
    { name: 'nothing: the control stays', change: () => {}, at: 'edit', holder: 'page' },
    { name: 'the row went', change: () => $('#row').remove(), at: null, holder: 'page' },
    { name: 'an empty state with a tabindex took the list’s place', change: () => replaceList('<div id="empty" tabindex="-1">暂无</div>'), at: 'empty', holder: 'empty' },
    { name: 'an empty state without one took it', change: () => replaceList('<div id="empty">暂无</div>'), at: 'empty', holder: 'page' },
    { name: 'a hidden one took it', change: () => replaceList('<div id="empty" tabindex="-1" hidden>暂无</div>'), at: 'empty', holder: 'page' },
    { name: 'the list went after its last sibling', change: () => ($('#note').remove(), $('#list').remove()), at: null, holder: 'page' },
    { name: 'the whole page went', change: () => $('#page').remove(), at: undefined, holder: null },
  ]
  for (const { name, change, at, holder } of cases) {
    it(`${name}: ${holder ? `#${holder}` : 'nobody'} takes the focus`, () => {
      page()
      const trail = trailOf($('#edit'), document.body)
      change()
      const place = placeNow(trail, document.body)
      if (at === undefined) expect(place).toBe(null)
      else expect(place.at?.id ?? null).toBe(at)
      expect(focusHolderAt(place, document.body)?.id ?? null).toBe(holder)
    })
  }

  it('never names a holder outside the root', () => {
    page()
    const trail = trailOf($('#edit'), $('#view'))
    $('#row').remove()
    const place = placeNow(trail, $('#view'))
    expect(place.parent.id).toBe('list')
    expect(focusHolderAt(place, $('#view'))).toBe(null)
  })

  it('tells what stands at or after the place, and what before it', () => {
    page()
    const trail = trailOf($('#list'), document.body)
    replaceList('<div id="empty"><button id="inside">新增</button></div>')
    const place = placeNow(trail, document.body)
    expect(['title', 'empty', 'inside', 'note'].map((id) => isAtOrAfter($(`#${id}`), place))).toEqual([false, true, true, true])
  })
})
