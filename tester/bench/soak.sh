#!/bin/bash
# SPDX-License-Identifier: MIT
# Memory of Test over a long run with calls coming in: the real program on a
# private Xvfb, the real driver's simulated sixteen-line box, `cidbox sim
# demo` placing RATE calls a second on random lines. Every STEP seconds it
# appends one row to OUT: seconds since start, calls placed, VmRSS, RssAnon
# and RssFile of Test (KiB).
#
#   tester/bench/soak.sh BUILD_DIR SECONDS OUT [STEP]
#
# ATSPI=1 runs Test on a private session bus with the accessibility bridge on,
# as under a desktop with a screen reader. RATE (default 16) is the calls a
# second. The programs are copied first, so the build may change meanwhile.
# Not a test: run it by hand (nohup ... &), it takes as long as you ask.
set -euo pipefail

build=$(realpath "$1")
seconds=$2
out=$(realpath -m "$3")
step=${4:-30}
rate=${RATE:-16}

# shellcheck source=../../testsupport/bench/x_session.sh
. "$(dirname "$(realpath "$0")")/../../testsupport/bench/x_session.sh"
x_session_start tester-soak
work=$X_SESSION_DIR
mkdir -p "$work/bin" "$work/lib" "$work/home"
cp "$build/bin/Test" "$build/bin/cidbox" "$work/bin/"
cp -P "$build"/lib/libcidbox.so* "$work/lib/"
export HOME="$work/home" XDG_RUNTIME_DIR="$work" XDG_CONFIG_HOME="$work"
export QT_QPA_PLATFORM=xcb CIDBOX_DEVICE=sim
unset AT_SPI_BUS_ADDRESS SESSION_MANAGER LD_LIBRARY_PATH DBUS_SESSION_BUS_ADDRESS

if [ "${ATSPI:-0}" = 1 ]; then
  # A private session bus; Qt starts the accessibility bus through it.
  x_session_bus
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
fi

"$work/bin/cidbox" sim lines 16 >/dev/null
"$work/bin/Test" >"$work/test.log" 2>&1 &
test_pid=$!
x_session_track "$test_pid"
# Calls start once Test has set the box up (the status shows its device type).
for _ in $(seq 100); do
  "$work/bin/cidbox" sim status | grep -q '^device type: *4\b' && break
  sleep 0.1
done
if [ "${ATSPI:-0}" = 1 ]; then
  # Evidence that the bridge is on: Test is listed on the accessibility bus.
  dump=$(dirname "$0")/../../testsupport/atspi/atspi_dump.py
  for _ in $(seq 40); do
    /usr/bin/python3 "$dump" apps >"$work/apps" 2>&1 || true
    grep -q '"Test"' "$work/apps" && break
    sleep 0.5
  done
  grep -q '"Test"' "$work/apps" && echo "Test is on the accessibility bus" >&2 ||
    { echo "Test is not on the accessibility bus:" >&2; cat "$work/apps" >&2; exit 1; }
fi
interval=$(awk -v r="$rate" 'BEGIN { printf "%.6f", 1 / r }')
"$work/bin/cidbox" sim demo --interval "$interval" >/dev/null &
x_session_track $!

field() { awk -v k="$1:" '$1 == k { print $2 }' "/proc/$test_pid/status"; }
echo "seconds calls vmrss_kib rssanon_kib rssfile_kib" >"$out"
start=$(date +%s)
while :; do
  now=$(date +%s)
  kill -0 "$test_pid" 2>/dev/null || { echo "Test ended early" >&2; cat "$work/test.log" >&2; exit 1; }
  # "calls placed: line 0: N, line 1: N, ...": their sum.
  calls=$("$work/bin/cidbox" sim status |
          awk '/^calls placed:/ { for (i = 4; i <= NF; i += 3) { v = $(i + 1); sub(/,/, "", v); n += v } print n }')
  echo "$((now - start)) ${calls:-?} $(field VmRSS) $(field RssAnon) $(field RssFile)" >>"$out"
  [ $((now - start)) -ge "$seconds" ] && break
  sleep "$step"
done
