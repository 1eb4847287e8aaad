// SPDX-License-Identifier: MIT
// The lines `cidbox monitor` prints: one per call, one per change of the
// box between answering and failing. Plain text "TIME line N NUMBER",
// "TIME box error on line N", "TIME box answering again"; or one JSON
// object per line with --json.
#pragma once

#include <string>
#include <string_view>

namespace cidbox::cli {

struct MonitorTime {
    std::string local; // "2026-12-31 14:03:27"
    std::string iso;   // "2026-12-31T14:03:27.123+08:00"
};

MonitorTime monitorNow();

std::string callLine(const MonitorTime& t, int line, std::string_view number, bool json);
std::string errorLine(const MonitorTime& t, int line, bool json);
std::string recoveredLine(const MonitorTime& t, bool json);

// The number as printable text: bytes outside printable ASCII as \xNN
// (text) or \u00NN (JSON), so a damaged number cannot break the output.
std::string escapeNumber(std::string_view number, bool json);

} // namespace cidbox::cli
