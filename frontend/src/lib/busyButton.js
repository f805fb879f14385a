// `v-busy="flag"`: a button that is busy while its work runs. It keeps the
// focus and stays in the Tab order (a `disabled` button would drop the focus
// to the page body, where Escape and Tab no longer act where the user was),
// says it is unavailable (`aria-disabled="true"`, which the style sheet shows
// like `:disabled`), and ignores every press while busy: a click, Enter or
// Space, and the implicit submit of a form. A button that must not be pressed
// for another reason (an empty form) stays `:disabled`.
//
//   <button type="button" v-busy="saving" @click="save">保存</button>

// Stops a press on a busy button before any of its own handlers sees it (a
// capture listener on the button runs before the bubbling ones).
function ignoreWhileBusy(event) {
  if (!isBusy(event.currentTarget)) return
  event.preventDefault()
  event.stopImmediatePropagation()
}

export function isBusy(button) {
  return button.getAttribute('aria-disabled') === 'true'
}

function show(button, busy) {
  if (busy) button.setAttribute('aria-disabled', 'true')
  else button.removeAttribute('aria-disabled')
}

export const vBusy = {
  mounted(button, { value }) {
    button.addEventListener('click', ignoreWhileBusy, true)
    show(button, Boolean(value))
  },
  updated(button, { value }) {
    show(button, Boolean(value))
  },
  beforeUnmount(button) {
    button.removeEventListener('click', ignoreWhileBusy, true)
  },
}
