// The keys an input method takes for itself. While it composes text (pinyin
// into Chinese characters) a key goes to the composition, and the Enter that
// ends it only commits the text: a field that acts on Enter must not act on
// that one, only on a plain Enter after. Every field that acts on a key asks
// `isCompositionKey(keydown)` first.
//
// The engines mark the composition's keys differently. Chromium sends the
// keydown before the composition ends, with `isComposing` and key code 229.
// WebKit ends the composition first (compositionend), then sends the keydown
// of the key that ended it, with key code 229 but `isComposing` already false;
// the keydown comes in the same turn of the event loop as the compositionend,
// so a keydown in the field whose composition ended in this turn is the
// composition's whatever its key code.

// The element whose composition ended in this turn of the event loop, or null.
let endedIn = null
let ends = 0

function onCompositionEnd(event) {
  endedIn = event.target
  const end = ++ends
  setTimeout(() => {
    if (end === ends) endedIn = null
  }, 0)
}

if (typeof document !== 'undefined') document.addEventListener('compositionend', onCompositionEnd, true)

// Whether the keydown `event` belongs to an input method's composition: a key
// pressed while it composes, or the key that ended it.
export function isCompositionKey(event) {
  return event.isComposing || event.keyCode === 229 || (endedIn !== null && event.target === endedIn)
}
