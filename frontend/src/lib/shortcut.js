// Ctrl+K / Cmd+K puts the focus into the header's search box.
export function handleSearchShortcut(event, doc = document) {
  if (!(event.ctrlKey || event.metaKey) || event.key !== 'k') return
  event.preventDefault()
  const box = [...doc.querySelectorAll('input')].find((input) => (input.placeholder ?? '').includes('搜索'))
  box?.focus()
}
