import { isDialogOpen } from './dialogStack.js'

// Ctrl+K / Cmd+K puts the focus into the header's search box, unless a dialog
// holds the keyboard (the page behind it takes no keys).
export function handleSearchShortcut(event, doc = document) {
  if (!(event.ctrlKey || event.metaKey) || event.key !== 'k') return
  event.preventDefault()
  if (isDialogOpen()) return
  const box = [...doc.querySelectorAll('input')].find((input) => (input.placeholder ?? '').includes('搜索'))
  box?.focus()
}
