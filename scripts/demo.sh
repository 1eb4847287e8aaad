#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds the kit and starts Test on the
# simulated box while `cidbox sim demo` places calls on it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup-debian.sh
cmake --preset default >/dev/null
cmake --build --preset default

bin=build/bin
"$bin/cidbox" sim plug >/dev/null
"$bin/cidbox" sim demo --interval 3 &
demo=$!
trap 'kill $demo 2>/dev/null || true' EXIT

if [ -x "$bin/Test" ]; then
  "$bin/Test"
else
  echo "Test is not built yet; watching the box with cidbox monitor (Ctrl+C ends)"
  "$bin/cidbox" monitor
fi
