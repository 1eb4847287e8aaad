#!/bin/bash
# SPDX-License-Identifier: MIT
# The poll tick of Test in its real window (tester_tick_bench): sixteen
# numbers into a list of 399 lines, on a private Xvfb, once with the
# accessibility bridge off and once on, with a listener on the accessibility
# bus as a screen reader would have it. With BEFORE_BENCH=<an older build's
# tester_tick_bench> that one runs too, right after this build's, on the
# same display and bus, so the two read side by side.
#
#   [BEFORE_BENCH=OLD] tester/bench/tick.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail

build=$(realpath "${1:-build}")
rounds=${2:-51}
bench=$build/tester/bench/tester_tick_bench
here=$(dirname "$(realpath "$0")")
[ -x "$bench" ] || { echo "build tester_tick_bench in $build first" >&2; exit 2; }
before=${BEFORE_BENCH:+$(realpath "$BEFORE_BENCH")}
[ -z "$before" ] || [ -x "$before" ] || { echo "no bench at $BEFORE_BENCH" >&2; exit 2; }

# shellcheck source=../../testsupport/bench/x_session.sh
. "$here/../../testsupport/bench/x_session.sh"
x_session_start tester-tick
work=$X_SESSION_DIR
export HOME="$work" XDG_RUNTIME_DIR="$work" QT_QPA_PLATFORM=xcb
unset AT_SPI_BUS_ADDRESS SESSION_MANAGER DBUS_SESSION_BUS_ADDRESS

echo "== accessibility off"
"$bench" "$rounds"
if [ -n "$before" ]; then echo "-- before: $before"; "$before" "$rounds"; fi

echo "== accessibility on, a listener on the bus"
dbus-run-session -- /bin/sh -c '
  /usr/bin/python3 "$1" > "$2/listener.out" 2>&1 &
  listener=$!
  for _ in $(seq 100); do grep -q listening "$2/listener.out" && break; sleep 0.1; done
  QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$3" "$4"
  status=$?
  if [ "$status" = 0 ] && [ -n "$5" ]; then
    echo "-- before: $5"
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$5" "$4"
    status=$?
  fi
  kill "$listener"
  exit $status' sh "$here/atspi_listener.py" "$work" "$bench" "$rounds" "$before" 2> >(grep -v "fd limit" >&2)
