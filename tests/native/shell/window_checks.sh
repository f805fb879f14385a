#!/usr/bin/env bash
# Runs `orvane` built with the shell's test page twice under Xvfb on one data
# folder. Each run checks the bridge from inside the window and reports through
# a download (see page/assets/app.js); the second run must see the first run's
# local storage. The page's prompt box must be a window of its own titled
# "Orvane", answered through the keyboard. Closing the window must end each run
# with status 0.
# Usage: window_checks.sh ORVANE_WITH_TEST_PAGE CLOSE_WINDOW X11_INPUT
set -uo pipefail
orvane="$1" close_window="$2" x11_input="$3"

source "$(dirname "$0")/in_xvfb.sh"
export XDG_CONFIG_HOME="$work/config"
downloads="$HOME/Downloads"

run_once() {  # $1: report file name expected, $2: expected run count
  local report="$downloads/$1" pid status
  "$orvane" >"$work/stdout" 2>"$work/stderr" &
  pid=$!
  local boxes=0
  for _ in $(seq 1 120); do
    boxes="$("$x11_input" Orvane count 2>/dev/null || echo 0)"
    [ "$boxes" = 2 ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.5
  done
  if [ "$boxes" != 2 ]; then
    echo "FAIL: no prompt box titled Orvane"; tail -n 40 "$work/stderr"; kill "$pid" 2>/dev/null; return 1
  fi
  "$x11_input" Orvane type:kept key:Return || { echo "FAIL: could not answer the prompt"; kill "$pid"; return 1; }
  for _ in $(seq 1 120); do
    [ -s "$report" ] && grep -q '^runs ' "$report" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.5
  done
  if [ ! -s "$report" ]; then
    echo "FAIL: no report $report"; tail -n 40 "$work/stderr"; kill "$pid" 2>/dev/null; return 1
  fi
  cat "$report"
  # The alert box holds the window's input like any modal box: the first
  # close request dismisses it, a later one closes the window.
  "$close_window" Orvane || { echo "FAIL: no window titled Orvane"; kill "$pid"; return 1; }
  for _ in $(seq 1 60); do
    sleep 0.25
    kill -0 "$pid" 2>/dev/null || break
    "$close_window" Orvane >/dev/null 2>&1
  done
  kill -0 "$pid" 2>/dev/null && { echo "FAIL: closing the window did not end the process"; kill "$pid"; return 1; }
  wait "$pid"; status=$?
  [ "$status" = 0 ] || { echo "FAIL: status $status"; return 1; }
  grep -q '^FAIL' "$report" && return 1
  [ "$(grep -c '^PASS' "$report")" -ge 13 ] || { echo "FAIL: checks missing"; return 1; }
  grep -qx "runs $2" "$report" || { echo "FAIL: expected runs $2"; return 1; }
}

run_once "orvane-shell-check.txt" 1 || exit 1
run_once "orvane-shell-check (2).txt" 2 || exit 1
echo "window checks passed"
