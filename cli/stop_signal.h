// SPDX-License-Identifier: MIT
// SIGINT and SIGTERM end the long-running subcommands (monitor, sim demo)
// cleanly: the handler only sets a flag, which the loops check.
#pragma once

namespace cidbox::cli {

void installStopHandlers();
bool stopRequested();
// Sleeps `seconds`, returning early when SIGINT or SIGTERM came.
void sleepUnlessSignalled(double seconds);

} // namespace cidbox::cli
