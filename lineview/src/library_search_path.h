// SPDX-License-Identifier: MIT
// Keeps the current directory out of the search for the box library.
//
// The loader takes an empty or relative LD_LIBRARY_PATH entry (":", ".",
// "lib") relative to the current directory, so a libcidbox.so.1 planted
// there would be loaded and its code run at dlopen time, before any check
// could refuse it. The loader reads LD_LIBRARY_PATH only once, when the
// process starts, so the program drops such entries and starts itself again
// before anything else happens. Absolute entries and $ORIGIN entries (the
// executable's own folder) are kept in their order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lineview {

struct SearchPathEntries {
    std::string kept;                 // the value to use, entries joined by ':'
    std::vector<std::string> dropped; // entries that name the current directory
};

// Splits an LD_LIBRARY_PATH value as the loader does (':' and ';').
SearchPathEntries splitSearchPath(std::string_view value);

// Called first thing in main(): when LD_LIBRARY_PATH holds entries that name
// the current directory, prints a note, removes them and re-executes the
// program with the same arguments. Returns when there is nothing to remove
// (or when re-executing failed, which it reports).
void keepCurrentDirectoryOutOfSearchPath(char** argv);

} // namespace lineview
