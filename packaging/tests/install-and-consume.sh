#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build folder to a temporary prefix, checks that every file is
# in its standard place, then builds a tiny C consumer against the installed
# tree with pkg-config and with find_package(cidbox), and runs both on a
# private simulated box, with a call placed by the installed cidbox command.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

: "${CIDBOX_BUILD_DIR:?}" "${CIDBOX_VERSION:?}" "${CIDBOX_LIBDIR:?}"
: "${CIDBOX_APP_ID_PREFIX:?}" "${CIDBOX_C_COMPILER:=cc}"
: "${CIDBOX_CMAKE_GENERATOR:=Ninja}" "${CIDBOX_CONSUMER_FLAGS:=}"
read -r -a apps <<<"${CIDBOX_APPS:-}"
read -r -a consumer_flags <<<"$CIDBOX_CONSUMER_FLAGS"

work=$(mktemp -d "${TMPDIR:-/tmp}/cidbox-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
chmod 700 "$work"
prefix=$work/prefix
libdir=$prefix/$CIDBOX_LIBDIR
private_box "$work/box"

# --- install -----------------------------------------------------------------
if ! cmake --install "$CIDBOX_BUILD_DIR" --prefix "$prefix" >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  fail "cmake --install to a temporary prefix"
  finish
fi
pass "cmake --install to a temporary prefix"

# --- files in their standard places -------------------------------------------
for f in bin/cidbox "$CIDBOX_LIBDIR/libcidbox.so.1" include/cidbox.h \
         "$CIDBOX_LIBDIR/pkgconfig/cidbox.pc" \
         "$CIDBOX_LIBDIR/cmake/cidbox/cidboxConfig.cmake" \
         "$CIDBOX_LIBDIR/cmake/cidbox/cidboxConfigVersion.cmake" \
         "$CIDBOX_LIBDIR/cmake/cidbox/cidboxTargets.cmake" \
         "$CIDBOX_LIBDIR/cidbox/cidbox-audio.so" "$CIDBOX_LIBDIR/cidbox/cidbox-mqtt.so" \
         share/man/man1/cidbox.1; do
  check "installed $f" test -f "$prefix/$f"
done
# The development link must lead to the SONAME file, not be a copy of it.
check "lib/libcidbox.so is a link to libcidbox.so.1" \
  test -L "$libdir/libcidbox.so" -a "$(readlink -f "$libdir/libcidbox.so")" = "$(readlink -f "$libdir/libcidbox.so.1")"
check "libcidbox.so.1 has the SONAME libcidbox.so.1" \
  bash -c "readelf -d '$libdir/libcidbox.so.1' | grep -q 'SONAME.*\[libcidbox.so.1\]'"

# Every installed program has a RUNPATH of $ORIGIN-relative folders only (an
# empty entry would mean the current directory), no RPATH, and finds the
# installed library through it.
for prog in cidbox "${apps[@]}"; do
  exe=$prefix/bin/$prog
  [ -f "$exe" ] || { fail "installed bin/$prog"; continue; }
  dyn=$(readelf -d "$exe")
  runpath=$(sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p' <<<"$dyn")
  bad=$(tr ':' '\n' <<<"$runpath" | grep -cv '^\$ORIGIN/')
  check "bin/$prog RUNPATH \"$runpath\": \$ORIGIN-relative folders only, no RPATH" \
    test -n "$runpath" -a "$bad" -eq 0 -a "$(grep -c '(RPATH)' <<<"$dyn")" -eq 0
  [ "$prog" = lineview ] && continue   # binds the library at run time
  resolved=$(env -u LD_LIBRARY_PATH ldd "$exe" | awk '$1 == "libcidbox.so.1" {print $3}')
  check "bin/$prog loads libcidbox.so.1 from the installed prefix" \
    test "$(readlink -f "${resolved:-/nonexistent}")" = "$(readlink -f "$libdir/libcidbox.so.1")"
done

check "installed cidbox sim status runs on a private box" \
  env "${box_env[@]}" "$prefix/bin/cidbox" sim status >/dev/null

# Desktop entries: each names an installed program and an installed icon of
# the size its folder says.
for prog in "${apps[@]}"; do
  id=$CIDBOX_APP_ID_PREFIX.$prog
  desktop=$prefix/share/applications/$id.desktop
  if [ ! -f "$desktop" ]; then fail "installed desktop entry $id.desktop"; continue; fi
  exec_prog=$(desktop_key "$desktop" Exec | awk '{print $1}')
  check "$id.desktop starts an installed program ($exec_prog)" test -x "$prefix/bin/$exec_prog"
  check "$id.desktop names its own icon" test "$(desktop_key "$desktop" Icon)" = "$id"
  icons=0
  for png in "$prefix"/share/icons/hicolor/*/apps/"$id".png; do
    [ -f "$png" ] || continue
    icons=$((icons + 1))
    size_dir=$(basename "$(dirname "$(dirname "$png")")")
    check "icon $size_dir/apps/$id.png is $size_dir pixels" test "$(png_size "$png")" = "$size_dir"
  done
  check "$prog has an icon in the hicolor theme" test "$icons" -gt 0
done
for prog in "${apps[@]}"; do
  check "installed metainfo of $prog" test -f "$prefix/share/metainfo/$CIDBOX_APP_ID_PREFIX.$prog.metainfo.xml"
  check "installed manual page $prog(1)" test -f "$prefix/share/man/man1/$prog.1"
  check "installed a 48x48 icon of $prog, the least the icon theme asks for" \
    test -f "$prefix/share/icons/hicolor/48x48/apps/$CIDBOX_APP_ID_PREFIX.$prog.png"
done
check "installed the bash completion of cidbox" \
  test -f "$prefix/share/bash-completion/completions/cidbox"

# --- consumers --------------------------------------------------------------------
# run_consumer NAME BINARY [ENV...]: runs it on the private box and checks it
# used the installed library and received the call placed on line 2.
run_consumer() {
  local name=$1 bin=$2; shift 2
  local out
  out=$(env "${box_env[@]}" "$@" "$bin" "$prefix/bin/cidbox" 2>&1)
  local rc=$?
  local loaded
  loaded=$(sed -n 's/^library //p' <<<"$out")
  if [ $rc -ne 0 ] || ! grep -qx PASS <<<"$out"; then
    printf '%s\n' "$out"
    fail "$name consumer: four lines, a call on line 2 read back"
  else
    pass "$name consumer: four lines, a call on line 2 read back"
  fi
  check "$name consumer used the installed library ($loaded)" \
    test "$(readlink -f "${loaded:-/nonexistent}")" = "$(readlink -f "$libdir/libcidbox.so.1")"
}

export PKG_CONFIG_PATH=$libdir/pkgconfig
check "pkg-config --modversion cidbox is $CIDBOX_VERSION" \
  test "$(pkg-config --modversion cidbox)" = "$CIDBOX_VERSION"
if flags=$(pkg-config --cflags --libs cidbox); then
  read -r -a pc_flags <<<"$flags"
  if "$CIDBOX_C_COMPILER" -std=c11 -Wall -Wextra -Werror "${consumer_flags[@]}" \
       "$here/consumer/consumer.c" "${pc_flags[@]}" -o "$work/pc-consumer" 2>"$work/pc-build.log"; then
    pass "consumer builds with pkg-config --cflags --libs cidbox"
    run_consumer pkg-config "$work/pc-consumer" \
      "LD_LIBRARY_PATH=$(pkg-config --variable=libdir cidbox)"
  else
    cat "$work/pc-build.log"
    fail "consumer builds with pkg-config --cflags --libs cidbox"
  fi
else
  fail "pkg-config --cflags --libs cidbox"
fi
unset PKG_CONFIG_PATH

if cmake -S "$here/consumer" -B "$work/cmake-consumer" -G "$CIDBOX_CMAKE_GENERATOR" \
     -DCMAKE_C_COMPILER="$CIDBOX_C_COMPILER" -DCMAKE_C_FLAGS="$CIDBOX_CONSUMER_FLAGS -Wall -Wextra -Werror" \
     -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF \
     >"$work/cmake-build.log" 2>&1 &&
   cmake --build "$work/cmake-consumer" >>"$work/cmake-build.log" 2>&1; then
  pass "consumer builds with find_package(cidbox) and cidbox::cidbox"
  run_consumer find_package "$work/cmake-consumer/cidbox-consumer"
else
  cat "$work/cmake-build.log"
  fail "consumer builds with find_package(cidbox) and cidbox::cidbox"
fi

finish
