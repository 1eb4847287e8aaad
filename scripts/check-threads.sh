#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the driver library and the cidbox command with ThreadSanitizer and
# runs their tests, the multi-threaded stress among them. Run after
# scripts/check.sh has set the machine up.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${JOBS:-$(nproc)}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$jobs}
echo "== tsan: configure, build, test (driver and command)"
cmake --preset tsan
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan
