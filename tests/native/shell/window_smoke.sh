#!/usr/bin/env bash
# The window smoke test: starts `orvane` under Xvfb with a fresh data folder,
# waits until the page has reached the core through the bridge (init_db has
# created the tables of events.db), keeps a screenshot, then closes the window
# the way a window manager would and expects the process to end with status 0.
# Usage: window_smoke.sh ORVANE CLOSE_WINDOW SCREENSHOT.png
set -uo pipefail
orvane="$1" close_window="$2" shot="$3"

if ! command -v sqlite3 >/dev/null; then
  echo "SKIP: sqlite3 is missing"
  exit 77
fi
source "$(dirname "$0")/in_xvfb.sh"
db="$XDG_DATA_HOME/com.halvorine.orvane/events.db"

"$orvane" >"$work/stdout" 2>"$work/stderr" &
pid=$!

tables=""
for _ in $(seq 1 120); do
  kill -0 "$pid" 2>/dev/null || fail "orvane ended before the page reached the core"
  if [ -f "$db" ]; then
    tables="$(sqlite3 "$db" "SELECT count(*) FROM sqlite_master WHERE type='table' AND name IN ('companies','events','assets','history')" 2>/dev/null || true)"
    [ "$tables" = "4" ] && break
  fi
  sleep 0.5
done
[ "$tables" = "4" ] || fail "init_db never created the tables in $db"

# Without a GPU render node OpenGL is software only (llvmpipe), and the web
# process paints with WebKit's CPU painter instead.
if ! compgen -G "/dev/dri/renderD*" >/dev/null; then
  painter=""
  for web in $(pgrep -f WebKitWebProcess); do
    env_of="$(tr '\0' '\n' <"/proc/$web/environ" 2>/dev/null)" || continue
    grep -qx "XDG_DATA_HOME=$XDG_DATA_HOME" <<<"$env_of" || continue
    painter="$(grep -x 'WEBKIT_SKIA_ENABLE_CPU_RENDERING=.*' <<<"$env_of" || echo unset)"
  done
  [ -n "$painter" ] || fail "no web process of this window found"
  [ "$painter" = "WEBKIT_SKIA_ENABLE_CPU_RENDERING=1" ] || fail "the web process paints through software OpenGL ($painter)"
fi

# Let the page settle after its first loads, then keep what it shows. A
# pause, not a wait: nothing checks the screenshot, it is kept to be looked at.
sleep 3
import -window root "$shot" || fail "no screenshot"
echo "screenshot: $shot"

close_orvane "$close_window"
grep -qx "Database path: $db" "$work/stdout" || fail "no database path line"
echo "window smoke test passed"
