#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian packages (packaging/build-debs.sh, as the README says),
# checks them with lintian and hardening-check, checks that the library alone
# pulls in no Qt, installs them into this machine, uses what they installed
# from /usr as a user and an integrator would, and purges them again,
# checking that nothing is left behind.
#
#   packaging/ci-package-check.sh --yes [--reproducible] [OUT_DIR]
#
#   --reproducible  build a second time in another folder and compare the
#                   packages byte for byte
#   OUT_DIR         where the packages are built (default: build-deb)
#
# It changes the machine's package set, so it runs only as root or through
# sudo, and outside CI (CI=true) it asks for --yes. It never touches a
# cidbox package installed before it ran, nor files of the packages that
# already exist on the machine: it stops instead.
# Prints one PASS or FAIL line per check; exits non-zero after any failure.
set -uo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
. "$src/packaging/tests/lib.sh"

yes=0 twice=0 out=
for a in "$@"; do
  case $a in
    --yes) yes=1 ;;
    --reproducible) twice=1 ;;
    -h|--help) sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "ci-package-check: unknown option $a" >&2; exit 2 ;;
    *) out=$a ;;
  esac
done
out=$(realpath -m "${out:-$src/build-deb}")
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
  echo "FAIL: needs root or sudo to install packages; as root run: $0 $*"
  exit 1
fi
# -o DPkg::Lock::Timeout: another apt may hold dpkg's lock for a while; wait for it.
apt_get() { as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -y -q "$@"; }
for tool in dpkg-buildpackage lintian hardening-check Xvfb xdotool; do
  command -v $tool >/dev/null ||
    { echo "FAIL: $tool is not installed (scripts/setup-debian.sh installs it)"; exit 1; }
done

packages=(libcidbox1 libcidbox-dev cidbox-kit)
for p in "${packages[@]}"; do
  if dpkg-query -W "$p" >/dev/null 2>&1; then
    echo "FAIL: $p is already on this machine; remove it first (apt-get purge $p)"
    exit 1
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/cidbox-pkgcheck.XXXXXX")
chmod 755 "$work"   # the programs run as this user read their private box below it
we_installed=0
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done
  if [ $we_installed -eq 1 ]; then
    echo "removing the packages after a failure"
    apt_get purge "${packages[@]}" >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# --- build ---------------------------------------------------------------------
echo "== packaging/build-debs.sh $out"
if "$src/packaging/build-debs.sh" "$out"; then
  pass "dpkg-buildpackage built the packages"
else
  fail "dpkg-buildpackage built the packages"; finish
fi
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
version=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)
declare -A deb
for p in "${packages[@]}"; do
  deb[$p]=$out/${p}_${version}_$arch.deb
  check "package $p built ($(basename "${deb[$p]}"))" test -f "${deb[$p]}"
  [ -f "${deb[$p]}" ] || finish
done

if [ $twice -eq 1 ]; then
  echo "== a second build in another folder, for reproducibility"
  again=$out-again
  if "$src/packaging/build-debs.sh" "$again" >/dev/null; then
    for f in "$out"/*.deb; do
      name=$(basename "$f")
      if cmp -s "$f" "$again/$name"; then
        pass "$name is the same, byte for byte, when built again ($(sha256sum <"$f" | cut -c1-16))"
      else
        diff <(dpkg-deb -c "$f") <(dpkg-deb -c "$again/$name") | head -n 20
        fail "$name is the same, byte for byte, when built again"
      fi
    done
  else
    fail "second build for reproducibility"
  fi
  rm -rf "$again"
fi

# --- lintian ---------------------------------------------------------------------
echo "== lintian"
lintian --tag-display-limit 0 -I "$out"/*.deb >"$work/lintian.txt" 2>&1
lintian_rc=$?
grep -v 'running with root privileges' "$work/lintian.txt" | sed 's/^/  | /'
errors=$(grep -c '^E: ' "$work/lintian.txt")
warnings=$(grep -c '^W: ' "$work/lintian.txt")
check "lintian: $errors errors, $warnings warnings (every other one has a commented override)" \
  test "$lintian_rc" -eq 0 -a "$errors" -eq 0 -a "$warnings" -eq 0
mkdir -p "$work/tree" "$work/control"
for p in "${packages[@]}"; do
  dpkg-deb -x "${deb[$p]}" "$work/tree/$p"
  dpkg-deb -e "${deb[$p]}" "$work/control/$p"
  check "$p holds its copyright file" test -f "$work/tree/$p/usr/share/doc/$p/copyright"
  check "$p holds its changelog" test -f "$work/tree/$p/usr/share/doc/$p/changelog.Debian.gz"
done

# --- the package split -------------------------------------------------------------
lib=usr/lib/$multiarch
check "libcidbox1 holds /$lib/libcidbox.so.1, its modules and nothing of the other packages" \
  bash -c "test -L '$work/tree/libcidbox1/$lib/libcidbox.so.1' &&
           test -z \"\$(find '$work/tree/libcidbox1' ! -type d | grep -v -e '/$lib/libcidbox.so.1' \
                       -e '/$lib/cidbox/cidbox-audio.so\$' -e '/$lib/cidbox/cidbox-mqtt.so\$' \
                       -e /usr/share/doc/ -e /usr/share/lintian/)\""
# The audio and network backends are private modules, loaded only for their
# settings; dh_shlibdeps finds what they need, so libcidbox1 depends on it.
for module in audio mqtt; do
  check "libcidbox1 holds its module /$lib/cidbox/cidbox-$module.so" \
    test -f "$work/tree/libcidbox1/$lib/cidbox/cidbox-$module.so"
done
for dep in libasound2 libsndfile1 libmosquitto1; do
  check "libcidbox1 depends on $dep (for a module)" \
    bash -c "dpkg-deb -f '${deb[libcidbox1]}' Depends | grep -qw '$dep'"
done
check "libcidbox.so.1 itself needs none of the modules' libraries" \
  bash -c "! readelf -d '$work/tree/libcidbox1/$lib/libcidbox.so.1' | grep NEEDED |
             grep -q -e libasound -e libsndfile -e libmosquitto -e libssl -e libcrypto"
check "libcidbox1 declares its library (symbols and shlibs files)" \
  test -f "$work/control/libcidbox1/symbols" -a -f "$work/control/libcidbox1/shlibs"
check "libcidbox1 runs ldconfig through a trigger" \
  grep -qx 'activate-noawait ldconfig' "$work/control/libcidbox1/triggers"
scripts=$(cd "$work/control/libcidbox1" && ls preinst postinst prerm postrm 2>/dev/null)
check "libcidbox1 has no maintainer scripts${scripts:+ ($scripts)}" test -z "$scripts"
for f in usr/include/cidbox.h "$lib/libcidbox.so" "$lib/pkgconfig/cidbox.pc" \
         "$lib/cmake/cidbox/cidboxConfig.cmake" "$lib/cmake/cidbox/cidboxTargets.cmake"; do
  check "libcidbox-dev holds /$f" test -e "$work/tree/libcidbox-dev/$f" -o -L "$work/tree/libcidbox-dev/$f"
done
for prog in Test dial lineview cidbox; do
  check "cidbox-kit holds /usr/bin/$prog and its compressed manual page" \
    test -x "$work/tree/cidbox-kit/usr/bin/$prog" -a -f "$work/tree/cidbox-kit/usr/share/man/man1/$prog.1.gz"
done

# --- hardening ------------------------------------------------------------------------
echo "== hardening-check"
elves=()
while IFS= read -r -d '' f; do
  [ "$(head -c4 "$f" | od -An -c | tr -d ' ')" = '177ELF' ] && elves+=("$f")
done < <(find "$work/tree" -type f -print0)
check "the packages hold ELF files (${#elves[@]})" test ${#elves[@]} -gt 0
# Debian 12's dpkg-buildflags do not ask for control-flow protection
# (-fcf-protection); everything else they give must be there.
for f in "${elves[@]}"; do
  if res=$(hardening-check --nocfprotection "$f" 2>&1); then
    pass "hardening-check ${f#"$work"/tree/}: PIE (or library), stack protector, FORTIFY, RELRO, BIND_NOW"
  else
    printf '%s\n' "$res"; fail "hardening-check ${f#"$work"/tree/}"
  fi
done

# --- the library alone pulls in no Qt ---------------------------------------------------
lib_depends=$(dpkg-deb -f "${deb[libcidbox1]}" Depends)
echo "libcidbox1 Depends: $lib_depends"
closure=$(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
            --no-replaces --no-enhances $(sed 's/([^)]*)//g; s/,/ /g' <<<"$lib_depends") 2>/dev/null |
          grep -v '^ ' | grep -v '^<' | sort -u)
count=$(grep -c . <<<"$closure")
echo "  | the library's dependencies, recursively: $count packages: $(tr '\n' ' ' <<<"$closure")"
check "the library alone needs no Qt, Mesa or LLVM ($count packages in all)" \
  test -z "$(grep -E '^(libqt|qt6|libgl|libllvm|mesa|libx11)' <<<"$closure")"
simulated=$(as_root apt-get install --simulate --no-install-recommends "${deb[libcidbox1]}" 2>&1 | grep '^Inst ' | grep -v '^Inst libcidbox1 ')
echo "  | apt-get install --simulate ./libcidbox1 on this machine installs $(grep -c . <<<"$simulated") other packages"
check "installing only libcidbox1 here installs no Qt" test -z "$(grep -E '^Inst (libqt|qt6)' <<<"$simulated")"

# Every file the packages hold, as absolute paths.
for p in "${packages[@]}"; do
  (cd "$work/tree/$p" && find . ! -type d) | sed 's|^\./|/|'
done | sort -u >"$work/files"
clash=$(while read -r f; do [ -e "$f" ] || [ -L "$f" ] && echo "$f"; done <"$work/files")
if [ -n "$clash" ]; then
  printf '%s\n' "$clash"
  fail "files of the packages already exist on this machine; not installing over them"
  finish
fi

# --- install ------------------------------------------------------------------------------
echo "== apt-get install ${deb[*]##*/}"
we_installed=1
if apt_get install --no-install-recommends "${deb[@]}" >"$work/install.log" 2>&1; then
  pass "apt-get install of ${packages[*]}"
else
  cat "$work/install.log"; fail "apt-get install of ${packages[*]}"; finish
fi

# --- use it from /usr -----------------------------------------------------------------------
private_box "$work/box"
cidbox=/usr/bin/cidbox
# (/lib may be a link to /usr/lib: compare the files, not the names)
installed_lib=$(realpath "/$lib/libcidbox.so.1")
same_lib() { test "$(realpath -m "${1:-/nonexistent}")" = "$installed_lib"; }
check "$cidbox loads /$lib/libcidbox.so.1" \
  same_lib "$(env -u LD_LIBRARY_PATH ldd "$cidbox" | awk '$1 == "libcidbox.so.1" {print $3}')"
for prog in Test dial lineview cidbox; do
  check "/usr/bin/$prog has no RUNPATH (the library is in a system folder)" \
    bash -c "! readelf -d /usr/bin/$prog | grep -q -e RUNPATH -e RPATH"
done
if out_status=$(env "${box_env[@]}" "$cidbox" sim status 2>&1); then
  printf '%s\n' "$out_status" | sed 's/^/  | /'
  pass "cidbox sim status"
else
  printf '%s\n' "$out_status"; fail "cidbox sim status"
fi

# cidbox monitor prints a call placed once it has opened the box (it sets
# device type 4, which the box records with its process).
# Each wait below ends at its event; its bound is for a loaded machine.
env "${box_env[@]}" "$cidbox" monitor --count 1 >"$work/monitor.out" 2>&1 &
monitor=$!
pids+=($monitor)
deadline=$((SECONDS + 60))
while [ $SECONDS -lt $deadline ] && kill -0 $monitor 2>/dev/null; do
  env "${box_env[@]}" "$cidbox" sim status 2>/dev/null | grep -q "set by process $monitor\$" && break
  sleep 0.1
done
env "${box_env[@]}" "$cidbox" sim call 1 075512345678 >/dev/null 2>&1 || fail "cidbox sim call 1 075512345678"
deadline=$((SECONDS + 60))
while [ $SECONDS -lt $deadline ] && kill -0 $monitor 2>/dev/null; do sleep 0.1; done
kill $monitor 2>/dev/null   # still running after the bound: the check fails below
wait $monitor; monitor_rc=$?
sed 's/^/  | /' "$work/monitor.out"
check "cidbox monitor --count 1 printed the call on line 1 and ended" \
  bash -c "test $monitor_rc -eq 0 && grep -q 'line 1 075512345678' '$work/monitor.out'"

check "cidbox --version names $version's upstream version" \
  bash -c "$cidbox --version | grep -q '${version%-*}'"
check "man Test shows Test(1) of the kit, not test(1)" \
  test "$(man -w Test 2>/dev/null)" = /usr/share/man/man1/Test.1.gz
check "man test still shows test(1)" test "$(man -w test 2>/dev/null)" != /usr/share/man/man1/Test.1.gz
for prog in cidbox dial lineview; do
  check "man $prog shows $prog(1)" test "$(man -w $prog 2>/dev/null)" = "/usr/share/man/man1/$prog.1.gz"
done
check "bash completes \"cidbox sim c\" to \"call\"" \
  bash -c '. /usr/share/bash-completion/completions/cidbox; COMP_WORDS=(cidbox sim c); COMP_CWORD=2; _cidbox; test "${COMPREPLY[*]}" = call'

# An integrator's program against /usr: no search paths given.
cc=${CC:-cc}
if flags=$(pkg-config --cflags --libs cidbox 2>&1); then
  pass "pkg-config --cflags --libs cidbox: $flags"
  read -r -a pc_flags <<<"$flags"
  if "$cc" -std=c11 -Wall -Wextra -Werror "$src/packaging/tests/consumer/consumer.c" "${pc_flags[@]}" \
       -o "$work/consumer" 2>"$work/cc.log"; then
    out_c=$(env "${box_env[@]}" "$work/consumer" "$cidbox" 2>&1); rc=$?
    printf '%s\n' "$out_c" | sed 's/^/  | /'
    check "pkg-config consumer runs on the simulated box (4 lines, a call read back)" \
      test $rc -eq 0 -a "$(tail -n1 <<<"$out_c")" = PASS
    check "pkg-config consumer loaded /$lib/libcidbox.so.1" same_lib "$(sed -n 's/^library //p' <<<"$out_c")"
  else
    cat "$work/cc.log"; fail "consumer compiles with pkg-config --cflags --libs cidbox"
  fi
else
  printf '%s\n' "$flags"; fail "pkg-config --cflags --libs cidbox"
fi
if cmake -S "$src/packaging/tests/consumer" -B "$work/cmake-consumer" -G Ninja \
     -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >"$work/cmake.log" 2>&1 &&
   cmake --build "$work/cmake-consumer" >>"$work/cmake.log" 2>&1; then
  out_c=$(env "${box_env[@]}" "$work/cmake-consumer/cidbox-consumer" "$cidbox" 2>&1)
  check "find_package(cidbox) consumer runs on the simulated box" test "$(tail -n1 <<<"$out_c")" = PASS
else
  cat "$work/cmake.log"; fail "consumer builds with find_package(cidbox) from /usr"
fi

# --- the programs from the menu, in windows -----------------------------------------------------
# -noreset: without it the server resets each time its last client leaves,
# and a program started during the reset cannot connect.
exec 3>"$work/display"
Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1024x768x24 >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
pids+=($xvfb_pid)
exec 3>&-
deadline=$((SECONDS + 60))
while [ ! -s "$work/display" ] && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
[ -s "$work/display" ] || { cat "$work/xvfb.log"; fail "Xvfb started"; finish; }
display=:$(head -n1 "$work/display")
prefix_id=io.github.cidbox_kit
for prog in Test dial lineview; do
  desktop=/usr/share/applications/$prefix_id.$prog.desktop
  check "$prog has a desktop entry that starts /usr/bin/$prog" \
    test -f "$desktop" -a "$(desktop_key "$desktop" Exec)" = "$prog"
  check "desktop-file-validate $prefix_id.$prog.desktop" desktop-file-validate "$desktop"
  check "appstreamcli validate $prefix_id.$prog.metainfo.xml" \
    appstreamcli validate --no-net "/usr/share/metainfo/$prefix_id.$prog.metainfo.xml"
  check "$prog has a 48x48 icon" test -f "/usr/share/icons/hicolor/48x48/apps/$prefix_id.$prog.png"
  # The program shows its window and has the installed library open.
  env "${box_env[@]}" DISPLAY="$display" QT_QPA_PLATFORM=xcb \
    DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" "/usr/bin/$prog" >"$work/$prog.log" 2>&1 &
  pid=$!
  pids+=($pid)
  shown=
  deadline=$((SECONDS + 60))
  while [ $SECONDS -lt $deadline ] && kill -0 $pid 2>/dev/null; do
    if [ -n "$(DISPLAY=$display xdotool search --onlyvisible --pid $pid 2>/dev/null)" ] &&
       grep -q "$installed_lib" "/proc/$pid/maps" 2>/dev/null; then shown=1; break; fi
    sleep 0.1
  done
  if [ -z "$shown" ]; then
    cat "$work/$prog.log"
    kill -0 $xvfb_pid 2>/dev/null || echo "the Xvfb on $display has exited:"
    cat "$work/xvfb.log"
  fi
  check "/usr/bin/$prog shows its window with /$lib/libcidbox.so.1 loaded" test -n "$shown"
  check "/usr/bin/$prog on the simulated box maps no ALSA, libsndfile, libmosquitto or OpenSSL" \
    bash -c "test -n '$shown' && ! grep -q -e libasound -e libsndfile -e libmosquitto -e libssl \
               -e libcrypto -e /cidbox/cidbox- /proc/$pid/maps"
  kill $pid 2>/dev/null; wait $pid 2>/dev/null
done
# An audio setting loads the installed audio module into the program.
env "${box_env[@]}" DISPLAY="$display" QT_QPA_PLATFORM=xcb CIDBOX_DEVICE="audio:file:$work/none.wav" \
  DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" /usr/bin/dial >"$work/dial-audio.log" 2>&1 &
pid=$!
pids+=($pid)
loaded=
deadline=$((SECONDS + 60))
while [ $SECONDS -lt $deadline ] && kill -0 $pid 2>/dev/null; do
  grep -q "/$lib/cidbox/cidbox-audio.so" "/proc/$pid/maps" 2>/dev/null && { loaded=1; break; }
  sleep 0.1
done
[ -n "$loaded" ] || cat "$work/dial-audio.log"
check "/usr/bin/dial with an audio: setting loads /$lib/cidbox/cidbox-audio.so" test -n "$loaded"
kill $pid 2>/dev/null; wait $pid 2>/dev/null
cache=/usr/share/icons/hicolor/icon-theme.cache
if [ -f "$cache" ]; then
  for prog in Test dial lineview; do
    check "hicolor icon cache knows $prefix_id.$prog" grep -qaF "$prefix_id.$prog" "$cache"
  done
fi

# --- purge ------------------------------------------------------------------------------------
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
