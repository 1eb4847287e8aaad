#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that the kit sets itself up, builds and passes its whole suite on a
# fresh minimal Debian 12: makes a chroot with debootstrap (variant minbase),
# copies a clone of this repository's current commit into it and runs
# scripts/check.sh there, first as root, then as an ordinary user with sudo.
#
#   sudo scripts/fresh-debian-check.sh [--asan] [--keep] [DIR]
#
#   --asan   pass --asan to check.sh (the sanitizer build too)
#   --keep   keep the chroot afterwards (it is removed by default)
#   DIR      where to make the chroot (default: a new folder in /var/tmp)
#
# The mirror is the machine's own (/etc/apt/sources.list.d/debian.sources or
# /etc/apt/sources.list), and the chroot gets the same apt sources. JOBS, if
# set, limits the build jobs of check.sh. Only committed work is checked.
# Takes 20 to 40 minutes; prints the duration of each run and exits non-zero
# if either fails.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)

asan=() keep=0 root=
for a in "$@"; do
  case $a in
    --asan) asan=(--asan) ;;
    --keep) keep=1 ;;
    -h|--help) sed -n '3,18p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "fresh-debian-check: unknown option $a" >&2; exit 2 ;;
    *) root=$a ;;
  esac
done
[ "$(id -u)" -eq 0 ] || { echo "fresh-debian-check: run as root (sudo $0 $*)" >&2; exit 2; }
for tool in debootstrap git; do
  command -v $tool >/dev/null ||
    { echo "fresh-debian-check: $tool is not installed (apt-get install $tool)" >&2; exit 2; }
done

# The first Debian mirror the machine uses.
mirror=
if [ -f /etc/apt/sources.list.d/debian.sources ]; then
  mirror=$(sed -n 's/^URIs: *\([^ ]*\).*/\1/p' /etc/apt/sources.list.d/debian.sources | grep -v security | head -n1)
fi
if [ -z "$mirror" ] && [ -f /etc/apt/sources.list ]; then
  mirror=$(awk '$1 == "deb" && $2 !~ /security/ {print $2; exit}' /etc/apt/sources.list)
fi
mirror=${mirror:-http://deb.debian.org/debian}

if [ -z "$root" ]; then
  root=$(mktemp -d /var/tmp/cidbox-fresh.XXXXXX)
else
  mkdir -p "$root"
  [ -z "$(ls -A "$root")" ] || { echo "fresh-debian-check: $root is not empty" >&2; exit 2; }
fi
root=$(realpath "$root")
chmod 755 "$root"

mounted=()
mount_at() {  # mount_at TARGET MOUNT-ARGUMENTS...
  local target=$root$1; shift
  mkdir -p "$target"
  mount "$@" "$target"
  mounted=("$target" "${mounted[@]}")
}
cleanup() {
  local rc=$?
  # Whatever the runs left behind inside the chroot (an Xvfb, a bus) ends
  # with it; nothing outside is touched.
  local pid
  for pid in $(ls /proc | grep -E '^[0-9]+$'); do
    [ "$(readlink "/proc/$pid/root" 2>/dev/null)" = "$root" ] && kill -KILL "$pid" 2>/dev/null
  done
  local m
  for m in "${mounted[@]}"; do umount "$m" 2>/dev/null || umount -l "$m" 2>/dev/null || true; done
  if [ $keep -eq 0 ]; then
    # Only once nothing is mounted below it any more.
    if ! grep -q " $root/" /proc/mounts; then rm -rf --one-file-system "$root"; fi
  else
    echo "fresh-debian-check: the chroot stays in $root"
  fi
  exit $rc
}
trap cleanup EXIT
trap 'exit 130' INT TERM

stamp() { date -u +%H:%M:%S; }
echo "== $(stamp) debootstrap --variant=minbase bookworm $root $mirror"
start=$SECONDS
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.debootstrap.log" 2>&1 ||
  { tail -n 30 "$root.debootstrap.log"; echo "FAIL: debootstrap"; exit 1; }
rm -f "$root.debootstrap.log"
echo "   debootstrap took $((SECONDS - start)) s"

# The same apt sources as this machine (with its updates and security
# suites), name resolution, and no services started by package scripts.
if [ -f /etc/apt/sources.list.d/debian.sources ]; then
  cp /etc/apt/sources.list.d/debian.sources "$root/etc/apt/sources.list.d/"
  rm -f "$root/etc/apt/sources.list"
fi
cp -L /etc/resolv.conf "$root/etc/resolv.conf"
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"

# A private /dev with the usual nodes and its own pseudo-terminals.
mount_at /proc -t proc proc
mount_at /sys -t sysfs -o ro sysfs
mount_at /dev -t tmpfs -o mode=755,nosuid tmpfs
for node in null:1:3 zero:1:5 full:1:7 random:1:8 urandom:1:9 tty:5:0; do
  IFS=: read -r name major minor <<<"$node"
  mknod -m 666 "$root/dev/$name" c "$major" "$minor"
done
ln -s pts/ptmx "$root/dev/ptmx"
ln -s /proc/self/fd "$root/dev/fd"
for i in 0 1 2; do ln -s "/proc/self/fd/$i" "$root/dev/$(echo stdin stdout stderr | cut -d' ' -f$((i + 1)))"; done
mount_at /dev/pts -t devpts -o newinstance,ptmxmode=0666,mode=620,gid=5 devpts
mount_at /dev/shm -t tmpfs -o mode=1777,nosuid,nodev tmpfs

commit=$(git -C "$src" rev-parse HEAD)
[ -z "$(git -C "$src" status --porcelain --untracked-files=no)" ] ||
  echo "fresh-debian-check: uncommitted changes are not checked (commit $commit only)"
clone() {  # clone DEST: this repository at its current commit
  git clone --quiet --no-hardlinks "$src" "$1"
  git -C "$1" -c advice.detachedHead=false checkout --quiet "$commit"
}

in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"; }
jobs_env=()
[ -n "${JOBS:-}" ] && jobs_env=("JOBS=$JOBS")

results=()
run_check() {  # run_check WHO COMMAND...
  local who=$1; shift
  local t0=$SECONDS rc=0
  echo "== $(stamp) scripts/check.sh ${asan[*]} as $who"
  "$@" || rc=$?
  local took=$((SECONDS - t0))
  if [ $rc -eq 0 ]; then results+=("PASS: check.sh as $who ($took s)")
  else results+=("FAIL: check.sh as $who, exit status $rc ($took s)"); fi
  echo "${results[-1]}"
}

clone "$root/root/cidbox"
run_check root in_root HOME=/root USER=root LOGNAME=root "${jobs_env[@]}" \
  bash -c "cd /root/cidbox && scripts/check.sh ${asan[*]}"

# An ordinary user who may use sudo, with a clone of their own.
in_root DEBIAN_FRONTEND=noninteractive apt-get install -y -qq sudo >/dev/null
in_root useradd --create-home --shell /bin/bash builder
echo 'builder ALL=(ALL) NOPASSWD: ALL' >"$root/etc/sudoers.d/builder"
chmod 440 "$root/etc/sudoers.d/builder"
clone "$root/home/builder/cidbox"
in_root chown -R builder:builder /home/builder/cidbox
run_check "user builder (with sudo)" in_root /usr/sbin/runuser -u builder -- \
  /usr/bin/env -i PATH=/usr/local/bin:/usr/bin:/bin HOME=/home/builder USER=builder \
  LOGNAME=builder "${jobs_env[@]}" bash -c "cd ~/cidbox && scripts/check.sh ${asan[*]}"

echo "== $(stamp) summary (commit $commit)"
printf '%s\n' "${results[@]}"
! printf '%s\n' "${results[@]}" | grep -q '^FAIL'
