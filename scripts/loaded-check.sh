#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the built test suite as a loaded two-core machine would: ctest and
# its tests pinned to two processors while four busy loops run on the same
# two. Tests must wait for events, never for a time, to pass here.
#
#   scripts/loaded-check.sh [PRESET] [CTEST_ARGS...]    (default preset: default)
#
# Build first (cmake --build --preset PRESET). CPUS picks the two processors
# (default 0,1). Prints ctest's summary and the time it took.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}
[ $# -gt 0 ] && shift
cpus=${CPUS:-0,1}
command -v taskset >/dev/null || { echo "loaded-check: taskset is not installed (util-linux)" >&2; exit 2; }

busy=()
trap 'kill "${busy[@]}" 2>/dev/null || true' EXIT
for _ in 1 2 3 4; do
  taskset -c "$cpus" sh -c 'while :; do :; done' &
  busy+=($!)
done
echo "loaded-check: ctest --preset $preset -j2 on processors $cpus beside ${#busy[@]} busy loops"
start=$SECONDS
rc=0
taskset -c "$cpus" ctest --preset "$preset" -j2 "$@" || rc=$?
echo "loaded-check: ctest ended with status $rc after $((SECONDS - start)) s"
exit $rc
