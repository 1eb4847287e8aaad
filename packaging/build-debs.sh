#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian packages libcidbox1, libcidbox-dev and cidbox-kit (and
# their -dbgsym packages) from this source tree with dpkg-buildpackage and
# debhelper (debian/), in a copy of the tree, so the tree itself stays clean.
#
#   packaging/build-debs.sh [OUT_DIR]      (default: build-deb)
#
# OUT_DIR gets the .deb files, build.log and the copy it built in (src/).
# The build is reproducible: SOURCE_DATE_EPOCH is the time of the last commit
# (where git is there; else the date of debian/changelog) and every copied
# file gets that time. JOBS limits the build jobs (default: all processors).
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$src/build-deb}")
case $out/ in "$src"/debian/*|"$src"/packaging/*) echo "build-debs: $out is inside the sources" >&2; exit 2 ;; esac
command -v dpkg-buildpackage >/dev/null ||
  { echo "build-debs: dpkg-buildpackage is not installed (scripts/setup-debian.sh installs it)" >&2; exit 2; }

if [ -z "${SOURCE_DATE_EPOCH:-}" ] && git -C "$src" rev-parse --git-dir >/dev/null 2>&1; then
  SOURCE_DATE_EPOCH=$(git -C "$src" log -1 --format=%ct)
fi
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(date -d "$(dpkg-parsechangelog -l "$src/debian/changelog" -S Date)" +%s)
fi
export SOURCE_DATE_EPOCH

rm -rf "$out"
mkdir -p "$out/src"
# The files of the project (tracked, or new and not ignored), without any
# build folder.
if git -C "$src" rev-parse --git-dir >/dev/null 2>&1; then
  git -C "$src" ls-files -z --cached --others --exclude-standard |
    (cd "$src" && xargs -0 -r sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh) |
    tar -C "$src" --null -T - -cf - | tar -C "$out/src" -xf -
else
  tar -C "$src" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$out/src" -xf -
fi
# (never a time to come: ninja would find its build files older than the sources)
stamp=$SOURCE_DATE_EPOCH
[ "$stamp" -le "$(date +%s)" ] || stamp=$(date +%s)
find "$out/src" -exec touch -h -d "@$stamp" {} +

jobs=${JOBS:-$(nproc)}
echo "build-debs: building in $out/src (SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH, $jobs jobs)"
if ! (cd "$out/src" && DEB_BUILD_OPTIONS="parallel=$jobs ${DEB_BUILD_OPTIONS:-}" \
        dpkg-buildpackage -b -us -uc) >"$out/build.log" 2>&1; then
  tail -n 30 "$out/build.log" | cut -c1-300
  echo "build-debs: dpkg-buildpackage failed; the whole log is $out/build.log" >&2
  exit 1
fi
find "$out" -maxdepth 1 -name '*.deb' -printf '%f\n' | sort
