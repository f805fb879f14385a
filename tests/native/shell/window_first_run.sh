#!/usr/bin/env bash
# The first run in the real window: starts `orvane` under Xvfb on an empty
# data folder, sees the onboarding overlay darken the window (screenshot),
# types an owner name and presses Enter, finds the organisation in events.db,
# copies the recovery key and reads it back from the clipboard, ticks that the
# key is kept and enters the system through the keyboard, then sees the
# dashboard (the overlay gone, the dashboard entry active), and that the
# maximise button follows the window however it was maximised or restored,
# and only the window: a press that the window does not carry out (no window
# manager) leaves the button as it was.
# Usage: window_first_run.sh ORVANE X11_INPUT CLOSE_WINDOW SHOT_PREFIX
set -uo pipefail
orvane="$1" x11_input="$2" close_window="$3" shots="$4"

for tool in sqlite3 import convert compare; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing"; exit 77; }
done
source "$(dirname "$0")/in_xvfb.sh"
db="$XDG_DATA_HOME/com.halvorine.orvane/events.db"

"$orvane" >"$work/stdout" 2>"$work/stderr" &
pid=$!

# "R,G,B" of one pixel of a screenshot.
pixel() {
  convert "$1" -format "%[fx:int(255*p{$2}.r)],%[fx:int(255*p{$2}.g)],%[fx:int(255*p{$2}.b)]" info:
}
brightness() {  # the mean of R, G and B
  local r g b
  IFS=, read -r r g b <<<"$(pixel "$1" "$2")"
  echo $(((r + g + b) / 3))
}

# A bare part of the sidebar: light in the light theme, dimmed under the overlay.
SIDEBAR=60,600
# The right end of the dashboard entry: the primary blue while it is active.
DASHBOARD_ENTRY=150,140
# The middle of the window, where the overlay's card stands.
MIDDLE=640,410
# Near the top: inside the tall form card, outside the short key panel.
TOP=640,100

# Waits until a fresh screenshot satisfies "$@" (a test on $shot); keeps it.
wait_for_screen() {
  local name="$1"; shift
  for _ in $(seq 1 60); do
    kill -0 "$pid" 2>/dev/null || fail "orvane ended early"
    shot="$shots-$name.png"
    import -window root "$shot" 2>/dev/null && "$@" && return 0
    sleep 0.5
  done
  return 1
}
# Dimmed (not the black of a window not yet painted) around a white card.
overlay_shown() {
  local around
  around="$(brightness "$shot" $SIDEBAR)"
  [ "$around" -gt 60 ] && [ "$around" -lt 170 ] && [ "$(brightness "$shot" $MIDDLE)" -gt 230 ]
}
key_panel_shown() { overlay_shown && [ "$(brightness "$shot" $TOP)" -lt 170 ]; }
dashboard_shown() {
  local r g b
  IFS=, read -r r g b <<<"$(pixel "$shot" $DASHBOARD_ENTRY)"
  [ "$(brightness "$shot" $SIDEBAR)" -gt 220 ] && [ "$b" -gt 150 ] && [ "$r" -lt 120 ]
}

# The page has reached the core once init_db has made the tables.
for _ in $(seq 1 120); do
  kill -0 "$pid" 2>/dev/null || fail "orvane ended before the page reached the core"
  [ "$(sqlite3 "$db" "SELECT count(*) FROM sqlite_master WHERE name = 'companies'" 2>/dev/null)" = 1 ] && break
  sleep 0.5
done
wait_for_screen onboarding overlay_shown || fail "no onboarding overlay on an empty data folder ($shot)"
echo "screenshot: $shot"
[ "$(sqlite3 "$db" 'SELECT count(*) FROM companies')" = 0 ] || fail "an organisation exists before the onboarding"

# The owner's name field has the focus; Enter sends the form.
"$x11_input" Orvane "type:Lin Lan" key:Return || fail "could not type into the window"
for _ in $(seq 1 60); do
  [ "$(sqlite3 "$db" 'SELECT count(*) FROM companies' 2>/dev/null)" = 1 ] && break
  sleep 0.5
done
row="$(sqlite3 "$db" "SELECT c.name, c.org_category, p.name, p.role, length(c.recovery_key) FROM companies c JOIN persons p ON p.id = c.owner_id")"
[ "$row" = "我的企业|enterprise|Lin Lan|Owner|14" ] || fail "unexpected organisation: $row"
[ "$(sqlite3 "$db" 'SELECT count(*) FROM history')" = 3 ] || fail "not three audit rows"

# Waits until $1 windows carry the title Orvane (the main window, and a
# message box over it).
orvane_windows() {
  for _ in $(seq 1 60); do
    [ "$("$x11_input" Orvane count 2>/dev/null)" = "$1" ] && return 0
    sleep 0.5
  done
  return 1
}

# The key panel: the copy button has the focus (given before the panel is
# first drawn). Copy (the message box that confirms it takes the next
# Return), then the clipboard holds the key.
wait_for_screen key key_panel_shown || fail "no key panel after the set-up ($shot)"
"$x11_input" Orvane key:Return || fail "could not press the copy button"
orvane_windows 2 || fail "no message box after the copy"
"$x11_input" Orvane key:Return || fail "could not dismiss the message box"
orvane_windows 1 || fail "the message box is still open"
copied="$("$x11_input" Orvane clipboard)" || fail "nothing on the clipboard"
[ "$copied" = "$(sqlite3 "$db" 'SELECT recovery_key FROM companies')" ] || fail "the clipboard holds '$copied', not the key"

# Tick the box, then enter.
"$x11_input" Orvane key:Tab key:space key:Tab key:Return || fail "could not confirm the key"
wait_for_screen dashboard dashboard_shown || fail "the dashboard does not show after the onboarding ($shot)"
echo "screenshot: $shot"

MAXIMISE_BUTTON=-63,28
# The maximise button's face (30 × 28, the pointer elsewhere) from a fresh
# screenshot of the main window, whatever its size.
button_face() {
  local width height
  read -r _ _ width height <<<"$("$x11_input" Orvane geometry)" || return 1
  import -window root "$work/screen.png" && convert "$work/screen.png" -crop "${width}x${height}+0+0" +repage \
    -gravity NorthEast -crop 30x28+48+14 +repage "$1"
}
# How many pixels of the face $1 differ from those of the face $2.
faces_differ() { compare -metric AE -fuzz 10% "$1" "$2" null: 2>&1; }
# Waits until the button shows the face $1 ($2 same) or another ($2 other).
face_is() {
  local face="$work/face.png" changed
  for _ in $(seq 1 60); do
    button_face "$face" || return 1
    changed="$(faces_differ "$1" "$face")"
    [ "$2" = same ] && [ "$changed" = 0 ] && return 0
    [ "$2" = other ] && [ "$changed" != 0 ] && return 0
    sleep 0.5
  done
  return 1
}

# The bare display has no window manager, so a press on 最大化 changes
# nothing: the button still shows the one square of 最大化, not the two of 还原.
# The press is done once the window has asked to be maximised; the button
# then has a second (a press's hover fading, a wrong face appearing with the
# reply) before its face is compared: nothing to wait for when nothing may
# change.
"$x11_input" Orvane point:$MIDDLE || fail "could not point into the window"
button_face "$shots-maximise-before.png" || fail "no screenshot of the maximise button"
state="$("$x11_input" Orvane click:$MAXIMISE_BUTTON point:$MIDDLE asked:30000 sleep:1000 state)" ||
  fail "a press on 最大化 did not ask to maximise the window"
[ "$state" = normal ] || fail "the window changed without a window manager ($state)"
button_face "$shots-maximise-after.png" || fail "no screenshot of the maximise button"
changed="$(faces_differ "$shots-maximise-before.png" "$shots-maximise-after.png")"
[ "$changed" = 0 ] || fail "the maximise button changed although the window did not ($changed pixels; $shots-maximise-after.png)"

# The maximise button follows the window. x11_input plays the window
# manager's part ("wm"). Maximised by the window manager
# (as by a double press on its title bar), the button offers to restore: its
# press restores the window. Maximised by the button, then restored by the
# window manager, the button offers to maximise again.
"$x11_input" Orvane wm maximize || fail "could not maximise the window"
face_is "$shots-maximise-before.png" other || fail "maximised by the window manager, the button still offers to maximise"
"$x11_input" Orvane wm click:$MAXIMISE_BUTTON point:$MIDDLE await:normal,30000 ||
  fail "maximised by the window manager, the button did not restore the window ($("$x11_input" Orvane state))"
"$x11_input" Orvane wm click:$MAXIMISE_BUTTON point:$MIDDLE await:maximized,30000 ||
  fail "the button did not maximise the window"
"$x11_input" Orvane wm restore || fail "could not restore the window"
face_is "$shots-maximise-before.png" same || fail "restored by the window manager, the button does not offer to maximise"
"$x11_input" Orvane wm click:$MAXIMISE_BUTTON point:$MIDDLE await:maximized,30000 ||
  fail "restored by the window manager, the button did not maximise the window ($("$x11_input" Orvane state))"

close_orvane "$close_window"
echo "window first-run test passed"
