// SPDX-License-Identifier: MIT
// Decoding a whole sound file as fast as the machine allows: every channel
// through its own decoder, for `cidbox decode` and the benchmarks.
#pragma once

#include "channel_decoder.h"
#include "sample_source.h"

#include <string>
#include <vector>

namespace cidbox::audio {

struct FileMessage {
    int channel = 0;
    Message message;
};

struct FileDecodeResult {
    bool ok = false;
    std::string error; // why the file could not be read
    SourceFormat format;
    double seconds = 0;                // the length of the recording
    std::vector<FileMessage> messages; // by offset, then channel
};

FileDecodeResult decodeFile(const std::string& path,
                            const DecoderFactory& decoders = lineDecoderFactory());

} // namespace cidbox::audio
