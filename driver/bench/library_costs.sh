#!/bin/bash
# SPDX-License-Identifier: MIT
# What the driver library costs a program on the simulated box: this build
# beside another one (an older build, its lib/ beside its bin/), in one run
# on one private Xvfb, the builds in turn within each round:
#   Test      exec -> first window mapped, and VmRSS SETTLE seconds after the
#             map (tester_bench_run_program), with an empty Qt window as the
#             yardstick;
#   loader    LD_DEBUG=statistics of Test: the dynamic loader's start-up
#             time and its relocations;
#   library   a process that loads only libcidbox.so.1 (cidbox_dlopen_probe) and
#             opens the simulated box: the shared objects it maps and VmRSS.
# ROUNDS rounds (default 9); medians are printed.
#
#   driver/bench/library_costs.sh [BUILD_DIR] OTHER_BUILD_DIR [ROUNDS]
set -euo pipefail

build=$(realpath "${1:-build}")
other=$(realpath "${2:?the other build folder}")
rounds=${3:-9}
settle=${SETTLE:-3}
empty=$build/tester/bench/tester_bench_empty_window
run=$build/tester/bench/tester_bench_run_program
probe=$build/bin/cidbox_dlopen_probe
for f in "$empty" "$run" "$probe" "$build/bin/cidbox" "$build/bin/Test" "$other/bin/Test" \
         "$build/lib/libcidbox.so.1" "$other/lib/libcidbox.so.1"; do
  [ -x "$f" ] || { echo "build $f first" >&2; exit 2; }
done

# shellcheck source=../../testsupport/bench/x_session.sh
. "$(dirname "$(realpath "$0")")/../../testsupport/bench/x_session.sh"
x_session_start library-costs
work=$X_SESSION_DIR
export HOME="$work" XDG_RUNTIME_DIR="$work" XDG_CONFIG_HOME="$work"
export QT_QPA_PLATFORM=xcb CIDBOX_DEVICE=sim
unset AT_SPI_BUS_ADDRESS SESSION_MANAGER LD_LIBRARY_PATH DBUS_SESSION_BUS_ADDRESS
"$build/bin/cidbox" sim lines 4 >/dev/null

field() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p" "$2"; }
# The last start-up block of an LD_DEBUG=statistics file.
ldstat() { grep "$1:" "$2" | tail -n1 | sed 's/.*: *\([0-9]*\).*/\1/'; }

# probe_costs LIB: "OBJECTS RSS_KIB" of a process that opened the box.
probe_costs() {
  coproc P { exec "$probe" "$1"; }
  local pid=$P_PID answer objects rss
  echo init >&"${P[1]}"
  read -r -t 20 answer <&"${P[0]}"
  [ "$answer" = 0 ] || { echo "probe: BX_Init answered '$answer'" >&2; exit 1; }
  objects=$(awk '$6 ~ /\.so/ { print $6 }' "/proc/$pid/maps" | sort -u | wc -l)
  rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")
  local input=${P[1]}
  exec {input}>&- # the end of its input ends it
  wait "$pid" || true
  echo "$objects $rss"
}

declare -A bin=([after]=$build/bin/Test [before]=$other/bin/Test)
declare -A lib=([after]=$build/lib/libcidbox.so.1 [before]=$other/lib/libcidbox.so.1)
for r in $(seq "$rounds"); do
  # The order turns every round: a program started right after another
  # Test was ended meets that one's leftovers (its lock, the X server).
  order=(before empty after)
  [ $((r % 2)) -eq 0 ] && order=(after empty before)
  for k in "${order[@]}"; do
    prog=${bin[$k]:-$empty}
    "$run" 0 0 -- "$prog" >"$work/start-$k-$r"
    "$run" "$settle" 0 -- "$prog" >"$work/mem-$k-$r"
    echo "$(field mapped_us "$work/start-$k-$r") $(field rss_kib "$work/mem-$k-$r")" >>"$work/$k"
  done
  for k in before after; do
    "$run" 0 0 -- env LD_DEBUG=statistics LD_DEBUG_OUTPUT="$work/ld-$k-$r" "${bin[$k]}" >/dev/null
    # One file a process: Test's is the one with the most relocations (the
    # helpers it starts have files of their own).
    f=$(grep ' number of relocations:' "$work/ld-$k-$r".* |
        awk -F: '$NF + 0 > max { max = $NF + 0; file = $1 } END { print file }')
    echo "$(ldstat 'total startup time in dynamic loader' "$f")" \
         "$(ldstat 'number of relocations' "$f")" \
         "$(ldstat 'number of relative relocations' "$f")" \
         "$(probe_costs "${lib[$k]}")" >>"$work/ld-$k"
  done
done

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
col() { awk -v c="$2" '{ print $c }' "$work/$1" | median; }
echo "the driver library on the simulated box (4 lines): $rounds rounds, medians"
echo "before: $other"
echo "after:  $build"
printf "%-22s %14s %14s\n" "" "exec->mapped" "VmRSS"
for k in before after empty; do
  printf "%-22s %11.1f ms %10d KiB\n" "Test $k" "$(awk -v v="$(col $k 1)" 'BEGIN { print v / 1000 }')" \
    "$(col $k 2)"
done | sed 's/^Test empty /empty window/'
for k in before after; do
  awk -v a="$(col $k 1)" -v b="$(col empty 1)" -v c="$(col $k 2)" -v d="$(col empty 2)" -v k="$k" \
    'BEGIN { printf "ratio Test %s / empty window: start-up %.2f, VmRSS %.2f\n", k, a / b, c / d }'
done
printf "%-22s %16s %12s %12s %10s %12s\n" "" "loader start-up" "relocations" "relative" \
  "objects" "probe VmRSS"
for k in before after; do
  printf "%-22s %9d cycles %12d %12d %10d %8d KiB\n" "Test / probe $k" "$(col ld-$k 1)" \
    "$(col ld-$k 2)" "$(col ld-$k 3)" "$(col ld-$k 4)" "$(col ld-$k 5)"
done
