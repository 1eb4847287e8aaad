#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The style gates: every C and C++ file must be formatted as .clang-format
# says, and clang-tidy (.clang-tidy) must find nothing in the kit's own
# translation units. clang-tidy reads compile_commands.json from a configured
# build folder (default: build; configure it with `cmake --preset default`).
#
#   scripts/lint.sh [--format-only | --tidy-only] [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."

format=1
tidy=1
case "${1:-}" in
  --format-only) tidy=0; shift ;;
  --tidy-only) format=0; shift ;;
esac
build=${1:-build}
jobs=${LINT_JOBS:-$(nproc)}
status=0

if [ "$format" = 1 ]; then
  echo "== clang-format"
  if ! git ls-files -z -- '*.c' '*.cpp' '*.h' |
      xargs -0 -r -n 20 -P "$jobs" clang-format --dry-run -Werror; then
    echo "lint: files above are not formatted; run clang-format -i on them" >&2
    status=1
  fi
fi

if [ "$tidy" = 1 ]; then
  echo "== clang-tidy ($build/compile_commands.json)"
  db=$build/compile_commands.json
  if [ ! -f "$db" ]; then
    echo "lint: $db is missing; configure the build first (cmake --preset default)" >&2
    exit 1
  fi
  # Generated sources (moc, resources) live in the build folder: only the
  # kit's own files are checked. They need the generated headers, so build first.
  root=$(pwd)
  mapfile -t files < <(python3 -c 'import json, sys
for e in json.load(open(sys.argv[1])): print(e["file"])' "$db" | sort -u |
    while read -r f; do
      case "$f" in "$root"/"$build"/*) ;; "$root"/*) echo "$f" ;; esac
    done)
  if ! printf '%s\0' "${files[@]}" |
      xargs -0 -r -n 4 -P "$jobs" clang-tidy -p "$build" --quiet --warnings-as-errors='*' \
        --header-filter="^$root/(boxlib|cli|driver|testsupport|tester|dial|lineview)/"; then
    echo "lint: clang-tidy findings above" >&2
    status=1
  fi
fi
exit "$status"
