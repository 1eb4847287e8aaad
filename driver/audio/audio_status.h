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
#include <vector>

namespace cidbox::audio {

std::string formatStatus(long pid, const std::vector<SourceStatus>& sources);
// False for a file that is not ours or is damaged.
bool parseStatus(const std::string& text, long& pid, std::vector<SourceStatus>& sources);

class StatusFile {
public:
    explicit StatusFile(const std::string& folder); // "" writes nothing
    void write(const std::vector<SourceStatus>& sources);
    void remove();

private:
    std::string path_;
};

// The report `cidbox status` prints for the configured sources: what the
// program holding them says, else what opening each source shows now.
std::string statusReport(const std::vector<SourceSpec>& sources, const std::string& folder);

} // namespace cidbox::audio
