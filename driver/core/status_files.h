// SPDX-License-Identifier: MIT
// The small status files a backend's readers leave in the private folder for
// `cidbox status`: one tab-separated text per process, replaced whole so that
// a reader never sees half of one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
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

// This process's status file KIND-PID.status in `folder`: written whole at
// each change, removed when the backend is released. With no folder ("")
// nothing is written.
class StatusFile {
public:
    StatusFile(const std::string& folder, std::string_view kind);
    void write(const std::string& text) const;
    void remove() const;

private:
    std::string path_;
};

// The paths of the status files KIND-*.status in `folder`.
std::vector<std::string> statusFilePaths(const std::string& folder, std::string_view kind);

// Whether `pid`, the writer of the status file at `path`, still runs; the
// file of one that has ended (it crashed, or never called BX_Free) is
// removed.
bool writerRuns(const std::string& path, long pid);

// The status files KIND-*.status in `folder` that `parse(text, pid, value)`
// reads, each read to at most about `limit` bytes, and whose writer still
// runs: its pid and what `parse` made of it.
template <class T, class Parse>
std::vector<std::pair<long, T>> liveStatuses(const std::string& folder, std::string_view kind,
                                             std::size_t limit, Parse parse)
{
    std::vector<std::pair<long, T>> out;
    if (folder.empty())
        return out;
    for (const std::string& path : statusFilePaths(folder, kind)) {
        long pid = 0;
        T value{};
        if (parse(readSmallFile(path, limit), pid, value) && writerRuns(path, pid))
            out.emplace_back(pid, std::move(value));
    }
    return out;
}

} // namespace cidbox
