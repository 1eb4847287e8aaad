// SPDX-License-Identifier: MIT
#include "status_file.h"

#include "core/diag.h"
#include "core/state_dir.h"
#include "core/status_files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace cidbox::modem {
namespace {

// Turns the state of modem lines into a small text record and back, and builds a readable report
// from such records. formatStatus writes a magic line, a pid line and one tab-separated row per
// modem line; parseStatus checks for that layout, so the two must change together. statusReport
// hands parseStatus to liveStatuses, flattens the results into one list of rows with their pids,
// and matches the rows to the wanted devices by exact path text.
constexpr const char* kMagic = "cidbox-modem-status 1";

struct Seen {
    long pid;
    LineStatus line;
};

std::string deviceCheck(const std::string& device)
{
    // Existence is tested first, because the second access call also fails for a missing path and
    // would then give the permission advice.
    if (::access(device.c_str(), F_OK) != 0)
        return "the device is missing";
    if (::access(device.c_str(), R_OK | W_OK) != 0)
        return "no permission to open it: add yourself to the dialout group";
    return "the device is there";
}

} // namespace

std::optional<std::string> privateRuntimeDir()
{
    std::string error;
    auto dir = openStateDir(reportOnce, &error);
    if (!dir) {
        reportOnce(error + "; the modem lines' status is not kept");
        return std::nullopt;
    }
    return dir->path;
}

std::string formatStatus(long pid, const std::vector<LineStatus>& lines)
{
    std::ostringstream out;
    out << kMagic << "\npid " << pid << "\n";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const LineStatus& l = lines[i];
        out << "line\t" << i << '\t' << statusField(l.device) << '\t' << (l.open ? 1 : 0) << '\t'
            << (l.ready ? 1 : 0) << '\t' << statusField(l.command) << '\t' << l.overflowed << '\t'
            << statusField(l.lastError) << '\n';
    }
    return out.str();
}

bool parseStatus(const std::string& text, long& pid, std::vector<LineStatus>& lines)
{
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != kMagic)
        return false;
    if (!std::getline(in, line) || !line.starts_with("pid "))
        return false;
    char* end = nullptr;
    pid = std::strtol(line.c_str() + 4, &end, 10);
    // At least one digit must be read and nothing may follow it: "pid x" stops at the start and
    // "pid 42x" at the x, so both are refused.
    if (end == line.c_str() + 4 || *end != '\0')
        return false;
    lines.clear();
    while (std::getline(in, line)) {
        const auto f = splitTabs(line);
        // A row splits into the tag, index, device, open, ready, command, dropped count and last
        // error. This count holds because tabs and newlines inside a value are replaced when it is
        // written. On false, earlier rows may already be in lines, so the result must not be used.
        if (f.size() != 8 || f[0] != "line")
            return false;
        LineStatus s;
        s.device = f[2];
        s.open = f[3] == "1";
        s.ready = f[4] == "1";
        s.command = f[5];
        s.overflowed = std::strtoull(f[6].c_str(), nullptr, 10);
        s.lastError = f[7];
        lines.push_back(std::move(s));
    }
    return true;
}

std::string statusReport(const std::vector<std::string>& devices)
{
    // Each program's lines, with the pid of the program that holds them.
    std::vector<Seen> seen;
    for (auto& [pid, lines] : liveStatuses<std::vector<LineStatus>>(
             privateRuntimeDir().value_or(""), kStatusKind, 65536, parseStatus))
        for (auto& l : lines)
            seen.push_back({pid, std::move(l)});
    std::ostringstream out;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const Seen* best = nullptr;
        for (const Seen& s : seen) {
            if (s.line.device != devices[i])
                continue;
            // An open line beats one that merely lists the device; among equals the first found
            // stays. If one program failed to open the path and another holds it, the report shows
            // the holder.
            if (!best || (s.line.open && !best->line.open))
                best = &s;
        }
        out << "line " << i << ": " << devices[i] << ": ";
        if (!best) {
            out << "no program has the box open (" << deviceCheck(devices[i]) << ")\n";
            continue;
        }
        const LineStatus& l = best->line;
        if (l.ready)
            out << "open, caller-ID on with " << l.command;
        else if (l.open)
            out << "open, setting the modem up";
        else
            out << "not open";
        out << ", last error: " << (l.lastError.empty() ? "none" : l.lastError);
        if (l.overflowed)
            out << ", " << l.overflowed << " unread numbers dropped";
        out << " (program " << best->pid << ")\n";
    }
    return out.str();
}

} // namespace cidbox::modem
