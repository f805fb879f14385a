# Sourced at the top of the window tests: skips the test (status 77) when
# xvfb-run is missing, re-runs the calling script inside a virtual display of
# its own, then gives it a fresh folder `$work` (removed at exit) holding its
# data folder and home.
if ! command -v xvfb-run >/dev/null; then
  echo "SKIP: xvfb-run is missing"
  exit 77
fi
if [ -z "${ORVANE_SMOKE_IN_XVFB:-}" ]; then
  export ORVANE_SMOKE_IN_XVFB=1
  exec xvfb-run -a -s "-screen 0 1400x900x24" "$0" "$@"
fi
# A sanitized build checks WebKit's objects too; see ubsan.supp.
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}suppressions=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/ubsan.supp"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/data" HOME="$work/home"
mkdir -p "$HOME"

# Reports a failure of the program started as `$pid` with its kept output,
# stops it and ends the test.
fail() {
  echo "FAIL: $*"
  echo "--- stdout"; cat "$work/stdout"
  echo "--- stderr"; tail -n 40 "$work/stderr"
  kill "$pid" 2>/dev/null
  exit 1
}

# Closes the window titled Orvane as a window manager would (through the
# close_window tool, $1) and expects the program `$pid` to end with status 0.
close_orvane() {
  "$1" Orvane || fail "no window titled Orvane"
  for _ in $(seq 1 60); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.25
  done
  kill -0 "$pid" 2>/dev/null && fail "closing the window did not end the process"
  wait "$pid"
  local status=$?
  [ "$status" = 0 ] || fail "orvane ended with status $status"
}
