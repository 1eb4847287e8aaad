// SPDX-License-Identifier: MIT
#include "library_search_path.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace lineview {

namespace {
// $ORIGIN expands to the executable's absolute folder.
bool namesFixedFolder(std::string_view entry)
{
    if (entry.starts_with('/'))
        return true;
    for (std::string_view token : {std::string_view("$ORIGIN"), std::string_view("${ORIGIN}")}) {
        // The name must end the entry or be followed by '/': "$ORIGIN/lib" passes, "$ORIGINAL"
        // does not.
        if (entry.starts_with(token) &&
            (entry.size() == token.size() || entry[token.size()] == '/'))
            return true;
    }
    return false;
}
} // namespace

SearchPathEntries splitSearchPath(std::string_view value)
{
    SearchPathEntries result;
    if (value.empty())
        return result; // an empty variable is ignored by the loader
    std::size_t start = 0;
    // Runs once more after a trailing separator, because that last empty entry counts too: "/a:"
    // gives "/a" kept and "" dropped. "/a:lib;/b" gives "/a:/b" kept, rejoined with ':' alone, and
    // "lib" dropped.
    while (true) {
        std::size_t end = value.find_first_of(":;", start);
        std::string_view entry = value.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (namesFixedFolder(entry)) {
            if (!result.kept.empty())
                result.kept += ':';
            result.kept += entry;
        } else {
            result.dropped.emplace_back(entry);
        }
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return result;
}

void keepCurrentDirectoryOutOfSearchPath(char** argv)
{
    const char* value = std::getenv("LD_LIBRARY_PATH");
    if (!value)
        return;
    // The entries are copies, so they outlive the change to the environment that value points
    // into.
    SearchPathEntries entries = splitSearchPath(value);
    // This also ends the restart: the second run sees just the kept entries, drops none of them
    // and returns here.
    if (entries.dropped.empty())
        return;

    std::string note =
        "lineview: ignoring LD_LIBRARY_PATH entries that name the current directory:";
    for (const std::string& entry : entries.dropped)
        note += " '" + entry + "'";
    std::fprintf(stderr, "%s\n", note.c_str());

    // The program's first step, before Qt or the library start a thread:
    // changing the environment is safe here.
    if (entries.kept.empty())
        unsetenv("LD_LIBRARY_PATH"); // NOLINT(concurrency-mt-unsafe)
    else
        setenv("LD_LIBRARY_PATH", entries.kept.c_str(), 1); // NOLINT(concurrency-mt-unsafe)
    // Returns only on failure. The program then goes on with the search path the loader read at
    // its start, and LateBoundBox::library() still refuses a library found by a relative path.
    execv("/proc/self/exe", argv);
    char why[256];
    std::fprintf(stderr, "lineview: cannot restart with the cleaned search path: %s\n",
                 strerror_r(errno, why, sizeof why));
}

} // namespace lineview
