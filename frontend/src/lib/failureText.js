// The failure text an alert shows: the failure's own message when it carries
// one (an error raised in the page), otherwise the action's fixed text (a
// rejected command is a plain text without a message).
export function failureText(err, fixed) {
  return err && typeof err === 'object' && typeof err.message === 'string' && err.message !== '' ? err.message : fixed
}
