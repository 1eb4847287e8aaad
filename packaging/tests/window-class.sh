#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Starts each built program under its own Xvfb display and checks that its
# window's WM_CLASS is the StartupWMClass of its desktop entry, so that a
# desktop's dock and task bar put the window under its menu entry and icon.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

: "${CIDBOX_BUILD_DIR:?}" "${CIDBOX_SOURCE_DIR:?}" "${CIDBOX_APP_ID_PREFIX:?}"
read -r -a apps <<<"${CIDBOX_APPS:-}"
[ ${#apps[@]} -gt 0 ] || { echo "SKIP: no program is built"; exit 77; }
for tool in Xvfb xdotool xprop; do
  command -v $tool >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/cidbox-wmclass.XXXXXX")
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
private_box "$work/box"

# -noreset: a program started while the server resets after its last
# client left cannot connect.
exec 3>"$work/display"
Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1024x768x24 >"$work/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
# Each wait ends at its event; the bounds are for a loaded machine running
# a sanitizer build.
deadline=$((SECONDS + 30))
while [ ! -s "$work/display" ] && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
[ -s "$work/display" ] || { cat "$work/xvfb.log"; fail "Xvfb started"; finish; }
export DISPLAY=:$(head -n1 "$work/display")

for prog in "${apps[@]}"; do
  desktop=$CIDBOX_SOURCE_DIR/packaging/desktop/$CIDBOX_APP_ID_PREFIX.$prog.desktop
  want=$(desktop_key "$desktop" StartupWMClass)
  env "${box_env[@]}" QT_QPA_PLATFORM=xcb "$CIDBOX_BUILD_DIR/bin/$prog" >"$work/$prog.log" 2>&1 &
  pid=$!
  pids+=($pid)
  got=
  deadline=$((SECONDS + 60))
  while [ $SECONDS -lt $deadline ] && kill -0 $pid 2>/dev/null; do
    for w in $(xdotool search --onlyvisible --pid $pid 2>/dev/null); do
      got=$(xprop -id "$w" WM_CLASS 2>/dev/null | sed -n 's/^WM_CLASS(STRING) = "[^"]*", "\([^"]*\)"$/\1/p')
      [ -n "$got" ] && break 2
    done
    sleep 0.1
  done
  [ -n "$got" ] || cat "$work/$prog.log"
  check "$prog window class \"$got\" is StartupWMClass \"$want\" of its desktop entry" \
    test -n "$want" -a "$got" = "$want"
  kill $pid 2>/dev/null; wait $pid 2>/dev/null
done

finish
