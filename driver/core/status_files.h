// SPDX-License-Identifier: MIT
// The small status files a backend's readers leave in the private folder for
// `cidbox status`: one tab-separated text per process, replaced whole so that
// a reader never sees half of one.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace cidbox {

// The field with its tabs and line ends made spaces, so it stays one field.
std::string statusField(std::string s);

// The fields of one line, split at every tab.
std::vector<std::string> splitTabs(const std::string& line);

// Whether the process that wrote a status file still runs (EPERM: it runs as
// someone else).
bool processAlive(long pid);

// At most about `limit` bytes of a file; a symbolic link, a FIFO or a missing
// file gives what could be read without waiting, often nothing.
std::string readSmallFile(const std::string& path, std::size_t limit);

// Writes `text` to a new 0600 file beside `path` and renames it over `path`;
// on any failure `path` is left as it was.
void replaceFile(const std::string& path, const std::string& text);

} // namespace cidbox
