// Encodes the JSON export off the page's thread. The page sends the text in
// pieces, in order ({kind: 'text', text}), and then {kind: 'finish'}; the
// worker answers {kind: 'done', blob} with the pieces as one UTF-8 file, or
// {kind: 'failed', message}. It says {kind: 'ready'} once loaded, so the page
// knows it runs.
import { JSON_MEDIA_TYPE } from '../lib/exports.js'
import { createBlobWriter } from '../lib/download.js'

let file = createBlobWriter()

self.onmessage = ({ data }) => {
  try {
    if (data?.kind === 'text') {
      file.write(data.text)
    } else if (data?.kind === 'finish') {
      const blob = file.finish(JSON_MEDIA_TYPE)
      file = createBlobWriter()
      self.postMessage({ kind: 'done', blob })
    }
  } catch (err) {
    file = createBlobWriter()
    self.postMessage({ kind: 'failed', message: err?.message ?? '' })
  }
}

self.postMessage({ kind: 'ready' })
