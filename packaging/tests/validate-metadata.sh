#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Validates the desktop entries, the AppStream metainfo and the manual page
# with the freedesktop and Debian tools, and checks that they agree with each
# other and with the project. A missing tool skips its checks with a message.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

: "${CIDBOX_SOURCE_DIR:?}" "${CIDBOX_VERSION:?}" "${CIDBOX_APP_ID_PREFIX:?}"
pkg=$CIDBOX_SOURCE_DIR/packaging
ran=0

reported=" "
have() {  # have TOOL PACKAGE: whether TOOL is there; says once when it is not
  if command -v "$1" >/dev/null; then ran=1; return 0; fi
  [[ $reported == *" $1 "* ]] || echo "SKIP: $1 is not installed (Debian package $2; scripts/setup-debian.sh installs it)"
  reported+="$1 "
  return 1
}

desktops=("$pkg"/desktop/*.desktop)
check "three desktop entries" test ${#desktops[@]} -eq 3

if have desktop-file-validate desktop-file-utils; then
  for d in "${desktops[@]}"; do
    out=$(desktop-file-validate "$d" 2>&1)
    # Hints are advice; errors and warnings fail.
    if [ -n "$(grep -v ': hint: ' <<<"$out")" ]; then
      printf '%s\n' "$out"
      fail "desktop-file-validate $(basename "$d")"
    else
      pass "desktop-file-validate $(basename "$d")"
    fi
  done
fi

for d in "${desktops[@]}"; do
  id=$(basename "$d" .desktop)
  name=$(basename "$d")
  case $id in "$CIDBOX_APP_ID_PREFIX".*) ;; *) fail "$name uses the prefix $CIDBOX_APP_ID_PREFIX" ;; esac
  check "$name: Icon is its desktop ID" test "$(desktop_key "$d" Icon)" = "$id"
  check "$name: program $(desktop_key "$d" Exec) matches the ID" \
    test "$(desktop_key "$d" Exec)" = "${id#"$CIDBOX_APP_ID_PREFIX".}"
  check "$name: has a Chinese name" grep -q '^Name\[zh_CN\]=.' "$d"
  check "$name: has an English name" grep -q '^Name=[ -~]*$' "$d"
  check "$name: not started in a terminal" grep -qx 'Terminal=false' "$d"
done

# AppStream metainfo and a manual page for every program.
for d in "${desktops[@]}"; do
  id=$(basename "$d" .desktop)
  prog=${id#"$CIDBOX_APP_ID_PREFIX".}
  metainfo=$pkg/metainfo/$id.metainfo.xml
  if [ ! -f "$metainfo" ]; then fail "$prog has AppStream metainfo ($metainfo)"; continue; fi
  if have appstreamcli appstream; then
    out=$(appstreamcli validate --no-net --explain "$metainfo" 2>&1)
    rc=$?
    if [ $rc -ne 0 ]; then printf '%s\n' "$out"; fi
    check "appstreamcli validate --no-net $(basename "$metainfo")" test $rc -eq 0
  fi
  check "$prog metainfo launches $id.desktop" \
    grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo"
  check "$prog metainfo provides the program $prog" grep -q "<binary>$prog</binary>" "$metainfo"
  check "$prog metainfo names release $CIDBOX_VERSION" grep -q "<release version=\"$CIDBOX_VERSION\"" "$metainfo"
  check "$prog metainfo names the licence MIT" grep -q "<project_license>MIT</project_license>" "$metainfo"
  check "$prog has a manual page in section 1" test -f "$pkg/man/$prog.1"
done

# cidbox(1) is made by the build from the command's declaration.
generated=${CIDBOX_BUILD_DIR:-}/man/cidbox.1
check "the build made cidbox.1" test -f "$generated"
for man in "$pkg"/man/*.1 "$generated"; do
  [ -f "$man" ] || continue
  name=$(basename "$man" .1)
  if have groff groff-base; then
    out=$(preconv "$man" | groff -man -Tutf8 -ww -z 2>&1)
    if [ -n "$out" ]; then printf '%s\n' "$out"; fi
    check "groff formats $name.1 without warnings" test -z "$out"
  fi
  upper=$(tr '[:lower:]' '[:upper:]' <<<"$name")
  check "$name.1 names version $CIDBOX_VERSION" grep -q "^\.TH $upper 1 .*$CIDBOX_VERSION" "$man"
done
man=$generated

# The manual page follows the command: every command of `cidbox --help` and
# every option of each command's --help appears in it.
cidbox=${CIDBOX_BUILD_DIR:-}/bin/cidbox
if [ ! -x "$cidbox" ]; then
  echo "SKIP: no built cidbox command to compare the manual page with"
elif have man man-db; then
  page=$(MANWIDTH=200 man -l "$man" 2>/dev/null)
  commands=$("$cidbox" --help | sed -n '/^Commands:/,/^$/{s/^  \([a-z][a-z]*\( [a-z][a-z]*\)\{0,1\}\) .*/\1/p}' |
             sed 's/ \(unplug\|plug\)$/ unplug/' | sort -u)
  check "cidbox --help lists commands" test -n "$commands"
  while read -r c; do
    [ -n "$c" ] || continue
    check "cidbox.1 describes \"cidbox $c\"" grep -q "^ *$c\b" <<<"$page"
    for opt in $("$cidbox" $c --help 2>&1 | grep -o -- '--[a-z][a-z-]*' | sort -u); do
      [ "$opt" = --help ] && continue
      check "cidbox.1 describes $c $opt" grep -q -- "$c .*$opt\|^ *$opt\b" <<<"$page"
    done
  done <<<"$commands"
  for opt in $("$cidbox" --help | sed -n '/^Commands:/,/^$/!p' | grep -o -- '^  --[a-z][a-z-]*'); do
    check "cidbox.1 describes $opt" grep -q -- "^ *$opt\b" <<<"$page"
  done
fi

[ $ran -eq 1 ] || { echo "SKIP: none of the validators is installed"; exit 77; }
finish
