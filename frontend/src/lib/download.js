// Offers generated content to the user as a download: a blob under the file
// name, through a temporary link. The window saves it into the user's download
// folder; a browser does what it does with downloads.
//
// The blob address is released a little after the click rather than at once:
// the web view reads the blob after the click has returned, and a released
// address would end the download empty.
const RELEASE_AFTER_MS = 60_000

export function offerDownload(parts, fileName, type) {
  const blob = parts instanceof Blob ? parts : new Blob(parts, { type })
  const url = URL.createObjectURL(blob)
  const link = document.createElement('a')
  link.href = url
  link.download = fileName
  link.rel = 'noopener'
  link.style.display = 'none'
  document.body.appendChild(link)
  link.click()
  link.remove()
  setTimeout(() => URL.revokeObjectURL(url), RELEASE_AFTER_MS)
}
