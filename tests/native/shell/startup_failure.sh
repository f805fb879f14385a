#!/usr/bin/env bash
# A fatal start-up failure prints its reason on standard error and ends the
# program with status 101; the path lines come only when the folders exist.
# Standard output that cannot be written is such a failure, named with its
# cause, in both programs; a closed standard output is not.
set -u
serve="$1"
window="$2"
dir=$(mktemp -d)
trap 'rm -rf "$dir"; [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null' EXIT
fail() { echo "$1"; [ -f "$dir/err" ] && cat "$dir/err"; exit 1; }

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
for program in "$serve" "$window"; do
  name=$(basename "$program")
  XDG_DATA_HOME="$dir/$name" timeout 20 "$program" >&4 2>"$dir/err"
  status=$?
  [ "$status" -eq 101 ] || fail "$name: exit status $status with a broken pipe for stdout, expected 101"
  grep -qx "orvane: failed printing to stdout: Broken pipe" "$dir/err" || fail "$name: no cause on stderr:"
  [ ! -e "$dir/$name/com.halvorine.orvane/events.db" ] || fail "$name: opened the database after a failed print"
done
exec 4>&-

# Without a standard output the lines go nowhere and start-up goes on: the
# database is opened and the door keeps running.
XDG_DATA_HOME="$dir/closed" "$serve" --port 0 >&- 2>"$dir/err" &
pid=$!
for _ in $(seq 300); do
  [ -e "$dir/closed/com.halvorine.orvane/events.db" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
[ -e "$dir/closed/com.halvorine.orvane/events.db" ] || fail "closed stdout: the database was not opened"
kill -0 "$pid" 2>/dev/null || fail "closed stdout: the door ended"
! grep -q "failed printing" "$dir/err" || fail "closed stdout: reported as a failure"

echo "startup failure: status 101 with its reason"
