#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sets up a fresh Debian 12 machine, builds the kit and starts Test on the
# simulated box while `cidbox sim demo` places calls on it.
set -euo pipefail
cd "$(dirname "$0")/.."

# Without a desktop bus, libdbus in Test would start one (X11 autolaunch)
# that outlives the demo. A bus of our own ends with it.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && [ ! -S "${XDG_RUNTIME_DIR:-/nonexistent}/bus" ] &&
   [ -z "${CIDBOX_DEMO_BUS:-}" ] && command -v dbus-run-session >/dev/null; then
  export CIDBOX_DEMO_BUS=1
  exec dbus-run-session -- bash "$0" "$@"
fi

bash scripts/setup-debian.sh
cmake --preset default >/dev/null
cmake --build --preset default

bin=build/bin
"$bin/cidbox" sim plug >/dev/null
if [ ! -x "$bin/Test" ]; then
  echo "Test is not built yet; watching the box with cidbox monitor (Ctrl+C ends)"
  "$bin/cidbox" sim demo --interval 3 &
  demo=$!
  trap 'kill $demo 2>/dev/null || true' EXIT
  "$bin/cidbox" monitor
  exit
fi

"$bin/Test" &
test_pid=$!
demo=
trap 'kill $test_pid $demo 2>/dev/null || true' EXIT
# Calls placed before Test has opened the box would not reach it: Test opens
# it (BX_Init, BX_SetType) once its window is up, and the box records which
# process set the device type.
until "$bin/cidbox" sim status 2>/dev/null | grep -q "set by process $test_pid\$"; do
  kill -0 $test_pid 2>/dev/null || { wait $test_pid; exit; }
  sleep 0.1
done
"$bin/cidbox" sim demo --interval 3 &
demo=$!
wait $test_pid
