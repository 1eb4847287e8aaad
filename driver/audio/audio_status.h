// SPDX-License-Identifier: MIT
// The audio sources' state for `cidbox status`, which runs in another
// process than the program that holds the sources: each program with an
// audio box open keeps a small file audio-PID.status in the private runtime
// folder, mode 0600, replaced whole on every change (and once a second with
// the signal levels), removed when the box is released.
#pragma once

#include "audio_setting.h"
#include "source_reader.h"

#include <string>
#include <string_view>
#include <vector>

namespace cidbox::audio {

std::string formatStatus(long pid, const std::vector<SourceStatus>& sources);
// False for a file that is not ours or is damaged.
bool parseStatus(const std::string& text, long& pid, std::vector<SourceStatus>& sources);

// The kind of the status files (core/status_files.h): audio-PID.status.
inline constexpr std::string_view kStatusKind = "audio";

// The report `cidbox status` prints for the configured sources: what the
// program holding them says, else what opening each source shows now.
std::string statusReport(const std::vector<SourceSpec>& sources, const std::string& folder);

} // namespace cidbox::audio
