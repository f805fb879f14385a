// Tells the page when the local calendar date may have changed while it stays
// open: at the next local midnight, and whenever the window regains focus or
// becomes visible again (a machine that slept past midnight fires its timers
// late). The callback only re-reads the date; it must be cheap and idempotent.
import { msUntilNextLocalDay } from './dates.js'

// A timer never waits longer than this, so a clock moved by the user or a
// zone change is noticed within the hour.
const LONGEST_WAIT_MS = 60 * 60 * 1000
const AFTER_MIDNIGHT_MS = 1000

export function watchLocalDate(onCheck, { win = globalThis.window, doc = globalThis.document } = {}) {
  let timer = null
  let stopped = false

  function schedule() {
    if (stopped) return
    const wait = Math.min(msUntilNextLocalDay(new Date()) + AFTER_MIDNIGHT_MS, LONGEST_WAIT_MS)
    timer = setTimeout(() => {
      onCheck()
      schedule()
    }, wait)
  }

  const onWake = () => {
    if (doc?.visibilityState === 'hidden') return
    onCheck()
  }

  win?.addEventListener?.('focus', onWake)
  doc?.addEventListener?.('visibilitychange', onWake)
  schedule()

  return function stop() {
    stopped = true
    clearTimeout(timer)
    win?.removeEventListener?.('focus', onWake)
    doc?.removeEventListener?.('visibilitychange', onWake)
  }
}
