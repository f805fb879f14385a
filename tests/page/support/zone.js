// The local time zone of a page test. Node reads a new `process.env.TZ` at
// once, so a test that is about a zone names it here; afterwards the zone the
// run started in (the TZ it was given, or the system's) is back.
import { afterEach, beforeEach } from 'vitest'

function restoreZone(saved) {
  if (saved === undefined) delete process.env.TZ
  else process.env.TZ = saved
}

// Runs `fn` with the local time zone `zone` and returns what it returns (for a
// promise, the zone is restored once it settles).
export function inZone(zone, fn) {
  const saved = process.env.TZ
  process.env.TZ = zone
  let result
  try {
    result = fn()
  } catch (error) {
    restoreZone(saved)
    throw error
  }
  if (typeof result?.then === 'function') return result.finally(() => restoreZone(saved))
  restoreZone(saved)
  return result
}

// Runs every test of the enclosing `describe` (or file) in the local time zone `zone`.
export function useZone(zone) {
  let saved
  beforeEach(() => {
    saved = process.env.TZ
    process.env.TZ = zone
  })
  afterEach(() => restoreZone(saved))
}
