#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The benches' private X session (testsupport/bench/x_session.sh): a script
# that sources it gets a private folder and a display that answers, and
# however the script ends (it finishes, a command fails under set -e, it is
# sent SIGTERM or SIGINT), its Xvfb, its private bus and the processes it
# registered are gone afterwards, the display's socket too (the server ended
# in order), and nothing is left in TMPDIR.
set -uo pipefail
helper=$(cd "$(dirname "$0")/../bench" && pwd)/x_session.sh
for tool in Xvfb xprop dbus-run-session dbus-send; do
  command -v $tool >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/x-session-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL [$case]: $*"; failures=$((failures + 1)); }

# The bench: a registered child beside the Xvfb, then the ending under test.
cat >"$work/bench.sh" <<'EOF'
set -euo pipefail
. "$1"
x_session_start x-session-bench
if [ "$4" = bus ]; then x_session_bus; fi
sleep 1000 &
x_session_track $!
xprop -root >/dev/null
touch "$X_SESSION_DIR/made-by-the-bench"
# The socket's inode and change time tell it from a socket of a later server
# on the same display number.
stat -c '%i %z' "/tmp/.X11-unix/X${DISPLAY#:}" >"$2.socket"
echo "$DISPLAY $X_SESSION_DIR ${DBUS_SESSION_BUS_ADDRESS:--} $x_session_xvfb ${x_session_pids[*]}" >"$2.tmp"
mv "$2.tmp" "$2"
case $3 in
  finish) exit 0 ;;
  fail) false ;;
  signal) wait ;;
esac
EOF

# Each wait ends at its event; the bounds are for a loaded machine.
wait_until() {
  local deadline=$((SECONDS + 60))
  until "$@"; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.05
  done
}
bus_gone() {
  ! dbus-send --bus="$1" --print-reply --dest=org.freedesktop.DBus / \
    org.freedesktop.DBus.GetId >/dev/null 2>&1
}
gone() { local p; for p in "$@"; do [ ! -e "/proc/$p" ] && continue; return 1; done; }

# ending  signal  status  private bus
cases=(
  "finish -    0   -"
  "fail   -    1   -"
  "signal TERM 143 -"
  "signal INT  130 -"
  "signal TERM 143 bus"
  "fail   -    1   bus"
)
for row in "${cases[@]}"; do
  read -r ending signal want bus <<<"$row"
  case="$ending $signal $bus"
  tmp=$work/tmp-$ending-$signal-$bus
  mkdir "$tmp"
  report=$work/report-$ending-$signal-$bus
  # A script run from a terminal gets SIGINT at its default; a background
  # job of this script would ignore it.
  TMPDIR=$tmp env --default-signal=INT,TERM bash "$work/bench.sh" "$helper" "$report" "$ending" "$bus" &
  bench=$!
  if ! wait_until test -s "$report"; then
    fail "the bench did not report its session"
    kill "$bench" 2>/dev/null
    wait "$bench"
    continue
  fi
  read -r display folder address pids <"$report"
  [ "$signal" = - ] || kill -s "$signal" "$bench"
  wait "$bench"
  status=$?
  [ "$status" = "$want" ] || fail "the bench ended with $status, not $want"
  [[ $folder == "$tmp"/x-session-bench.* ]] || fail "the private folder $folder is not under TMPDIR"
  # shellcheck disable=SC2086 # a list of pids
  gone $pids || fail "processes left running: $(ps -o pid=,args= -p "${pids// /,}")"
  # The server ended in order when it removed its socket. Another test's
  # Xvfb may take the display number at once (and need not answer while it
  # starts or ends): the socket left is ours only if it is the same file.
  socket=/tmp/.X11-unix/X${display#:}
  ours=$(cat "$report.socket")
  [ -n "$ours" ] || fail "the bench did not report its socket"
  [ "$(stat -c '%i %z' "$socket" 2>/dev/null)" != "$ours" ] ||
    fail "the socket of display $display is left"
  if [ "$bus" = bus ]; then
    # dbus-run-session ends the bus daemon once its holder is gone.
    if [ "$address" = - ]; then
      fail "the bench had no bus address"
    elif ! wait_until bus_gone "$address"; then
      fail "the private bus $address still answers"
    fi
  fi
  left=$(ls -A "$tmp")
  [ -z "$left" ] || fail "left in TMPDIR: $left"
done

[ $failures = 0 ] && echo "PASS" || exit 1
