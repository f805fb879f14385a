#!/usr/bin/env bash
# Runs `orvane` built with the shell's test page twice under Xvfb on one data
# folder. Each run checks the bridge from inside the window and reports through
# a download (see page/assets/app.js); the second run must see the first run's
# local storage. The page's prompt box must be a window of its own titled
# "Orvane", answered through the keyboard. The page's open box (asked as the
# restore asks) must start in the data folder, where the backups are. Every
# download asks where to save it: the save box "保存文件" opens in the download
# folder with the page's file name, so Return saves it there; Escape saves
# nothing at all; saving over a file asks first. Closing the window must end
# each run with status 0. The runs are in Chinese, and every box's buttons,
# read through the accessibility tree, are in Chinese: GTK's own labels.
# Usage: window_checks.sh ORVANE_WITH_TEST_PAGE CLOSE_WINDOW X11_INPUT BOX_BUTTONS
set -uo pipefail
orvane="$1" close_window="$2" x11_input="$3" box_buttons="$4"

# A session bus of its own, which the accessibility tree is reached through.
if [ -z "${ORVANE_CHECKS_BUS:-}" ]; then
  command -v dbus-run-session >/dev/null || { echo "SKIP: dbus-run-session is missing"; exit 77; }
  export ORVANE_CHECKS_BUS=1
  exec dbus-run-session -- "$0" "$@"
fi
# Chinese without a generated locale: the built-in C.UTF-8 takes LANGUAGE.
export LC_ALL=C.UTF-8 LANGUAGE=zh_CN
source "$(dirname "$0")/in_xvfb.sh"
export XDG_CONFIG_HOME="$work/config"
downloads="$HOME/Downloads"
report="$downloads/orvane-shell-check.txt"
save_box="保存文件" open_box="恢复数据库"
backup="$XDG_DATA_HOME/com.halvorine.orvane/events_backup_20240301_081500.db"
mkdir -p "$(dirname "$backup")"
: >"$backup"

stop() { echo "FAIL: $*"; tail -n 40 "$work/stderr"; kill "$pid" 2>/dev/null; return 1; }

# How many windows carry the title $1.
windows_titled() { "$x11_input" "$1" count 2>/dev/null || echo 0; }

# Waits until $2 windows carry the title $1.
wait_for_windows() {
  for _ in $(seq 1 120); do
    [ "$(windows_titled "$1")" = "$2" ] && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.5
  done
  return 1
}

# Waits until the report holds its last line and that line is "runs N".
wait_for_report() {  # $1: N
  for _ in $(seq 1 60); do
    [ -s "$report" ] && grep -qx "runs $1" "$report" && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.5
  done
  return 1
}

# The files under the home folder other than the kept report, one a line.
stray_files() { find "$HOME" -type f ! -path "$report" ! -path "$HOME/.cache/*" ! -path "$HOME/.local/*" | sort; }

# Waits until the box named $1 (as a screen reader names it) shows each of
# the buttons $2..., and no box shows a button in English.
expect_buttons() {
  local got="" label missing
  for _ in $(seq 1 20); do
    got="$("$box_buttons" 2>/dev/null)"
    missing=""
    for label in "${@:2}"; do grep -qxF "$1	$label" <<<"$got" || missing="$label"; done
    [ -z "$missing" ] && ! grep -qE '	(OK|Cancel|Save|Open|Yes|No)$' <<<"$got" && return 0
    sleep 0.5
  done
  stop "the box $1 has no button $missing; the boxes show: $(tr '\n\t' '; ' <<<"$got")"
}

# Waits until the box named $1 shows a text field holding $2.
expect_text() {
  local got=""
  for _ in $(seq 1 60); do
    got="$("$box_buttons" 2>/dev/null)"
    grep -qxF "$1	text:$2" <<<"$got" && return 0
    sleep 0.5
  done
  stop "the box $1 holds no text $2; the boxes show: $(tr '\n\t' '; ' <<<"$got")"
}

run_once() {  # $1: expected run count
  local pid status
  "$orvane" >"$work/stdout" 2>"$work/stderr" &
  pid=$!
  wait_for_windows Orvane 2 || { stop "no prompt box titled Orvane"; return 1; }
  expect_buttons 问题 "取消(C)" "确定(O)" || return 1
  "$x11_input" Orvane type:kept key:Return || { stop "could not answer the prompt"; return 1; }

  # The open box: the backup's name, relative to the folder the box shows
  # ("./" opens its location entry), picks it only in the data folder.
  wait_for_windows "$open_box" 1 || { stop "no open box"; return 1; }
  expect_buttons "$open_box" "取消(C)" "打开(O)" || return 1
  "$x11_input" "$open_box" type:./events_backup_20240301_081500.db || { stop "could not type into the open box"; return 1; }
  expect_text "$open_box" ./events_backup_20240301_081500.db || return 1
  "$x11_input" "$open_box" key:Return || { stop "could not answer the open box"; return 1; }
  wait_for_windows "$open_box" 0 || { stop "the open box did not find the backup: not in the data folder"; return 1; }

  wait_for_windows "$save_box" 1 || { stop "no save box for the report"; return 1; }
  expect_buttons "$save_box" "取消(C)" "保存(S)" || return 1
  expect_text "$save_box" "$(basename "$report")" || return 1
  # The alert box that the page opened before the download.
  expect_buttons 信息 "确定(O)" || return 1
  if [ "$1" = 1 ]; then
    # Return takes the name and folder the box opened with.
    [ -z "$(stray_files)" ] || { stop "files before the save: $(stray_files)"; return 1; }
    "$x11_input" "$save_box" key:Return || { stop "could not answer the save box"; return 1; }
    wait_for_report 1 || { stop "the report was not saved as $report: $(stray_files)"; return 1; }
  else
    # Escape saves nothing; the earlier report stays as it was.
    cp "$report" "$work/kept"
    "$x11_input" "$save_box" key:Escape || { stop "could not cancel the save box"; return 1; }
    wait_for_windows "$save_box" 0 || { stop "the save box is still open"; return 1; }
    # Offered again: saving over the report asks first. The alert box goes
    # first, so that the key reaches the page.
    "$x11_input" Orvane key:Escape || { stop "could not dismiss the alert box"; return 1; }
    wait_for_windows Orvane 1 || { stop "the alert box is still open"; return 1; }
    "$x11_input" Orvane key:r || { stop "could not type into the window"; return 1; }
    wait_for_windows "$save_box" 1 || { stop "no save box for the report offered again"; return 1; }
    # The page has asked for a save since the cancelled one: what that one
    # would have written is there by now.
    [ -z "$(stray_files)" ] || { stop "a cancelled save wrote $(stray_files)"; return 1; }
    cmp -s "$report" "$work/kept" || { stop "a cancelled save changed the report"; return 1; }
    expect_text "$save_box" "$(basename "$report")" || return 1
    "$x11_input" "$save_box" key:Return || { stop "could not answer the save box"; return 1; }
    # GTK's question before replacing is a box without a title.
    wait_for_windows "" 1 || { stop "no question before the report was replaced"; return 1; }
    cmp -s "$report" "$work/kept" || { stop "the report was replaced without asking"; return 1; }
    "$x11_input" "" key:Return || { stop "could not confirm the replacement"; return 1; }
    wait_for_report 2 || { stop "the report was not replaced: $(cat "$report")"; return 1; }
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
  [ "$(grep -c '^PASS' "$report")" -ge 15 ] || { echo "FAIL: checks missing"; return 1; }
  [ -z "$(stray_files)" ] || { echo "FAIL: other files saved: $(stray_files)"; return 1; }
}

run_once 1 || exit 1
run_once 2 || exit 1
echo "window checks passed"
