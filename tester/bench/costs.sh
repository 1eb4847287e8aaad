#!/bin/bash
# SPDX-License-Identifier: MIT
# Test's costs beside an empty Qt window that runs a 200 ms and a 1000 ms
# timer (tester_bench_empty_window), in one run on one private Xvfb, with
# the real driver's simulated box (four lines, no calls):
#   start-up   exec -> first window mapped, the programs in turn;
#   memory     VmRSS and RssAnon SETTLE seconds after the map;
#   idle CPU   time on a CPU over CPU_S seconds after that, all at once.
# ROUNDS rounds; medians and the ratios to the empty window are printed.
# Beside them, the same window with one clock label (a line of Chinese text
# in a Song face, set anew each second): what drawing text costs by itself;
# and the floor, the same window repainting one rectangle of the clock's size
# in another colour each second (tester_bench_empty_window rect): the least a
# window shows anew each second through Qt's widgets.
# Then that clock window with the label's text set before its first map
# (label), the start-up's floor: the text change starts the accessibility
# bridge before the map, as any control's text does (the label's fixed size
# needs no font before then). Where the build has Test's subset of the Song
# face, the clock window with its label in it (subset): what one line of
# text costs at least.
#
#   tester/bench/costs.sh [BUILD_DIR] [ROUNDS] [CPU_S]
#
# ATSPI=1 runs every program on a private session bus with the
# accessibility bridge on, as on a desktop with a screen reader (the first
# round checks that Test is listed on the accessibility bus). DESKTOP=1
# runs them as on a common desktop: a private session bus with the
# accessibility bus running but no screen reader. Each program's bridge
# asks the session bus whether it is wanted, finds the accessibility bus
# (under X also through the root window's AT_SPI_BUS) and connects to it,
# but stays off: it registers nothing and sends no events (no screen
# reader or accessibility setting, checked before the first round).
# With neither there is no session bus: libdbus then starts one for the X
# display (dbus-launch), which each program asks for when its bridge
# starts, a window with child widgets before its first map, the empty one
# after it.
#
# SETTLE (default 3) is the wait after the map; TEST_BIN another Test to
# measure (an older build, with its lib/ beside its bin/); BEFORE_BIN a
# second Test measured in the same rounds (an older build, for a before and
# after in one run; it has a session folder of its own, so the two copies do
# not meet at the single-instance lock). The poll tick into a long list with
# accessibility on is measured by tick.sh.
set -euo pipefail

build=$(realpath "${1:-build}")
rounds=${2:-7}
cpu_s=${3:-20}
settle=${SETTLE:-3}
test_bin=$(realpath "${TEST_BIN:-$build/bin/Test}")
before_bin=${BEFORE_BIN:+$(realpath "$BEFORE_BIN")}
empty=$build/tester/bench/tester_bench_empty_window
run=$build/tester/bench/tester_bench_run_program
for f in "$test_bin" "$empty" "$run" "$build/bin/cidbox" ${before_bin:+"$before_bin"}; do
  [ -x "$f" ] || { echo "build $f first" >&2; exit 2; }
done
kinds="test empty clock floor label${before_bin:+ before}"
[ -f "$build/tester/song_subset/song-regular.otf" ] && kinds="$kinds subset"

# shellcheck source=../../testsupport/bench/x_session.sh
. "$(dirname "$(realpath "$0")")/../../testsupport/bench/x_session.sh"
x_session_start tester-costs
work=$X_SESSION_DIR
export HOME="$work" XDG_RUNTIME_DIR="$work" XDG_CONFIG_HOME="$work"
export QT_QPA_PLATFORM=xcb CIDBOX_DEVICE=sim
unset AT_SPI_BUS_ADDRESS SESSION_MANAGER LD_LIBRARY_PATH DBUS_SESSION_BUS_ADDRESS
unset QT_LINUX_ACCESSIBILITY_ALWAYS_ON
atspi=${ATSPI:-0}
desktop=${DESKTOP:-0}
[ "$atspi" = 1 ] && [ "$desktop" = 1 ] && { echo "ATSPI=1 or DESKTOP=1, not both" >&2; exit 2; }
if [ "$desktop" = 1 ]; then
  x_session_bus
  # Asking the launcher for the accessibility bus starts both, as a
  # desktop's first accessible client does; no screen reader asks for the
  # bridges, so they stay off.
  a11y() {
    dbus-send --session --print-reply=literal --reply-timeout=30000 --dest=org.a11y.Bus \
      /org/a11y/bus "$@"
  }
  a11y org.a11y.Bus.GetAddress >/dev/null ||
    { echo "the accessibility bus did not start" >&2; exit 1; }
  for property in IsEnabled ScreenReaderEnabled; do
    enabled=$(a11y org.freedesktop.DBus.Properties.Get string:org.a11y.Status string:$property)
    case $enabled in
      *false*) ;;
      *) echo "the accessibility bus has $property: $enabled" >&2; exit 1 ;;
    esac
  done
elif [ "$atspi" = 1 ]; then
  # A private session bus; Qt starts the accessibility bus through it.
  x_session_bus
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
  # The accessibility bus and its registry run before the first program, as
  # on a desktop: started by the first client instead, they hold up its
  # start-up (by over a minute on this machine). Listing the applications
  # starts both.
  dump=$(dirname "$(realpath "$0")")/../../testsupport/atspi/atspi_dump.py
  /usr/bin/python3 "$dump" apps >/dev/null ||
    { echo "the accessibility bus did not start" >&2; exit 1; }
fi
"$build/bin/cidbox" sim lines 4 >/dev/null
mkdir -m 700 "$work/session-before"
XDG_RUNTIME_DIR="$work/session-before" "$build/bin/cidbox" sim lines 4 >/dev/null

# Runs the program of one kind under run_program SETTLE_S CPU_S.
measure() {
  case $1 in
    test) "$run" "$2" "$3" -- "$test_bin" ;;
    empty) "$run" "$2" "$3" -- "$empty" ;;
    clock) "$run" "$2" "$3" -- "$empty" clock ;;
    floor) "$run" "$2" "$3" -- "$empty" rect ;;
    label) "$run" "$2" "$3" -- "$empty" label ;;
    subset) "$run" "$2" "$3" -- "$empty" subset ;;
    before) XDG_RUNTIME_DIR="$work/session-before" "$run" "$2" "$3" -- "$before_bin" ;;
  esac
}

field() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p" "$2"; }
read -r -a kind_list <<<"$kinds"
for r in $(seq "$rounds"); do
  # Start-up: one program at a time, in turn, each round starting with the
  # next kind, so that none is always the first after the last round's end.
  if [ "$atspi" = 1 ]; then
    # The registry has dealt with the last round's programs leaving the
    # accessibility bus (it answers this listing only then).
    /usr/bin/python3 "$dump" apps >/dev/null || true
  fi
  for i in "${!kind_list[@]}"; do
    k=${kind_list[$(((i + r) % ${#kind_list[@]}))]}
    measure "$k" 0 0 >"$work/start-$k-$r"
  done
  # Memory and idle CPU: all at once.
  waits=()
  for k in $kinds; do
    measure "$k" "$settle" "$cpu_s" >"$work/run-$k-$r" &
    waits+=($!)
  done
  if [ "$atspi" = 1 ] && [ "$r" = 1 ]; then
    # Evidence that the bridge is on: Test is listed on the accessibility bus.
    for _ in $(seq 20); do
      /usr/bin/python3 "$dump" apps >"$work/apps" 2>&1 || true
      grep -q '"Test"' "$work/apps" && break
      sleep 0.25
    done
    grep -q '"Test"' "$work/apps" ||
      { echo "Test is not on the accessibility bus:" >&2; cat "$work/apps" >&2; exit 1; }
  fi
  wait "${waits[@]}"
  for k in $kinds; do
    echo "$(field mapped_us "$work/start-$k-$r") $(field rss_kib "$work/run-$k-$r")" \
         "$(field anon_kib "$work/run-$k-$r") $(field cpu_ms "$work/run-$k-$r")" >>"$work/$k"
  done
done

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
col() { awk -v c="$2" '{ print $c }' "$work/$1" | median; }
echo "Test beside an empty window (200 ms and 1000 ms timers): $rounds rounds, medians;"
echo "idle CPU over $cpu_s s, memory $settle s after the map, simulated box of 4 lines;"
if [ "$atspi" = 1 ]; then
  echo "a session bus, the accessibility bridge on (Test was on the accessibility bus)"
elif [ "$desktop" = 1 ]; then
  echo "a session bus and the accessibility bus, no screen reader: the bridge off"
else
  echo "no session bus, the accessibility bridge off"
fi
printf "%-14s %14s %12s %12s %14s\n" "" "exec->mapped" "VmRSS" "RssAnon" "idle CPU"
for k in $kinds; do
  printf "%-14s %11.1f ms %8d KiB %8d KiB %8.2f ms/s\n" "$k" \
    "$(awk -v v="$(col $k 1)" 'BEGIN { print v / 1000 }')" "$(col $k 2)" "$(col $k 3)" \
    "$(awk -v v="$(col $k 4)" -v s="$cpu_s" 'BEGIN { print v / s }')"
done
for k in $kinds; do
  [ "$k" = empty ] && continue
  awk -v k="$k" -v a="$(col $k 1)" -v b="$(col empty 1)" -v c="$(col $k 2)" -v d="$(col empty 2)" \
      -v e="$(col $k 4)" -v f="$(col empty 4)" 'BEGIN {
    printf "ratio %s / empty window: start-up %.2f, VmRSS %.2f, idle CPU %.2f\n", k, a / b, c / d, e / f
  }'
done
