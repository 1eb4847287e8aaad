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
  # Shipped code (the library and its backends, the command, the programs,
  # the icon generators) gets every check. Test code (the tests and benches
  # of every part, the test support, the fuzz targets) gets the bugprone
  # checks without the analyzer. Why: clang-tidy 14 spent 5,309 CPU-s on all
  # 203 files (at -j6, load 30): 15 % parsing, 40 % the AST checks, 45 % the
  # analyzer, and test code, half of the files, took two thirds of it, most
  # of that in the analyzer walking expanded test macros. Every test runs in
  # full under AddressSanitizer and UndefinedBehaviorSanitizer in CI, which
  # finds on the paths a test takes what the analyzer would; shipped code has
  # error paths no test takes, so it keeps the analyzer. The performance
  # checks and bugprone-reserved-identifier (a fifth of the AST checks' time)
  # guard no behaviour of a test. Test code sets its environment and locale
  # on its main thread before any other thread starts, so
  # concurrency-mt-unsafe, which guards the threads of the library and the
  # programs, is off there too. The gate now takes 2,803 CPU-s (-47 %);
  # wall, from the files' times: at -j2 2,660 -> 1,390 s, at -j15 420 -> 190 s.
  tidy() {
    local extra=()
    case "$1" in
      */tests/* | */bench/* | */fuzz/* | "$root"/testsupport/*)
        extra=(--checks=-clang-analyzer-*,-performance-*,-bugprone-reserved-identifier,-concurrency-mt-unsafe) ;;
    esac
    local key=
    if [ -n "$clean" ] && key=$(tidy_key "$1"); then
      if [ -e "$clean/$key" ]; then
        touch "$clean/$key" "$run/skipped-$key"
        return 0
      fi
    else
      key=
    fi
    clang-tidy -p "$build" --quiet --warnings-as-errors='*' "${extra[@]}" \
      --header-filter="^$root/(boxlib|cli|driver|testsupport|tester|dial|lineview)/" "$1" || return 1
    # Kept only if nothing it read changed while it ran.
    if [ -n "$key" ] && [ "$(tidy_key "$1")" = "$key" ]; then touch "$clean/$key"; fi
  }
  tidy_key() { python3 scripts/tidy-key.py "$db" "$1" "$root $(declare -f tidy)"; }
  # LINT_TIDY_CLEAN=1 (for re-runs by hand) keeps a clean result in the
  # build folder, named by what clang-tidy read for the file
  # (scripts/tidy-key.py: the preprocessed source with every header and
  # comment, the compile command, these options, the .clang-tidy files,
  # clang-tidy's version), and checks again only the files whose inputs have
  # none; results no file of the run named are removed at its end. Naming
  # costs about 0.5 CPU-s a file, so without it (as in CI, on a fresh clone)
  # every file is checked and nothing is kept.
  clean=
  if [ "${LINT_TIDY_CLEAN:-0}" = 1 ]; then
    clean=$(realpath "$build")/tidy-clean
    mkdir -p "$clean"
  fi
  run=$(mktemp -d "${TMPDIR:-/tmp}/lint-tidy.XXXXXX")
  trap 'rm -rf "$run"' EXIT
  touch "$run/started"
  export -f tidy tidy_key
  export build root db clean run
  started=$SECONDS
  if ! printf '%s\0' "${files[@]}" | xargs -0 -r -n 1 -P "$jobs" bash -c 'tidy "$1"' tidy; then
    echo "lint: clang-tidy findings above" >&2
    status=1
  fi
  skipped=$(find "$run" -name 'skipped-*' | wc -l)
  if [ -n "$clean" ]; then find "$clean" -type f ! -newer "$run/started" -delete; fi
  echo "clang-tidy: ${#files[@]} files ($skipped unchanged since a clean result), $jobs jobs," \
    "$((SECONDS - started)) s"
fi
exit "$status"
