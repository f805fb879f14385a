// A scrolling box with nothing to focus inside (rows to read): it stands in
// the Tab order while its content overflows, named for screen readers, and a
// dialog's Tab visits it like a control.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createApp, h, ref } from 'vue'
import { mountApp, settle, unmount } from './support/mounting.js'
import ScrollBox from '../../frontend/src/components/common/ScrollBox.vue'
import ModalFrame from '../../frontend/src/components/common/ModalFrame.vue'
import { overflows } from '../../frontend/src/lib/scrollBox.js'

describe('overflow', () => {
  // [scroll height, client height, scroll width, client width, overflows]
  it.each([
    [220, 220, 300, 300, false],
    [0, 0, 0, 0, false],
    [221, 220, 300, 300, true],
    [680, 220, 300, 300, true],
    [220, 220, 301, 300, true],
  ])('content %i high in a box %i high, %i wide in %i: %s', (scrollHeight, clientHeight, scrollWidth, clientWidth, expected) => {
    expect(overflows({ scrollHeight, clientHeight, scrollWidth, clientWidth })).toBe(expected)
  })
})

// The sizes every `.scroll-box` reports (happy-dom lays nothing out), and the
// size watchers, which the test calls as a browser would after a layout.
const sizes = { scrollHeight: 0, clientHeight: 0 }
let watchers = []
const SIZE_KEYS = ['scrollHeight', 'clientHeight', 'scrollWidth', 'clientWidth']

beforeEach(() => {
  watchers = []
  vi.stubGlobal(
    'ResizeObserver',
    class {
      constructor(callback) {
        this.callback = callback
        watchers.push(this)
      }
      observe() {}
      disconnect() {}
    }
  )
  for (const key of SIZE_KEYS) {
    Object.defineProperty(HTMLElement.prototype, key, {
      configurable: true,
      get() {
        return this.classList.contains('scroll-box') ? (sizes[key] ?? 0) : 0
      },
    })
  }
})

let mounted = null
afterEach(() => {
  unmount(mounted)
  mounted = null
  for (const key of SIZE_KEYS) delete HTMLElement.prototype[key]
  vi.unstubAllGlobals()
  document.body.innerHTML = ''
})

async function layOut(scrollHeight, clientHeight) {
  Object.assign(sizes, { scrollHeight, clientHeight })
  for (const watcher of watchers) watcher.callback([])
  await settle(3)
}

const box = () => document.querySelector('.scroll-box')

describe('ScrollBox', () => {
  it('is a region named by its label, and stands in the Tab order only while its content overflows', async () => {
    Object.assign(sizes, { scrollHeight: 100, clientHeight: 100 })
    mounted = mountApp(createApp({ render: () => h(ScrollBox, { label: '时间轴记录' }, () => h('p', '行')) }))
    await settle(3)
    expect(box().getAttribute('role')).toBe('region')
    expect(box().getAttribute('aria-label')).toBe('时间轴记录')
    expect(box().hasAttribute('tabindex')).toBe(false)
    await layOut(680, 220)
    expect(box().getAttribute('tabindex')).toBe('0')
    await layOut(220, 220)
    expect(box().hasAttribute('tabindex')).toBe(false)
  })

  it('keeps its place while it holds the focus, so content that shrinks never drops the focus', async () => {
    Object.assign(sizes, { scrollHeight: 680, clientHeight: 220 })
    mounted = mountApp(createApp({ render: () => h(ScrollBox, { label: '负责人列表' }, () => h('p', '行')) }))
    await settle(3)
    box().focus()
    await settle(3)
    await layOut(200, 220)
    expect(box().getAttribute('tabindex')).toBe('0')
    expect(document.activeElement).toBe(box())
    box().blur()
    await settle(3)
    expect(box().hasAttribute('tabindex')).toBe(false)
  })

  it('is visited by Tab inside a dialog, between the controls around it', async () => {
    Object.assign(sizes, { scrollHeight: 680, clientHeight: 220 })
    const open = ref(true)
    mounted = mountApp(
      createApp({
        render: () =>
          open.value &&
          h(
            ModalFrame,
            { title: '编辑事件', onClose: () => (open.value = false) },
            {
              default: () => [
                h('input', { id: 'title' }),
                h(ScrollBox, { label: '时间轴记录' }, () => h('ul', [h('li', '创建')])),
              ],
              footer: () => h('button', { id: 'save' }, '保存'),
            }
          ),
      })
    )
    await settle(5)
    expect(document.activeElement.id).toBe('title')
    const seen = []
    for (let i = 0; i < 3; i++) {
      document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { key: 'Tab', bubbles: true, cancelable: true }))
      seen.push(document.activeElement.id || document.activeElement.getAttribute('aria-label'))
    }
    expect(seen).toEqual(['时间轴记录', 'save', '关闭'])
  })
})
