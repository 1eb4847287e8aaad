// SPDX-License-Identifier: MIT
// The audio backend: each channel of each source in the setting
// "audio:SOURCE[;SOURCE...]" is one line of the box, decoded in software.
#pragma once

#include "audio_setting.h"
#include "core/backend.h"

#include <memory>
#include <string>
#include <vector>

namespace cidbox {

// Builds the backend for these sources. `statusFolder` is the private
// runtime folder for the status file ("" for none).
std::unique_ptr<Backend> makeAudioBackend(const std::vector<audio::SourceSpec>& sources,
                                          const std::string& statusFolder);

// What `cidbox status` prints for these sources.
std::string audioStatusReport(const std::vector<audio::SourceSpec>& sources,
                              const std::string& statusFolder);

} // namespace cidbox
