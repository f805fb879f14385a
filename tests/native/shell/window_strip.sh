#!/usr/bin/env bash
# The strip around the page in the real window under Xvfb: on an empty data
# folder the onboarding overlay dims the page, and the strip beside the title
# bar, the sidebar and the main area is dimmed as the page beside it is; then,
# once the organisation is made, the same on the dashboard, without a dialog
# and with the 新增事件 dialog open, in the light and in the dark theme. The
# strip follows the page as drawn: from the press that opens the dialog (and
# the key that closes it) until both have changed, the strip beside the
# sidebar, sampled with the page's pixel beside it every few milliseconds, is
# never dimmed (or brightened) before the page is. A screenshot of each case
# is kept (SHOT_PREFIX-CASE.png).
# Usage: window_strip.sh ORVANE X11_INPUT CLOSE_WINDOW SHOT_PREFIX
set -uo pipefail
orvane="$1" x11_input="$2" close_window="$3" shots="$4"

for tool in sqlite3 import; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing"; exit 77; }
done
source "$(dirname "$0")/in_xvfb.sh"
source "$(dirname "$0")/strip_beside.sh"
db="$XDG_DATA_HOME/com.halvorine.orvane/events.db"

"$orvane" >"$work/stdout" 2>"$work/stderr" &
pid=$!
input() { "$x11_input" Orvane "$@"; }

# Points of the strip and the page's pixel beside them, 8 px into the page
# (on the right 18 px, past the main area's scrollbar). The title bar's left
# end holds the brand mark, which a dialog's blur spreads: looked at only
# without a dialog.
beside=(
  "top-left-corner 1,1 14,14 sharp"
  "left-title-bar 2,24 14,24 sharp"
  "top-title-bar 250,2 250,14"
  "top-right-corner -2,1 -24,14"
  "right-title-bar -3,24 -24,24"
  "left-sidebar 2,-150 14,-150"
  "bottom-left-corner 1,-2 14,-15"
  "bottom-sidebar 100,-3 100,-15"
  "bottom-main -80,-3 -80,-15"
  "bottom-right-corner -2,-2 -24,-15"
  "right-main -3,-150 -24,-150"
)
# The dashboard's 记录事件 button and the title bar's theme button.
NEW_EVENT=-89,112
THEME=-160,34

shot() { import -window root "$shots-$1.png" 2>/dev/null && echo "screenshot: $shots-$1.png"; }
# Runs the steps $2... (a press that changes the page beside the left
# sidebar's strip) while watching that strip and the page beside it, until
# both have changed; fails when they do not, or when the strip showed the
# change before the page did ($1 the case).
follows() {
  local name="$1" out page strip ahead behind
  shift
  out="$(input watch:2,-150,14,-150 "$@" follow:30000)" ||
    fail "$name: the page or the strip beside the sidebar did not change within 30 s ($out)"
  read -r _ page _ strip _ ahead _ behind _ <<<"$out"
  echo "$name: the page changed after $page ms, the strip after $strip ms ($out)"
  [ "$ahead" = 0 ] || fail "$name: the strip changed $ahead ms before the page beside it"
}
# Waits until the page's sidebar is dimmed (a dialog open: $1 dim) or not ($1 clear).
sidebar() {
  local b
  for _ in $(seq 1 60); do
    kill -0 "$pid" 2>/dev/null || fail "orvane ended early"
    b="$(brightness_of "$(page_colour left-sidebar 2>/dev/null)" 2>/dev/null)"
    case "$1" in
      dim) [ -n "$b" ] && [ "$b" -gt 60 ] && [ "$b" -lt 170 ] && return 0 ;;
      clear) [ -n "$b" ] && [ "$b" -gt 220 ] && return 0 ;;
    esac
    sleep 0.5
  done
  return 1
}

# The first run: the onboarding overlay over the page.
for _ in $(seq 1 120); do
  kill -0 "$pid" 2>/dev/null || fail "orvane ended before the page reached the core"
  [ "$(sqlite3 "$db" "SELECT count(*) FROM sqlite_master WHERE name = 'companies'" 2>/dev/null)" = 1 ] && break
  sleep 0.5
done
sidebar dim || fail "no onboarding overlay on an empty data folder"
strip_matches "onboarding overlay" blurred
shot onboarding

# Through the onboarding by the keyboard: the owner's name, Enter, then the
# recovery key is confirmed as kept.
input "type:Lin Lan" key:Return || fail "could not type into the window"
# The key panel: its copy button has the focus once it shows, and the
# overlay dims the page above the panel's card (where the form's card was).
deadline=$((SECONDS + 30))
until b="$(brightness_of "$(input pixel:640,100 2>/dev/null)" 2>/dev/null)" && [ "$b" -lt 170 ]; do
  [ $SECONDS -lt $deadline ] || fail "no key panel after the organisation was made"
  sleep 0.2
done
input key:Tab key:space key:Tab key:Return || fail "could not confirm the key"
sidebar clear || fail "the overlay is still there after the onboarding"
input point:640,300 || fail "could not point into the window"

for theme in light dark; do
  if [ $theme = dark ]; then
    title="$(page_colour top-title-bar)"
    input click:$THEME point:640,300 || fail "could not press the theme button"
    page_leaves top-title-bar "$title" >/dev/null || fail "the theme button did not change the title bar ($THEME)"
  fi
  strip_matches "dashboard, $theme" sharp
  shot "dashboard-$theme"
  follows "opening the 新增事件 dialog, $theme" click:$NEW_EVENT point:640,5
  strip_matches "新增事件 dialog, $theme" blurred
  shot "dialog-$theme"
  follows "closing the dialog, $theme" key:Escape point:640,300
  strip_matches "dialog closed, $theme" sharp
done

close_orvane "$close_window"
echo "window strip test passed"
