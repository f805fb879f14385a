// The reply of a form's add belongs to the form it was sent from: it empties
// (or closes) that form only while the form still holds what was sent. A form
// closed since holds another object (one that opens again starts afresh), and
// one the user has typed in since holds a new entry begun while the add was
// under way; the reply leaves either as it is.

// What `form` (an object of texts) holds when its add is sent.
export function sentForm(form) {
  return { form, texts: { ...form } }
}

// Whether `form`, the form's object now, is still as `sent` recorded it.
export function stillAsSent(form, sent) {
  if (form !== sent.form) return false
  const keys = new Set([...Object.keys(form), ...Object.keys(sent.texts)])
  return [...keys].every((key) => form[key] === sent.texts[key])
}
