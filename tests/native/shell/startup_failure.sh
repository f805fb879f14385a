#!/usr/bin/env bash
# A fatal start-up failure prints its reason on standard error and ends the
# program with status 101; the path lines come only when the folders exist.
# Standard output that is open but cannot be written (a pipe whose reader has
# gone, a descriptor open for reading only) is such a failure, named with its
# cause, in both programs, before the database is opened. Without a standard
# output both programs go on: the door serves, the window shows the page.
# Usage: startup_failure.sh ORVANE_SERVE ORVANE CLOSE_WINDOW
set -u
serve="$1" window="$2" close_window="$3"
if ! command -v sqlite3 >/dev/null; then
  echo "SKIP: sqlite3 is missing"
  exit 77
fi
source "$(dirname "$0")/in_xvfb.sh"
dir="$work"
pid=""
trap 'rm -rf "$dir"; [ -n "$pid" ] && kill "$pid" 2>/dev/null' EXIT
fail() { echo "FAIL: $1"; [ -f "$dir/err" ] && cat "$dir/err"; exit 1; }

printf 'x' > "$dir/com.halvorine.orvane"   # a file where the folder should be
XDG_DATA_HOME="$dir" timeout 20 "$serve" --port 0 >"$dir/out" 2>"$dir/err"
status=$?
[ "$status" -eq 101 ] || fail "exit status $status, expected 101"
grep -q "Failed to create data directory" "$dir/err" || fail "no reason on stderr:"
[ ! -s "$dir/out" ] || { echo "printed to stdout:"; cat "$dir/out"; exit 1; }

# Standard output a pipe whose reader has gone. The write end is opened while
# a reader holds the pipe, which is then closed, so no reader is left.
mkfifo "$dir/pipe"
exec 3<>"$dir/pipe" 4>"$dir/pipe" 3<&-
# Standard output open for reading only: writing to it fails as a closed
# descriptor would, yet it is there.
: >"$dir/read-only"
exec 5<"$dir/read-only"
for program in "$serve" "$window"; do
  name=$(basename "$program")
  for output in "4:Broken pipe" "5:Bad file descriptor"; do
    fd=${output%%:*} cause=${output#*:}
    data="$dir/$name-$fd"
    XDG_DATA_HOME="$data" timeout 60 "$program" 1>&"$fd" 2>"$dir/err"
    status=$?
    [ "$status" -eq 101 ] || fail "$name: exit status $status with stdout on descriptor $fd, expected 101 ($cause)"
    grep -qx "orvane: failed printing to stdout: $cause" "$dir/err" || fail "$name: no cause ($cause) on stderr:"
    [ ! -e "$data/com.halvorine.orvane/events.db" ] || fail "$name: opened the database after a failed print"
  done
done
exec 4>&- 5<&-

# Waits up to 60 s for the program `$pid` to have opened the database in `$1`
# (with `tables`, for the page to have made its tables through the bridge).
await_database() {
  local db="$1/com.halvorine.orvane/events.db"
  for _ in $(seq 600); do
    kill -0 "$pid" 2>/dev/null || fail "$2: the program ended"
    if [ -e "$db" ]; then
      [ "${3:-}" != tables ] && return 0
      [ "$(sqlite3 "$db" "SELECT count(*) FROM sqlite_master WHERE name = 'events'" 2>/dev/null)" = 1 ] && return 0
    fi
    sleep 0.1
  done
  fail "$2: the database was not opened${3:+ and its $3 not made}"
}

# Without a standard output the lines go nowhere and start-up goes on: the
# door opens the database and keeps running ...
XDG_DATA_HOME="$dir/closed-serve" "$serve" --port 0 >&- 2>"$dir/err" &
pid=$!
await_database "$dir/closed-serve" "door with stdout closed"
kill -0 "$pid" 2>/dev/null || fail "door with stdout closed: the door ended"
kill "$pid"; wait "$pid" 2>/dev/null; pid=""
! grep -q "failed printing" "$dir/err" || fail "door with stdout closed: reported as a failure"

# ... and the window shows the page, which reaches the core, and closes as usual.
XDG_DATA_HOME="$dir/closed-window" "$window" >&- 2>"$dir/err" &
pid=$!
await_database "$dir/closed-window" "window with stdout closed" tables
"$close_window" Orvane || fail "window with stdout closed: no window titled Orvane"
for _ in $(seq 240); do kill -0 "$pid" 2>/dev/null || break; sleep 0.25; done
kill -0 "$pid" 2>/dev/null && fail "window with stdout closed: closing the window did not end it"
wait "$pid"; status=$?; pid=""
[ "$status" -eq 0 ] || fail "window with stdout closed: ended with status $status"
! grep -q "failed printing" "$dir/err" || fail "window with stdout closed: reported as a failure"

echo "startup failure: status 101 with its reason"
