// Offers a generated file (a Blob) to the user as a download under the file
// name, through a temporary link. The window asks where to save it (a save box
// opening in the user's download folder with that name); a browser does what it
// does with downloads.
//
// The blob address is released a little after the click rather than at once:
// the web view reads the blob after the click has returned, and a released
// address would end the download empty.
const RELEASE_AFTER_MS = 60_000

export function offerDownload(blob, fileName) {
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

// Gathers text into a file's content as UTF-8, a Blob of about `chunkBytes`
// at a time, so that no single step copies the whole file: the final Blob
// only strings the chunks together.
export function createBlobWriter(chunkBytes = 4 * 1024 * 1024) {
  const encoder = new TextEncoder()
  const chunks = []
  let pending = []
  let pendingBytes = 0
  function flush() {
    if (pending.length === 0) return
    chunks.push(new Blob(pending))
    pending = []
    pendingBytes = 0
  }
  return {
    write(text) {
      const bytes = encoder.encode(text)
      pending.push(bytes)
      pendingBytes += bytes.length
      if (pendingBytes >= chunkBytes) flush()
    },
    finish(type) {
      flush()
      return new Blob(chunks, { type })
    },
  }
}
