// The reply of a form's add belongs to the form it was sent from, as it was
// sent: the entry it stored leaves that form, and what the user typed while
// the add was under way stays. A form closed since holds another object (one
// that opens again starts afresh) and is left as it is.

// What `form` (an object of texts) holds when its add is sent.
export function sentForm(form) {
  return { form, texts: { ...form } }
}

// Whether `form`, the form's object now, is still as `sent` recorded it.
function stillAsSent(form, sent) {
  if (form !== sent.form) return false
  const keys = new Set([...Object.keys(form), ...Object.keys(sent.texts)])
  return [...keys].every((key) => form[key] === sent.texts[key])
}

// Once the add of `sent` has landed: empties each field of `form` that still
// holds the text that was sent, so a stored entry never stays in the form to
// be added again, and keeps each field typed in since. True when nothing was
// typed since (the form held only the entry sent, now emptied), so a form that
// closes after its add may close.
export function emptySent(form, sent) {
  if (form !== sent.form) return false
  const untouched = stillAsSent(form, sent)
  for (const [key, text] of Object.entries(sent.texts)) {
    if (form[key] === text) form[key] = ''
  }
  return untouched
}
