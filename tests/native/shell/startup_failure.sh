#!/usr/bin/env bash
# A fatal start-up failure prints its reason on standard error and ends the
# program with status 101; the path lines come only when the folders exist.
set -u
serve="$1"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
printf 'x' > "$dir/com.halvorine.orvane"   # a file where the folder should be
XDG_DATA_HOME="$dir" timeout 20 "$serve" --port 0 >"$dir/out" 2>"$dir/err"
status=$?
if [ "$status" -ne 101 ]; then echo "exit status $status, expected 101"; exit 1; fi
grep -q "Failed to create data directory" "$dir/err" || { echo "no reason on stderr:"; cat "$dir/err"; exit 1; }
[ ! -s "$dir/out" ] || { echo "printed to stdout:"; cat "$dir/out"; exit 1; }
echo "startup failure: status 101 with its reason"
