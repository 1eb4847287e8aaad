// SPDX-License-Identifier: MIT
#include "monitor_output.h"

#include <cstdio>
#include <ctime>

namespace cidbox::cli {

MonitorTime monitorNow()
{
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    ::localtime_r(&ts.tv_sec, &tm);
    char local[32];
    std::strftime(local, sizeof local, "%Y-%m-%d %H:%M:%S", &tm);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &tm);
    char zone[8];
    std::strftime(zone, sizeof zone, "%z", &tm); // +0800
    std::string z = zone;
    if (z.size() == 5)
        z.insert(3, ":");
    char ms[16];
    std::snprintf(ms, sizeof ms, ".%03ld", ts.tv_nsec / 1'000'000);
    return {local, std::string(date) + ms + z};
}

std::string escapeNumber(std::string_view number, bool json)
{
    std::string out;
    for (unsigned char c : number) {
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
            out += static_cast<char>(c);
            continue;
        }
        char buf[8];
        if (json)
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
        else
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
        out += buf;
    }
    return out;
}

std::string callLine(const MonitorTime& t, int line, std::string_view number, bool json)
{
    if (json)
        return "{\"time\":\"" + t.iso + "\",\"event\":\"call\",\"line\":" + std::to_string(line) +
               ",\"number\":\"" + escapeNumber(number, true) + "\"}";
    return t.local + " line " + std::to_string(line) + " " + escapeNumber(number, false);
}

std::string errorLine(const MonitorTime& t, int line, bool json)
{
    if (json)
        return "{\"time\":\"" + t.iso + "\",\"event\":\"error\",\"line\":" + std::to_string(line) +
               "}";
    return t.local + " box error on line " + std::to_string(line);
}

std::string recoveredLine(const MonitorTime& t, bool json)
{
    if (json)
        return "{\"time\":\"" + t.iso + "\",\"event\":\"ok\"}";
    return t.local + " box answering again";
}

} // namespace cidbox::cli
