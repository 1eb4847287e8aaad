// SPDX-License-Identifier: MIT
#include "core/status_files.h"

#include "core/unique_fd.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

namespace cidbox {

// Publishes a process's state as one file named after its pid, and lets other processes list, read
// and split such files. StatusFile passes its text to replaceFile, which renames a finished
// temporary file into place. Failures are not reported: a write leaves the old file, a read gives
// little or nothing.
std::string statusField(std::string s)
{
    for (char& c : s)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    return s;
}

std::vector<std::string> splitTabs(const std::string& line)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        // Empty fields are kept: "a\t\tb" gives "a", "", "b", and an empty line gives one empty
        // field.
        const std::size_t tab = line.find('\t', start);
        out.push_back(
            line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            return out;
        start = tab + 1;
    }
}

bool processAlive(long pid)
{
    // Signal 0 only tests for existence; zero and negative pids are refused because kill would
    // take them as process groups.
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

std::string readSmallFile(const std::string& path, std::size_t limit)
{
    std::string text;
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!fd)
        return text;
    char buf[4096];
    ssize_t n;
    // The limit is tested before each append, so whole chunks go in: with limit 5000, two full
    // reads give 8192 bytes.
    while ((n = ::read(fd.get(), buf, sizeof buf)) > 0 && text.size() < limit)
        text.append(buf, static_cast<std::size_t>(n));
    return text;
}

void replaceFile(const std::string& path, const std::string& text)
{
    std::string tmp = path + ".XXXXXX";
    UniqueFd fd(::mkostemp(tmp.data(), O_CLOEXEC)); // created 0600
    if (!fd)
        return;
    // A short write counts as failure, so a truncated text is never renamed into place.
    const bool ok =
        ::write(fd.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
    fd.reset(); // closed before the rename
    if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0)
        ::unlink(tmp.c_str());
}

StatusFile::StatusFile(const std::string& folder, std::string_view kind)
{
    if (!folder.empty())
        path_ = folder + "/" + std::string(kind) + "-" + std::to_string(::getpid()) + ".status";
}

void StatusFile::write(const std::string& text) const
{
    if (!path_.empty())
        replaceFile(path_, text);
}

void StatusFile::remove() const
{
    if (!path_.empty())
        ::unlink(path_.c_str());
}

std::vector<std::string> statusFilePaths(const std::string& folder, std::string_view kind)
{
    std::vector<std::string> out;
    DIR* d = ::opendir(folder.c_str());
    if (d == nullptr)
        return out;
    const std::string prefix = std::string(kind) + "-";
    while (const dirent* e = ::readdir(d)) {
        // The suffix test passes over replaceFile's temporary names, such as
        // modem-12.status.Ab3dE9.
        const std::string_view name = e->d_name;
        if (name.starts_with(prefix) && name.ends_with(".status"))
            out.push_back(folder + "/" + std::string(name));
    }
    ::closedir(d);
    return out;
}

bool writerRuns(const std::string& path, long pid)
{
    if (processAlive(pid))
        return true;
    ::unlink(path.c_str());
    return false;
}

} // namespace cidbox
