// The subcommands of the cidbox command. Each takes the arguments after
// its own name and returns the exit status; bad input throws UsageError.
#pragma once

#include "args.h"

#include <string>
#include <vector>

namespace cidbox::cli {

int runSim(const Args& args);
int runMonitor(const Args& args);
int runStatus(const Args& args);
int runDecode(const Args& args);
// Decodes FILES; the exit status (1 when a file cannot be read).
int runDecode(bool json, bool all, const std::vector<std::string>& files);

extern const char* const kMainUsage;

} // namespace cidbox::cli

namespace cidbox::sim {
class SimBox;
}

namespace cidbox::cli {

// The report of `cidbox sim status`, also part of `cidbox status`.
void printSimStatus(sim::SimBox& box);

} // namespace cidbox::cli
