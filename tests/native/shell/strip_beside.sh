# Sourced by the window tests that look at the strip around the page: they
# fill `beside` with points, each "NAME STRIP PAGE [sharp]": a point of the
# strip and the page's pixel just inside the page from it (X,Y in the window,
# negative from the right or bottom edge, as x11_input takes them). A point
# marked sharp lies where a dialog's blurred backdrop mixes the page's pixel
# with its neighbours, so it is looked at only without a dialog. Needs the
# caller's `input` (x11_input on the window) and `fail`.

# Whether two RRGGBB colours are within 2 in each channel.
near() {
  local i d
  for i in 0 2 4; do
    d=$((16#${1:$i:2} - 16#${2:$i:2}))
    [ "${d#-}" -le 2 ] || return 1
  done
}

# Waits (up to 30 s) until each point of $beside (those marked sharp only
# when $2 is sharp) shows in the strip what the page shows beside it; prints
# them.
strip_matches() {  # $1 the case, $2 sharp or blurred
  local names=() args=() point name s p flag colours got deadline
  for point in "${beside[@]}"; do
    read -r name s p flag <<<"$point"
    [ "${flag:-}" = sharp ] && [ "$2" != sharp ] && continue
    names+=("$name")
    args+=("pixel:$s" "pixel:$p")
  done
  deadline=$((SECONDS + 30))
  while :; do
    colours="$(input "${args[@]}" | paste -d' ' - -)" || fail "could not read the window's pixels"
    got=ok
    while read -r s p; do near "$s" "$p" || got=no; done <<<"$colours"
    [ $got = ok ] || [ $SECONDS -ge $deadline ] && break
    sleep 0.2
  done
  paste -d' ' <(printf '%s\n' "${names[@]}") <(printf '%s\n' "$colours") |
    while read -r name s p; do printf '  %-22s strip %s page %s\n' "$name" "$s" "$p"; done
  [ $got = ok ] || fail "$1: the strip does not show what the page shows beside it"
  echo "$1: the strip shows what the page shows beside it"
}

# The page's colour at the point of $beside named $1.
page_colour() {
  local point name p
  for point in "${beside[@]}"; do
    read -r name _ p _ <<<"$point"
    [ "$name" = "$1" ] && { input pixel:$p; return; }
  done
  fail "no point named $1"
}

# Waits (up to 30 s) until the page's colour at the point of $beside named
# $1 is none of the colours $2...; prints it.
page_leaves() {
  local deadline=$((SECONDS + 30)) got
  while :; do
    got="$(page_colour "$1")"
    printf '%s\n' "${@:2}" | grep -qxF "$got" || { echo "$got"; return 0; }
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.2
  done
}

# Waits (up to 30 s) until the page's colour at the point of $beside named
# $1 is $2.
page_shows() {
  local deadline=$((SECONDS + 30))
  until [ "$(page_colour "$1")" = "$2" ]; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.2
  done
}

# The mean of the channels of an RRGGBB colour.
brightness_of() {
  echo $(((16#${1:0:2} + 16#${1:2:2} + 16#${1:4:2}) / 3))
}
