# SPDX-License-Identifier: MIT
# Shared by the packaging checks: PASS/FAIL reporting and private folders.
# Source it; it sets `failures` and defines check helpers.

failures=0

pass() { printf 'PASS: %s\n' "$*"; }
fail() { printf 'FAIL: %s\n' "$*"; failures=$((failures + 1)); }

# check DESCRIPTION COMMAND...: runs the command, PASS or FAIL by its status.
check() {
  local what=$1; shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}

# A private simulated box: its own runtime folder (mode 0700) and an empty
# configuration folder, so no user's ~/.config/cidbox/device applies.
# Sets box_env to an array for `env`.
private_box() {
  local root=$1
  mkdir -p "$root/run" "$root/config"
  chmod 700 "$root/run" "$root/config"
  box_env=(-u CIDBOX_DEVICE -u LD_LIBRARY_PATH
           "XDG_RUNTIME_DIR=$root/run" "XDG_CONFIG_HOME=$root/config")
}

# png_size FILE: prints "WIDTHxHEIGHT" from the PNG header.
png_size() {
  local hex
  hex=$(od -An -tx1 -j16 -N8 "$1" | tr -d ' \n')
  [ ${#hex} -eq 16 ] || return 1
  printf '%dx%d\n' "0x${hex:0:8}" "0x${hex:8:8}"
}

# desktop_key FILE KEY: the value of an unlocalised key of [Desktop Entry].
desktop_key() {
  sed -n "/^\[Desktop Entry\]/,/^\[/{s/^$2=//p}" "$1" | head -n1
}

# finish: prints the summary and exits 0, or 1 after any failure.
finish() {
  if [ "$failures" -eq 0 ]; then
    echo "ALL PASSED"
    exit 0
  fi
  echo "$failures check(s) FAILED"
  exit 1
}
