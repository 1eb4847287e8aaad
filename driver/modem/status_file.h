// SPDX-License-Identifier: MIT
// The modem lines' state for `cidbox status`, which runs in another process
// than the program holding the ports: each program with open modem lines
// keeps a small file modem-PID.status in the private runtime folder
// (see state_dir.h), mode 0600,
// replaced whole on every change and removed when the lines are released.
#pragma once

#include "modem_line.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cidbox::modem {

// The private folder of the simulated box, checked through a descriptor
// (openStateDir); empty, after saying why once, when it cannot be used.
std::optional<std::string> privateRuntimeDir();

std::string formatStatus(long pid, const std::vector<LineStatus>& lines);
// False for a file that is not ours or is damaged; never reads past TEXT.
bool parseStatus(const std::string& text, long& pid, std::vector<LineStatus>& lines);

// The kind of the status files (core/status_files.h): modem-PID.status.
inline constexpr std::string_view kStatusKind = "modem";

// The report `cidbox status` prints for the configured devices.
std::string statusReport(const std::vector<std::string>& devices);

} // namespace cidbox::modem
