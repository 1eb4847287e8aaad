// SPDX-License-Identifier: MIT
// What the subcommands of the cidbox command share. Each subcommand is
// declared in its own file (app.h) and throws UsageError for bad input.
#pragma once

#include "app.h"
#include "args.h"

namespace cidbox::sim {
class SimBox;
}

namespace cidbox::cli {

// The report of `cidbox sim status`, also part of `cidbox status`.
void printSimStatus(sim::SimBox& box);

} // namespace cidbox::cli
