// SPDX-License-Identifier: MIT
// The sources of the audio box, from the device setting
// "audio:SOURCE[;SOURCE...]". A source is an ALSA capture device by name
// ("default", "hw:1,0", "plughw:CARD=Device,DEV=0") or "file:PATH" for a
// WAV/FLAC file replayed at its real-time pace. ALSA names hold commas and
// colons, so sources are separated by ';'. A source may end in "@N" to fix
// its channel count (1 to 64); without it the count is what the source
// delivers when it is first opened. Each channel of each source is one line,
// in order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cidbox::audio {

inline constexpr char kSourceSeparator = ';';
inline constexpr std::size_t kMaxSources = 16;
inline constexpr int kMaxChannels = 64;

struct SourceSpec {
    enum class Kind { Alsa, File };
    Kind kind = Kind::Alsa;
    std::string name; // the ALSA device name, or the file's absolute path
    int channels = 0; // 0: as many as the source delivers
    std::string text; // the source as written in the setting, for messages

    bool operator==(const SourceSpec&) const = default;
};

struct SourceList {
    std::vector<SourceSpec> sources;
    std::string error; // empty when the list can be used
};

// Parses what follows "audio:".
SourceList parseSources(std::string_view text);

// "hw:1,0" or "file:/path" again, with "@N" when the count was given.
std::string describe(const SourceSpec& spec);

} // namespace cidbox::audio
