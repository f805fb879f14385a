// Mounting page components into the test document and letting their work run.
import { nextTick } from 'vue'

// Lets `rounds` turns of promises and Vue updates run, so that chains of
// awaited bridge calls and the renders after them have ended.
export async function settle(rounds) {
  for (let i = 0; i < rounds; i++) {
    await Promise.resolve()
    await nextTick()
  }
}

// Mounts `app` on a new element appended to the body (with the given id, if
// any) and returns `{ app, el }` for `unmount`.
export function mountApp(app, { id } = {}) {
  const el = document.createElement('div')
  if (id) el.id = id
  document.body.appendChild(el)
  app.mount(el)
  return { app, el }
}

// Unmounts what `mountApp` mounted (nothing when `mounted` is empty) and
// removes its element.
export function unmount(mounted) {
  mounted?.app.unmount()
  mounted?.el.remove()
}
