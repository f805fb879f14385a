// A key that a control acts on when it is released (keyup) belongs to the
// control where it went down. The Enter or Escape that closes a dialog goes
// down in the dialog and comes up wherever the dialog gave the focus back:
// that release is no press of the control there, and neither is the Enter
// that an input method takes to end a composition.
//
//   <input v-key-release:Enter="onEnter" />
//
// calls `onEnter(keyup)` for an Enter pressed and released in the input while
// it kept the focus (a key of a composition is the input method's:
// lib/composition.js).
import { isCompositionKey } from './composition.js'

// The keys that went down on one element and are not yet released there.
export function pressTracker() {
  const down = new Set()
  return {
    keydown(event) {
      if (!isCompositionKey(event)) down.add(event.key)
    },
    // Whether this keyup ends a press that went down here.
    keyup(event) {
      return down.delete(event.key) && !event.isComposing
    },
    // The element lost the focus: what went down here is released elsewhere.
    blur() {
      down.clear()
    },
  }
}

const bound = new WeakMap()

export const vKeyRelease = {
  mounted(el, { arg, value }) {
    const tracker = pressTracker()
    const entry = { act: value }
    entry.listeners = {
      keydown: (event) => tracker.keydown(event),
      keyup: (event) => {
        if (tracker.keyup(event) && event.key === arg) entry.act(event)
      },
      blur: () => tracker.blur(),
    }
    for (const [type, listener] of Object.entries(entry.listeners)) el.addEventListener(type, listener)
    bound.set(el, entry)
  },
  updated(el, { value }) {
    bound.get(el).act = value
  },
  beforeUnmount(el) {
    for (const [type, listener] of Object.entries(bound.get(el).listeners)) el.removeEventListener(type, listener)
    bound.delete(el)
  },
}
