#!/usr/bin/env bash
# Builds the Debian packages, installs them into this machine, uses what they
# installed from /usr as a user and an integrator would, and removes them
# again, checking that nothing is left behind.
#
#   packaging/ci-package-check.sh [BUILD_DIR]      (default: build)
#
# The packages install to /usr. A build folder configured for another prefix
# (the presets use /usr/local) is not packaged as it is: the script configures
# and builds BUILD_DIR-deb from the same sources with CMAKE_INSTALL_PREFIX=/usr,
# so that the library lands in the multiarch folder of Debian.
#
# It changes the machine's package set, so it runs only as root or through
# sudo, and outside CI (CI=true) it asks for --yes. It never touches a
# cidbox-kit installed before it ran, nor files of the packages that already
# exist on the machine: it stops instead.
# Prints one PASS or FAIL line per check; exits non-zero after any failure.
set -uo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
. "$src/packaging/tests/lib.sh"

yes=0
build=
for a in "$@"; do
  case $a in
    --yes) yes=1 ;;
    -h|--help) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "ci-package-check: unknown option $a" >&2; exit 2 ;;
    *) build=$a ;;
  esac
done
build=$(realpath -m "${build:-build}")
[ "${CI:-}" = true ] && yes=1
if [ $yes -ne 1 ]; then
  echo "ci-package-check: installs and removes system packages; run with --yes (or CI=true)" >&2
  exit 2
fi

if [ "$(id -u)" -eq 0 ]; then
  as_root() { "$@"; }
elif command -v sudo >/dev/null; then
  as_root() { sudo "$@"; }
else
  echo "FAIL: needs root or sudo to install packages"
  exit 1
fi
apt_get() { as_root env DEBIAN_FRONTEND=noninteractive apt-get -y -q "$@"; }

packages=(cidbox-kit libcidbox-dev)
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
for p in "${packages[@]}"; do
  if dpkg-query -W "$p" >/dev/null 2>&1; then
    echo "FAIL: $p is already on this machine; remove it first (apt-get purge $p)"
    exit 1
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/cidbox-pkgcheck.XXXXXX")
chmod 700 "$work"
we_installed=0
cleanup() {
  if [ $we_installed -eq 1 ]; then
    echo "removing the packages after a failure"
    apt_get purge "${packages[@]}" >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# --- build the packages -------------------------------------------------------
prefix_of() { sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$1/CMakeCache.txt" 2>/dev/null; }
pkgbuild=$build
if [ "$(prefix_of "$build")" != /usr ]; then
  pkgbuild=$build-deb
  build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null)
  echo "== configuring $pkgbuild for prefix /usr"
  if ! cmake -S "$src" -B "$pkgbuild" -G Ninja -DCMAKE_INSTALL_PREFIX=/usr \
         -DCMAKE_BUILD_TYPE="${build_type:-RelWithDebInfo}" \
         -DCIDBOX_BUILD_TESTS=OFF -DCIDBOX_BUILD_BENCHMARKS=OFF >"$work/configure.log" 2>&1; then
    cat "$work/configure.log"; fail "configure $pkgbuild"; finish
  fi
fi
echo "== building $pkgbuild"
if ! cmake --build "$pkgbuild" >"$work/build.log" 2>&1; then
  tail -n 50 "$work/build.log"; fail "build $pkgbuild"; finish
fi
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$pkgbuild/CMakeCache.txt")
echo "== cpack -G DEB (library folder /usr/$libdir)"
debdir=$pkgbuild/debs
rm -rf "$debdir"
if cpack --config "$pkgbuild/CPackConfig.cmake" -G DEB -B "$debdir" >"$work/cpack.log" 2>&1; then
  pass "cpack built $(cd "$debdir" && echo *.deb)"
else
  cat "$work/cpack.log"; fail "cpack -G DEB"; finish
fi
debs=()
for p in "${packages[@]}"; do
  deb=$(ls "$debdir"/"${p}"_*.deb 2>/dev/null | head -n1)
  if [ -n "$deb" ]; then debs+=("$deb"); else fail "package $p built"; fi
done
[ ${#debs[@]} -eq ${#packages[@]} ] || finish

# Every file the packages hold, as absolute paths.
for deb in "${debs[@]}"; do
  dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./|/|'
done | sort -u >"$work/files"
clash=$(while read -r f; do [ -e "$f" ] || [ -L "$f" ] && echo "$f"; done <"$work/files")
if [ -n "$clash" ]; then
  printf '%s\n' "$clash"
  fail "files of the packages already exist on this machine; not installing over them"
  finish
fi

# --- install --------------------------------------------------------------------
echo "== apt-get install ${debs[*]##*/}"
we_installed=1
if apt_get install --no-install-recommends "${debs[@]}" >"$work/install.log" 2>&1; then
  pass "apt-get install of ${packages[*]}"
else
  cat "$work/install.log"; fail "apt-get install of ${packages[*]}"; finish
fi
for p in "${packages[@]}"; do check "$p is installed" installed "$p"; done

# --- use it from /usr ---------------------------------------------------------------
private_box "$work/box"
cidbox=/usr/bin/cidbox
check "cidbox is installed as $cidbox" test -x "$cidbox"
# (/lib may be a link to /usr/lib: compare the files, not the names)
installed_lib=$(realpath "/usr/$libdir/libcidbox.so.1")
same_lib() { test "$(realpath -m "${1:-/nonexistent}")" = "$installed_lib"; }
check "$cidbox loads /usr/$libdir/libcidbox.so.1" \
  same_lib "$(env -u LD_LIBRARY_PATH ldd "$cidbox" | awk '$1 == "libcidbox.so.1" {print $3}')"
if out=$(env "${box_env[@]}" "$cidbox" sim status 2>&1); then
  printf '%s\n' "$out" | sed 's/^/  | /'
  pass "cidbox sim status"
else
  printf '%s\n' "$out"; fail "cidbox sim status"
fi

# cidbox monitor must print a call placed while it watches.
env "${box_env[@]}" "$cidbox" monitor --seconds 3 >"$work/monitor.out" 2>&1 &
monitor=$!
sleep 1
env "${box_env[@]}" "$cidbox" sim call 1 075512345678 >/dev/null 2>&1 || fail "cidbox sim call 1 075512345678"
if ! wait $monitor; then fail "cidbox monitor --seconds 3 exits 0"; fi
sed 's/^/  | /' "$work/monitor.out"
check "cidbox monitor printed the call on line 1" grep -q '075512345678' "$work/monitor.out"
check "manual page cidbox(1) is installed" bash -c 'man -w cidbox >/dev/null 2>&1 || test -f /usr/share/man/man1/cidbox.1'

# An integrator's program against /usr: no search paths given.
cc=${CC:-cc}
if flags=$(pkg-config --cflags --libs cidbox 2>&1); then
  pass "pkg-config --cflags --libs cidbox: $flags"
  read -r -a pc_flags <<<"$flags"
  if "$cc" -std=c11 -Wall -Wextra -Werror "$src/packaging/tests/consumer/consumer.c" "${pc_flags[@]}" \
       -o "$work/consumer" 2>"$work/cc.log"; then
    pass "consumer compiles with pkg-config --cflags --libs cidbox"
    out=$(env "${box_env[@]}" "$work/consumer" "$cidbox" 2>&1); rc=$?
    printf '%s\n' "$out" | sed 's/^/  | /'
    check "consumer runs on the simulated box (4 lines, a call read back)" \
      test $rc -eq 0 -a "$(tail -n1 <<<"$out")" = PASS
    check "consumer loaded /usr/$libdir/libcidbox.so.1" \
      same_lib "$(sed -n 's/^library //p' <<<"$out")"
  else
    cat "$work/cc.log"; fail "consumer compiles with pkg-config --cflags --libs cidbox"
  fi
else
  printf '%s\n' "$flags"; fail "pkg-config --cflags --libs cidbox"
fi
if cmake -S "$src/packaging/tests/consumer" -B "$work/cmake-consumer" -G Ninja \
     -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >"$work/cmake.log" 2>&1 &&
   cmake --build "$work/cmake-consumer" >>"$work/cmake.log" 2>&1; then
  pass "consumer builds with find_package(cidbox) from /usr"
  out=$(env "${box_env[@]}" "$work/cmake-consumer/cidbox-consumer" "$cidbox" 2>&1)
  check "find_package consumer runs on the simulated box" test "$(tail -n1 <<<"$out")" = PASS
else
  cat "$work/cmake.log"; fail "consumer builds with find_package(cidbox) from /usr"
fi

# --- desktop integration --------------------------------------------------------------
prefix_id=io.github.cidbox_kit
for prog in Test dial lineview; do
  [ -x "/usr/bin/$prog" ] || continue
  check "$prog has a desktop entry" test -f "/usr/share/applications/$prefix_id.$prog.desktop"
done
entries=0
for desktop in /usr/share/applications/$prefix_id.*.desktop; do
  [ -f "$desktop" ] || { fail "desktop entries installed in /usr/share/applications"; break; }
  id=$(basename "$desktop" .desktop)
  entries=$((entries + 1))
  prog=$(desktop_key "$desktop" Exec)
  if command -v desktop-file-validate >/dev/null; then
    check "desktop-file-validate $id.desktop" desktop-file-validate "$desktop"
  fi
  check "$id starts /usr/bin/$prog" test -x "/usr/bin/$prog"
  check "$id has its icon in the hicolor theme" \
    bash -c "ls /usr/share/icons/hicolor/*/apps/$id.png >/dev/null 2>&1"
  # The program starts from the menu's command and keeps running.
  if [ -x "/usr/bin/$prog" ]; then
    env "${box_env[@]}" QT_QPA_PLATFORM=offscreen "/usr/bin/$prog" >"$work/$prog.log" 2>&1 &
    pid=$!
    sleep 2
    if kill -0 $pid 2>/dev/null; then
      pass "/usr/bin/$prog starts and keeps running"
      kill $pid; wait $pid 2>/dev/null
    else
      wait $pid; cat "$work/$prog.log"; fail "/usr/bin/$prog starts and keeps running"
    fi
  fi
done
# Where the hicolor theme keeps an icon cache, the packages' trigger must have
# refreshed it, or GTK desktops would not find the new icons.
cache=/usr/share/icons/hicolor/icon-theme.cache
if [ -f "$cache" ]; then
  for desktop in /usr/share/applications/$prefix_id.*.desktop; do
    id=$(basename "$desktop" .desktop)
    check "hicolor icon cache knows $id" grep -qaF "$id" "$cache"
  done
fi
# What a desktop's menu sees: GLib's list of applications shown in menus.
if /usr/bin/python3 -c 'import gi' 2>/dev/null; then
  menu=$(/usr/bin/python3 - <<'EOF' 2>&1
import gi
gi.require_version("Gio", "2.0")
from gi.repository import Gio
for app in Gio.AppInfo.get_all():
    if app.get_id().startswith("io.github.cidbox_kit.") and app.should_show():
        print(app.get_id(), app.get_icon().to_string() if app.get_icon() else "-", sep="\t")
EOF
)
  printf '%s\n' "$menu" | sed 's/^/  | /'
  check "all $entries desktop entries appear in the desktop menu (GLib)" \
    test "$(grep -c "^$prefix_id\." <<<"$menu")" -eq $entries
fi
metainfo=/usr/share/metainfo/$prefix_id.Test.metainfo.xml
if [ -f /usr/bin/Test ] && command -v appstreamcli >/dev/null; then
  check "appstreamcli validate --no-net $metainfo" appstreamcli validate --no-net "$metainfo"
fi

# --- remove -------------------------------------------------------------------------
echo "== apt-get purge ${packages[*]}"
if apt_get purge "${packages[@]}" >"$work/purge.log" 2>&1; then
  we_installed=0
  pass "apt-get purge of ${packages[*]}"
else
  cat "$work/purge.log"; fail "apt-get purge of ${packages[*]}"
fi
for p in "${packages[@]}"; do
  check "$p is gone from dpkg's database" bash -c "! dpkg-query -W '$p' >/dev/null 2>&1"
done
left=$(while read -r f; do [ -e "$f" ] || [ -L "$f" ] && echo "$f"; done <"$work/files")
[ -n "$left" ] && printf '%s\n' "$left"
check "no file of the packages is left on the machine" test -z "$left"

finish
