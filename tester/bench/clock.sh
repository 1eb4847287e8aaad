#!/bin/bash
# SPDX-License-Identifier: MIT
# Test's clock in its real window (tester_clock_bench) on a private Xvfb,
# without a session bus (the accessibility bridge off): what a tick costs
# that finds the same second, and what a new second costs, the text, its
# glyphs and the panel's repaint apart.
#
#   tester/bench/clock.sh [BUILD_DIR] [SECONDS]
set -euo pipefail

build=$(realpath "${1:-build}")
seconds=${2:-60}
bench=$build/tester/bench/tester_clock_bench
[ -x "$bench" ] || { echo "build tester_clock_bench in $build first" >&2; exit 2; }

# shellcheck source=../../testsupport/bench/x_session.sh
. "$(dirname "$(realpath "$0")")/../../testsupport/bench/x_session.sh"
x_session_start tester-clock
work=$X_SESSION_DIR
export HOME="$work" XDG_RUNTIME_DIR="$work" QT_QPA_PLATFORM=xcb
unset AT_SPI_BUS_ADDRESS SESSION_MANAGER DBUS_SESSION_BUS_ADDRESS
"$bench" "$seconds"
