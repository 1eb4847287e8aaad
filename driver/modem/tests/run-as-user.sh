#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a modem test program as an ordinary user (nobody) when the suite runs
# as root, as CI does: root opens a terminal whatever its exclusive flag and
# its mode say, so only an ordinary user meets those faults.
#
#   run-as-user.sh TEST_PROGRAM [CIDBOX_COMMAND LIBRARY]
#
# The program, the command and the library are copied into a folder that
# user can reach (the build tree may sit in /root, mode 0700); the test
# finds the copies through CIDBOX_TEST_CLI and CIDBOX_TEST_LIB, and the
# sanitizers their suppression files through copies too.
set -euo pipefail
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: the suite runs as an ordinary user already, and so do these tests"
  exit 77
fi
command -v setpriv >/dev/null || { echo "SKIP: setpriv is not installed (util-linux)"; exit 77; }
uid=65534 gid=65534

work=$(mktemp -d "${TMPDIR:-/tmp}/cidbox-as-user.XXXXXX")
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
mkdir -p "$work/bin" "$work/lib" "$work/home"
chown $uid:$gid "$work/home"
chmod 700 "$work/home"
install -m 755 "$1" "$work/bin/"
test_program=$work/bin/$(basename "$1")
extra=()
if [ $# -ge 3 ]; then
  install -m 755 "$2" "$work/bin/cidbox"
  install -m 644 "$3" "$work/lib/libcidbox.so.1"
  extra=("CIDBOX_TEST_CLI=$work/bin/cidbox" "CIDBOX_TEST_LIB=$work/lib/libcidbox.so.1")
fi
# Sanitizer options that name files get copies of them.
for var in ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS; do
  value=${!var:-}
  IFS=: read -r -a fields <<<"$value"
  for field in "${fields[@]}"; do
    [[ $field == suppressions=* ]] || continue
    file=${field#suppressions=}
    install -m 644 "$file" "$work/$var.supp"
    value=${value//"$field"/suppressions=$work/$var.supp}
  done
  [ -n "$value" ] && extra+=("$var=$value")
done

cd "$work/home"
exec setpriv --reuid=$uid --regid=$gid --clear-groups \
  env -u XDG_RUNTIME_DIR HOME="$work/home" TMPDIR="$work/home" "${extra[@]}" "$test_program"
