#!/usr/bin/env bash
# Builds the Debian packages of the build folder with cpack into a temporary
# folder and checks their fields and contents: names, computed dependencies,
# the split between library/programs and development files, paths under
# /usr, RUNPATHs and the pkg-config file of the installed layout.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

: "${CIDBOX_BUILD_DIR:?}" "${CIDBOX_VERSION:?}" "${CIDBOX_LIBDIR:?}" "${CIDBOX_APP_ID_PREFIX:?}"
read -r -a apps <<<"${CIDBOX_APPS:-}"
for tool in dpkg-deb dpkg-shlibdeps; do
  command -v $tool >/dev/null || { echo "SKIP: $tool is not installed (Debian package dpkg-dev)"; exit 77; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/cidbox-debs.XXXXXX")
trap 'rm -rf "$work"' EXIT

if ! cpack --config "$CIDBOX_BUILD_DIR/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  fail "cpack -G DEB"
  finish
fi
pass "cpack -G DEB"

arch=$(dpkg --print-architecture)
runtime=$work/out/cidbox-kit_${CIDBOX_VERSION}-1_$arch.deb
dev=$work/out/libcidbox-dev_${CIDBOX_VERSION}-1_$arch.deb
check "package cidbox-kit built ($(basename "$runtime"))" test -f "$runtime"
check "package libcidbox-dev built ($(basename "$dev"))" test -f "$dev"
[ -f "$runtime" ] && [ -f "$dev" ] || finish

field() { dpkg-deb -f "$1" "$2"; }
rt_depends=$(field "$runtime" Depends)
echo "cidbox-kit Depends: $rt_depends"
for dep in libc6 libstdc++6 libqt6core6 qt6-qpa-plugins; do
  check "cidbox-kit depends on $dep" grep -q "\\b$dep\\b" <<<"$rt_depends"
done
for prog in "${apps[@]}"; do
  case $prog in Test|dial|lineview)
    check "cidbox-kit depends on libqt6widgets6 (for $prog)" grep -q '\blibqt6widgets6\b' <<<"$rt_depends" ;;
  esac
done
check "libcidbox-dev depends on cidbox-kit of its own version" \
  grep -q "cidbox-kit (= ${CIDBOX_VERSION}-1)" <<<"$(field "$dev" Depends)"
check "cidbox-kit declares its shared library (shlibs)" \
  bash -c "dpkg-deb --ctrl-tarfile '$runtime' | tar -xO ./shlibs | grep -q '^libcidbox 1 cidbox-kit'"
for deb in "$runtime" "$dev"; do
  for f in Maintainer Section Description; do
    check "$(field "$deb" Package) has a $f" test -n "$(field "$deb" $f)"
  done
done

dpkg-deb -x "$runtime" "$work/rt"
dpkg-deb -x "$dev" "$work/dev"
(cd "$work/rt" && find . ! -type d | sort) >"$work/rt.files"
(cd "$work/dev" && find . ! -type d | sort) >"$work/dev.files"
check "no file is in both packages" test -z "$(comm -12 "$work/rt.files" "$work/dev.files")"
check "every packaged file is under /usr" \
  test -z "$(cat "$work/rt.files" "$work/dev.files" | grep -v '^\./usr/')"

lib=usr/$CIDBOX_LIBDIR
for f in usr/bin/cidbox "$lib/libcidbox.so.1" usr/share/man/man1/cidbox.1; do
  check "cidbox-kit holds /$f" grep -qx "./$f" "$work/rt.files"
done
for prog in "${apps[@]}"; do
  id=$CIDBOX_APP_ID_PREFIX.$prog
  check "cidbox-kit holds /usr/bin/$prog" grep -qx "./usr/bin/$prog" "$work/rt.files"
  check "cidbox-kit holds the desktop entry of $prog" \
    grep -qx "./usr/share/applications/$id.desktop" "$work/rt.files"
  check "cidbox-kit holds an icon of $prog" \
    grep -q "^\./usr/share/icons/hicolor/[0-9]*x[0-9]*/apps/$id\.png\$" "$work/rt.files"
done
for f in usr/include/cidbox.h "$lib/libcidbox.so" "$lib/pkgconfig/cidbox.pc" \
         "$lib/cmake/cidbox/cidboxConfig.cmake" "$lib/cmake/cidbox/cidboxTargets.cmake"; do
  check "libcidbox-dev holds /$f" grep -qx "./$f" "$work/dev.files"
done

# Inside the package, the programs' RUNPATH must lead from /usr/bin to the
# library's folder.
for prog in cidbox "${apps[@]}"; do
  exe=$work/rt/usr/bin/$prog
  [ -f "$exe" ] && [ "$prog" != lineview ] || continue
  runpath=$(readelf -d "$exe" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
  target=$(cd "$work/rt/usr/bin" && cd "${runpath//\$ORIGIN/.}" 2>/dev/null && pwd -P)
  check "/usr/bin/$prog RUNPATH $runpath leads to the library" test -f "$target/libcidbox.so.1"
done

pc=$work/dev/$lib/pkgconfig/cidbox.pc
check "cidbox.pc names prefix /usr" grep -qx 'prefix=/usr' "$pc"
check "cidbox.pc names libdir /usr/$CIDBOX_LIBDIR" \
  test "$(PKG_CONFIG_SYSROOT_DIR= pkg-config --variable=libdir "$pc")" = "/usr/$CIDBOX_LIBDIR"

finish
