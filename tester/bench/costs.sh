#!/bin/bash
# SPDX-License-Identifier: MIT
# Test's costs beside an empty Qt window that runs a 200 ms and a 1000 ms
# timer (tester_bench_empty_window), in one run on one private Xvfb, with
# the real driver's simulated box (four lines, no calls):
#   start-up   exec -> first window mapped, the two programs in turn;
#   memory     VmRSS and RssAnon SETTLE seconds after the map;
#   idle CPU   time on a CPU over CPU_S seconds after that, both at once.
# ROUNDS rounds; medians and the ratios Test / empty window are printed.
#
#   tester/bench/costs.sh [BUILD_DIR] [ROUNDS] [CPU_S]
#
# SETTLE (default 3) is the wait after the map; TEST_BIN another Test to
# measure (an older build, with its lib/ beside its bin/); BEFORE_BIN a
# second Test measured in the same rounds beside the other two (an older
# build, for a before-and-after in one run; it runs in a session folder of
# its own, so the two copies do not meet at the single-instance lock). The
# poll tick into a long list with accessibility on is measured by tick.sh.
set -euo pipefail

build=$(realpath "${1:-build}")
rounds=${2:-7}
cpu_s=${3:-20}
settle=${SETTLE:-3}
test_bin=$(realpath "${TEST_BIN:-$build/bin/Test}")
empty=$build/tester/bench/tester_bench_empty_window
run=$build/tester/bench/tester_bench_run_program
before_bin=${BEFORE_BIN:+$(realpath "$BEFORE_BIN")}
kinds="test empty${before_bin:+ before}"
for f in "$test_bin" "$empty" "$run" "$build/bin/cidbox" ${before_bin:+"$before_bin"}; do
  [ -x "$f" ] || { echo "build $f first" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tester-costs.XXXXXX")
chmod 700 "$work"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

exec 3< <(exec Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp 2>/dev/null)
pids+=($!)
read -r -t 10 -u 3 display
export DISPLAY=":$display" HOME="$work" XDG_RUNTIME_DIR="$work" XDG_CONFIG_HOME="$work"
export QT_QPA_PLATFORM=xcb CIDBOX_DEVICE=sim
unset AT_SPI_BUS_ADDRESS SESSION_MANAGER LD_LIBRARY_PATH DBUS_SESSION_BUS_ADDRESS
"$build/bin/cidbox" sim lines 4 >/dev/null
if [ -n "$before_bin" ]; then
  mkdir -m 700 "$work/session-before"
  XDG_RUNTIME_DIR="$work/session-before" "$build/bin/cidbox" sim lines 4 >/dev/null
fi

field() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p" "$2"; }
for r in $(seq "$rounds"); do
  # Start-up: one program at a time, in turn.
  "$run" 0 0 -- "$test_bin" >"$work/start-test-$r"
  "$run" 0 0 -- "$empty" >"$work/start-empty-$r"
  [ -z "$before_bin" ] ||
    XDG_RUNTIME_DIR="$work/session-before" "$run" 0 0 -- "$before_bin" >"$work/start-before-$r"
  # Memory and idle CPU: both at once.
  "$run" "$settle" "$cpu_s" -- "$test_bin" >"$work/run-test-$r" &
  t=$!
  "$run" "$settle" "$cpu_s" -- "$empty" >"$work/run-empty-$r" &
  e=$!
  b=
  if [ -n "$before_bin" ]; then
    XDG_RUNTIME_DIR="$work/session-before" "$run" "$settle" "$cpu_s" -- "$before_bin" >"$work/run-before-$r" &
    b=$!
  fi
  wait "$t" "$e" $b
  for k in $kinds; do
    echo "$(field mapped_us "$work/start-$k-$r") $(field rss_kib "$work/run-$k-$r")" \
         "$(field anon_kib "$work/run-$k-$r") $(field cpu_ms "$work/run-$k-$r")" >>"$work/$k"
  done
done

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
col() { awk -v c="$2" '{ print $c }' "$work/$1" | median; }
echo "Test beside an empty window (200 ms and 1000 ms timers): $rounds rounds, medians;"
echo "idle CPU over $cpu_s s, memory $settle s after the map, simulated box of 4 lines"
printf "%-14s %14s %12s %12s %14s\n" "" "exec->mapped" "VmRSS" "RssAnon" "idle CPU"
for k in $kinds; do
  printf "%-14s %11.1f ms %8d KiB %8d KiB %8.2f ms/s\n" "$k" \
    "$(awk -v v="$(col $k 1)" 'BEGIN { print v / 1000 }')" "$(col $k 2)" "$(col $k 3)" \
    "$(awk -v v="$(col $k 4)" -v s="$cpu_s" 'BEGIN { print v / s }')"
done
awk -v a="$(col test 1)" -v b="$(col empty 1)" -v c="$(col test 2)" -v d="$(col empty 2)" \
    -v e="$(col test 4)" -v f="$(col empty 4)" 'BEGIN {
  printf "ratio Test / empty window: start-up %.2f, VmRSS %.2f, idle CPU %.2f\n", a / b, c / d, e / f
}'
[ -z "$before_bin" ] ||
  awk -v a="$(col before 1)" -v b="$(col empty 1)" -v c="$(col before 2)" -v d="$(col empty 2)" \
      -v e="$(col before 4)" -v f="$(col empty 4)" 'BEGIN {
    printf "ratio before / empty window: start-up %.2f, VmRSS %.2f, idle CPU %.2f\n", a / b, c / d, e / f
  }'
