#!/usr/bin/env bash
# The window's edges in the real window under Xvfb, driven through XTEST over
# the edge page (a content area that scrolls with a 6 px scrollbar along the
# window's right edge, as the app's does). Each column of the scrollbar's
# thumb drags it: the content scrolls and the window keeps its size. The
# strip around the page that resizes the window shows what the page shows
# just inside it (title bar, sidebar, main area; in the light and the dark
# theme; with a dialog dimming the page and without). A drag on each edge
# and each corner resizes the window from that side (without a window
# manager GTK resizes it itself).
# Maximised, the page fills the window: its scrollbar lies on the window's
# right edge and still drags.
# Usage: window_edges.sh ORVANE_WITH_EDGE_PAGE X11_INPUT CLOSE_WINDOW
set -uo pipefail
orvane="$1" x11_input="$2" close_window="$3"

source "$(dirname "$0")/in_xvfb.sh"
source "$(dirname "$0")/strip_beside.sh"
THUMB=ff00ff

"$orvane" >"$work/stdout" 2>"$work/stderr" &
pid=$!

input() { "$x11_input" Orvane "$@"; }
# Waits (up to $2 s, 30 by default) until the thumb is painted so that the
# test $1 (on its box, "X Y WIDTH HEIGHT" inside the window, in tx ty tw th)
# holds; prints the box, the last one seen when the test never held.
thumb_where() {
  local deadline=$((SECONDS + ${2:-30})) box
  while :; do
    kill -0 "$pid" 2>/dev/null || fail "orvane ended early"
    box="$(input find:$THUMB 2>/dev/null)"
    read -r tx ty tw th <<<"$box"
    [ -n "$box" ] && eval "$1" && { echo "$box"; return 0; }
    [ $SECONDS -lt $deadline ] || { echo "$box"; return 1; }
    sleep 0.2
  done
}

box="$(thumb_where true 60)" || fail "no scrollbar thumb in the window"
read -r _ _ width height <<<"$(input geometry)" || fail "no window geometry"

# Every column of the thumb, from its left to the window's right edge side.
read -r tx ty tw th <<<"$box"
[ "$tw" -ge 5 ] || fail "the thumb is $tw px wide"
for x in $(seq "$tx" $((tx + tw - 1))); do
  before="$ty"
  input drag:$x,$((ty + th / 2)),0,60 || fail "could not drag the thumb"
  box="$(thumb_where '[ "$ty" -gt "$before" ]')" ||
    fail "a drag on the thumb at x $x of $width did not scroll (thumb at y $before, then: $box)"
  read -r tx ty tw th <<<"$box"
  read -r _ _ w h <<<"$(input geometry)"
  [ "$w $h" = "$width $height" ] || fail "a drag on the thumb at x $x resized the window to $w × $h"
done
echo "the thumb drags over its whole width (x $tx–$((tx + tw - 1)) of $width)"

# The strip shows what the page shows just inside it: each point of the
# strip against the page's pixel 8 px inside the page from it (on the right,
# 18 px: past the scrollbar, which a dialog's backdrop blurs), beside the
# title bar, the line below it, the sidebar and the main area. The backdrop
# blurs the one-pixel line away, so it is looked at only without a dialog.
middle=$((height / 2))
beside=(
  "top-left-corner 1,1 14,14"
  "top 100,2 100,14"
  "top-right-corner -2,1 -24,14"
  "left-title-bar 2,30 14,30"
  "left-title-bar-line 2,54 14,54 sharp"
  "left-sidebar 2,$middle 14,$middle"
  "bottom-left-corner 1,-2 14,-15"
  "bottom-sidebar 100,-3 100,-15"
  "bottom-main $((width / 2)),-3 $((width / 2)),-15"
  "bottom-right-corner -2,-2 -24,-15"
  "right-main -3,$middle -24,$middle"
  "right-title-bar -3,30 -24,30"
)
# The title bar, its line, the sidebar and the main area differ, so that a
# strip of one colour cannot pass.
distinct() {
  local colours
  colours="$(for name in top left-title-bar-line left-sidebar right-main; do page_colour $name; done)"
  [ "$(sort -u <<<"$colours" | wc -l)" = 4 ] || fail "the edge page's parts are not of four colours: $colours"
}
strip_matches light sharp
distinct
light="$(page_colour left-sidebar)"
input key:m || fail "could not open the dialog"
dimmed="$(page_leaves left-sidebar "$light")" || fail "the dialog does not dim the page"
strip_matches "light, dialog open" blurred
input key:m key:d || fail "could not type into the window"
dark="$(page_leaves left-sidebar "$light" "$dimmed")" || fail "the dark theme does not show"
strip_matches dark sharp
distinct
input key:m || fail "could not open the dialog"
page_leaves left-sidebar "$dark" >/dev/null || fail "the dialog does not dim the page in the dark theme"
strip_matches "dark, dialog open" blurred
input key:m key:d || fail "could not close the dialog"
page_shows left-sidebar "$light" || fail "the light theme does not come back"
strip_matches "light again" sharp

# A drag 20 px inwards on each edge and corner (a point in the strip, and
# the change expected in X Y WIDTH HEIGHT).
check_resize() {  # $1 name, $2 x, $3 y, $4 dx, $5 dy, $6..$9 change
  local before after want x0 y0 w0 h0 deadline=$((SECONDS + 30))
  before="$(input geometry)"
  read -r x0 y0 w0 h0 <<<"$before"
  want="$((x0 + $6)) $((y0 + $7)) $((w0 + $8)) $((h0 + $9))"
  input drag:$2,$3,$4,$5 || fail "could not drag the $1 edge"
  until after="$(input geometry)" && [ "$after" = "$want" ]; do
    [ $SECONDS -lt $deadline ] || fail "a drag on the $1 edge took the window from $before to $after, not to $want"
    sleep 0.2
  done
  echo "$1: $before → $after"
}
check_resize right -3 $middle -20 0 0 0 -20 0
check_resize left 2 $middle 20 0 20 0 -20 0
check_resize bottom $((width / 2)) -3 0 -20 0 0 0 -20
check_resize top $((width / 2)) 2 0 20 0 20 0 -20
check_resize bottom-right -3 -3 -20 -20 0 0 -20 -20
check_resize top-left 2 2 20 20 20 20 -20 -20
check_resize top-right -3 2 -20 20 0 20 -20 -20
check_resize bottom-left 2 -3 20 -20 20 0 -20 -20

# Maximised, the page fills the window and its scrollbar lies on the edge.
input wm maximize || fail "could not maximise the window"
read -r _ _ width height <<<"$(input geometry)"
box="$(thumb_where '[ $((tx + tw)) = "$width" ]')" ||
  fail "maximised, the thumb does not end at the window's edge $width: $box"
read -r tx ty tw th <<<"$box"
before="$ty"
input drag:$((width - 1)),$((ty + th / 2)),0,60 || fail "could not drag the thumb"
thumb_where '[ "$ty" -gt "$before" ]' >/dev/null ||
  fail "maximised, a drag on the thumb at the window's last column did not scroll"

close_orvane "$close_window"
echo "window edges test passed"
