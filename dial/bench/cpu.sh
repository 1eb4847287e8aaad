#!/bin/bash
# SPDX-License-Identifier: MIT
# CPU use of dial polling a sixteen-line box with no calls, beside an empty
# Qt window with a 20 ms timer, both running at once on a private Xvfb.
#
#   dial/bench/cpu.sh [BUILD_DIR] [SECONDS]
#
# BOX=sim (default when BUILD_DIR/bin/cidbox exists): the driver's simulated
# box, set up with `cidbox sim lines 16`. BOX=scripted: the scripted stand-in
# library answering count 16.
set -euo pipefail

build=$(realpath "${1:-build}")
seconds=${2:-10}
dial=$build/bin/dial
empty=$build/dial/bench/dial_bench_empty_window
[ -x "$dial" ] && [ -x "$empty" ] || { echo "build dial and dial_bench_empty_window in $build first" >&2; exit 2; }
if [ -z "${BOX:-}" ]; then
  if [ -x "$build/bin/cidbox" ]; then BOX=sim; else BOX=scripted; fi
fi

# shellcheck source=../../testsupport/bench/x_session.sh
. "$(dirname "$(realpath "$0")")/../../testsupport/bench/x_session.sh"
x_session_start dial-cpu
work=$X_SESSION_DIR
export XDG_RUNTIME_DIR="$work" XDG_CONFIG_HOME="$work" QT_QPA_PLATFORM=xcb
unset AT_SPI_BUS_ADDRESS SESSION_MANAGER LD_LIBRARY_PATH

case $BOX in
  sim)
    export CIDBOX_DEVICE=sim
    "$build/bin/cidbox" sim lines 16 >/dev/null
    dial_env=() ;;
  scripted)
    echo "count 16" > "$work/script"
    dial_env=(LD_LIBRARY_PATH="$build/testlib/scripted" CIDBOX_SCRIPT="$work/script") ;;
  *) echo "BOX must be sim or scripted" >&2; exit 2 ;;
esac

env "${dial_env[@]}" "$dial" & dial_pid=$!
"$empty" & empty_pid=$!
x_session_track "$dial_pid" "$empty_pid"
sleep 2  # let both come up

# utime + stime in clock ticks (fields 14 and 15 of /proc/PID/stat), and the
# time on a CPU in nanoseconds from /proc/PID/schedstat, which resolves the
# small figures of an idle window far better than 10 ms clock ticks.
ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"; }
nanos() { awk '{ print $1 }' "/proc/$1/schedstat"; }
d0=$(ticks "$dial_pid"); e0=$(ticks "$empty_pid")
dn0=$(nanos "$dial_pid"); en0=$(nanos "$empty_pid")
sleep "$seconds"
d1=$(ticks "$dial_pid"); e1=$(ticks "$empty_pid")
dn1=$(nanos "$dial_pid"); en1=$(nanos "$empty_pid")

if [ "$BOX" = sim ]; then
  # Evidence that dial set the simulated box up (device type 4).
  "$build/bin/cidbox" sim status | grep -E '^(lines|device type):'
fi

hz=$(getconf CLK_TCK)
awk -v d=$((d1 - d0)) -v e=$((e1 - e0)) -v dn=$((dn1 - dn0)) -v en=$((en1 - en0)) \
    -v hz="$hz" -v s="$seconds" -v box="$BOX" 'BEGIN {
  printf "box: %s, 16 lines, no calls; %d s\n", box, s
  printf "                 utime+stime            on-CPU time (schedstat)\n"
  printf "dial:          %6.2f s (%5.2f %%)      %8.1f ms (%5.2f %% of one core)\n", \
         d / hz, 100 * d / hz / s, dn / 1e6, dn / 1e7 / s
  printf "empty window:  %6.2f s (%5.2f %%)      %8.1f ms (%5.2f %% of one core)\n", \
         e / hz, 100 * e / hz / s, en / 1e6, en / 1e7 / s
  ratio = "n/a"; if (e > 0) ratio = sprintf("%.2f", d / e)
  nratio = "n/a"; if (en > 0) nratio = sprintf("%.2f", dn / en)
  printf "ratio dial / empty window: %s (utime+stime), %s (schedstat)\n", ratio, nratio
}'
