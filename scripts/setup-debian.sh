#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what the kit needs to build, run and test on Debian 12, and
# generates the locales the tests use. Safe to run again: it does nothing
# when everything is already there.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config file
  qt6-base-dev libjpeg62-turbo-dev libx11-dev libfontconfig-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev
  libasound2-dev libsndfile1-dev libspandsp-dev
  libmosquitto-dev nlohmann-json3-dev
  # build: Test's Song face subset, cut with fontTools from the face fontconfig lists
  fontconfig python3-fonttools
  # running the programs: Chinese glyphs, the pictures of control characters, locales;
  # DejaVu named too: fonts-freefont-ttf alone satisfies fontconfig's need of a
  # face, and apt then leaves out DejaVu, the desktop face the tests measure
  fonts-dejavu-core fonts-freefont-ttf fonts-noto-cjk locales
  # tests: a real X display, input, screenshots, a frozen clock, accessibility bus
  xvfb xauth xdotool x11-utils imagemagick libfaketime
  dbus dbus-x11 at-spi2-core python3-pyatspi
  # tests: a real MQTT broker and its clients, a CA made with openssl
  mosquitto mosquitto-clients openssl
  # packaging checks (man-db formats the manual pages)
  dpkg-dev fakeroot desktop-file-utils appstream man-db
  # Debian packages: build, lintian, hardening-check (devscripts)
  debhelper lintian devscripts
  # fuzzing the modem parsers (libFuzzer)
  clang libclang-rt-14-dev
  # style gates (scripts/lint.sh)
  clang-format clang-tidy
)

locales=(zh_CN.UTF-8 en_US.UTF-8 de_DE.UTF-8 zh_CN.GB2312 zh_CN.GB18030)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null; then
    sudo "$@"
  else
    echo "setup: sudo is not installed; as root run: bash $(realpath "$0") (or apt-get install sudo), then run this again" >&2
    exit 1
  fi
}

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  # Another apt (unattended upgrades on a fresh machine, another job) may hold
  # dpkg's lock: wait for it instead of failing at once.
  lock_wait=(-o DPkg::Lock::Timeout=600)
  as_root apt-get "${lock_wait[@]}" update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get "${lock_wait[@]}" install -y -qq "${missing[@]}"
fi

have_locales=$(locale -a 2>/dev/null | tr 'A-Z' 'a-z' | sed 's/utf-8/utf8/')
need_gen=0
for l in "${locales[@]}"; do
  norm=$(echo "$l" | tr 'A-Z' 'a-z' | sed 's/utf-8/utf8/')
  if ! grep -qx "$norm" <<<"$have_locales"; then
    need_gen=1
    charset=${l#*.}
    line="$l $charset"
    grep -q "^$line\$" /etc/locale.gen 2>/dev/null ||
      as_root sh -c "sed -i 's/^# *$line\$/$line/' /etc/locale.gen; grep -q '^$line\$' /etc/locale.gen || echo '$line' >> /etc/locale.gen"
  fi
done
if [ $need_gen -eq 1 ]; then
  echo "setup: generating locales ${locales[*]}"
  as_root locale-gen >/dev/null
fi
