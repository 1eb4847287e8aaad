// The subcommands of the cidbox command. Each takes the arguments after
// its own name and returns the exit status; bad input throws UsageError.
#pragma once

#include "args.h"

namespace cidbox::cli {

int runSim(const Args& args);
int runMonitor(const Args& args);
int runStatus(const Args& args);

extern const char* const kMainUsage;

} // namespace cidbox::cli

namespace cidbox::sim {
class SimBox;
}

namespace cidbox::cli {

// The report of `cidbox sim status`, also part of `cidbox status`.
void printSimStatus(sim::SimBox& box);

} // namespace cidbox::cli
