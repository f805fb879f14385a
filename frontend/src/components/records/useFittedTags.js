// Measures a card's row of tag pills and tells how many show whole before a
// "+N" pill (lib/tagFit.js). The row's list holds every pill, the ones left
// out drawn nowhere but still measurable (class `rc-tag-out`), and a "+N" pill
// (`rc-tag-more`). One observer serves every card: its callbacks come after
// layout, so measuring costs no extra layout while a list scrolls.
import { onBeforeUnmount, onMounted, ref, watch } from 'vue'
import { fittingTagCount } from '../../lib/tagFit.js'

const rows = new WeakMap()
let observer = null

function observe(el, measure) {
  if (typeof ResizeObserver === 'undefined') return
  observer ??= new ResizeObserver((entries) => {
    for (const entry of entries) rows.get(entry.target)?.()
  })
  rows.set(el, measure)
  observer.observe(el)
}

function unobserve(el) {
  if (!observer) return
  observer.unobserve(el)
  rows.delete(el)
}

// `list`: the element ref of the pills' list; `titles()`: the tags' texts.
// Returns the number shown, or null (all of them) until measured.
export function useFittedTags(list, titles) {
  const shown = ref(null)

  function measure() {
    const el = list.value
    if (!el) return
    const tags = [...el.querySelectorAll('.rc-tag:not(.rc-tag-more)')]
    const more = el.querySelector('.rc-tag-more')
    shown.value = fittingTagCount(
      tags.map((tag) => tag.offsetWidth),
      el.clientWidth,
      {
        gap: parseFloat(getComputedStyle(el).columnGap) || 0,
        moreWidth: more?.offsetWidth ?? 0,
        total: titles().length,
      }
    )
  }

  // The list comes and goes with its tags; new texts are measured after the
  // next layout, as observing afresh brings one more callback.
  let observed = null
  function follow() {
    if (observed) unobserve(observed)
    observed = list.value ?? null
    if (observed) observe(observed, measure)
  }
  onMounted(follow)
  watch(titles, follow, { flush: 'post' })
  onBeforeUnmount(() => observed && unobserve(observed))

  return shown
}
