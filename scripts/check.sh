#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sets up a fresh Debian 12 machine, builds the kit and runs the whole test
# suite. With --asan, also builds and runs it under AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup-debian.sh
jobs=${JOBS:-$(nproc)}   # JOBS limits the build and test jobs
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$jobs}

presets=(default)
[ "${1:-}" = "--asan" ] && presets+=(asan)
for p in "${presets[@]}"; do
  echo "== $p: configure, build, test"
  cmake --preset "$p"
  cmake --build --preset "$p" -j "$jobs"
  ctest --preset "$p"
done
