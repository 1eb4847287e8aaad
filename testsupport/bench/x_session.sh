# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# The private session of a bench that runs our programs on an X server of its
# own. Source it from a bash script (set -euo pipefail), then:
#
#   x_session_start NAME   a private folder NAME.XXXXXX (mode 700) under
#                          $TMPDIR (or /tmp), in X_SESSION_DIR; a private
#                          Xvfb (1280x1024x24, no TCP) on a display it picks
#                          itself (-displayfd), exported as DISPLAY; and the
#                          clean-up at exit, also on SIGINT and SIGTERM.
#   x_session_track PID... registers more processes for the clean-up.
#   x_session_bus          a private session bus (dbus-run-session), exported
#                          as DBUS_SESSION_BUS_ADDRESS; the clean-up ends it.
#
# The clean-up ends every registered process, then the Xvfb, waits for the
# script's children, and removes X_SESSION_DIR with everything in it. It is
# the script's EXIT trap: a script that needs more at exit does it before
# then (or in the same folder). The helper sets nothing else: each script
# says itself which of HOME, XDG_*, QT_QPA_PLATFORM, CIDBOX_DEVICE it sets
# and which of the desktop's variables (AT_SPI_BUS_ADDRESS,
# DBUS_SESSION_BUS_ADDRESS, SESSION_MANAGER, LD_LIBRARY_PATH) it unsets.

x_session_pids=()
x_session_xvfb=
X_SESSION_DIR=

x_session_track() {
  x_session_pids+=("$@")
}

# Ends the registered processes, then the X server: a client that loses its
# server first only complains about it. A registered process that is not a
# child of the script (a bus's holder) is given 10 s to go.
x_session_cleanup() {
  local pid deadline=$((SECONDS + 10))
  for pid in "${x_session_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${x_session_pids[@]}"; do
    wait "$pid" 2>/dev/null || true
    while [ -e "/proc/$pid" ] && [ $SECONDS -lt $deadline ]; do sleep 0.05; done
  done
  if [ -n "$x_session_xvfb" ]; then kill "$x_session_xvfb" 2>/dev/null || true; fi
  wait 2>/dev/null || true
  if [ -n "$X_SESSION_DIR" ]; then rm -rf "$X_SESSION_DIR"; fi
}

x_session_start() {
  local name=${1:?x_session_start NAME}
  command -v Xvfb >/dev/null || { echo "$name: Xvfb is not installed" >&2; exit 2; }
  X_SESSION_DIR=$(mktemp -d "${TMPDIR:-/tmp}/$name.XXXXXX")
  chmod 700 "$X_SESSION_DIR"
  trap x_session_cleanup EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  # Xvfb writes its display number to the pipe once it accepts clients. The
  # pipe stays open: Xvfb may write to its standard output later. -noreset:
  # a client started while the server resets after its last client cannot
  # connect.
  local display
  exec {x_session_fd}< <(exec Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp -noreset 2>/dev/null)
  x_session_xvfb=$!
  if ! read -r -t 30 -u "$x_session_fd" display || [ -z "$display" ]; then
    echo "$name: Xvfb did not report a display within 30 s" >&2
    exit 1
  fi
  export DISPLAY=":$display"
}

x_session_bus() {
  # The holder prints the address and its pid; ending it ends the bus.
  local holder
  exec {x_session_bus_fd}< <(exec dbus-run-session -- /bin/sh -c \
                               'echo "$DBUS_SESSION_BUS_ADDRESS"; echo $$; exec sleep infinity' 2>/dev/null)
  if ! read -r -t 30 -u "$x_session_bus_fd" DBUS_SESSION_BUS_ADDRESS ||
     ! read -r -t 30 -u "$x_session_bus_fd" holder; then
    echo "the private session bus did not start within 30 s" >&2
    exit 1
  fi
  x_session_track "$holder"
  export DBUS_SESSION_BUS_ADDRESS
}
