// SPDX-License-Identifier: MIT
// The audio backend with its parts open to tests: the decoder, the sources
// and the timings can be replaced.
#pragma once

#include "audio_backend.h"
#include "channel_decoder.h"
#include "sample_source.h"
#include "source_reader.h"

#include <chrono>
#include <functional>

namespace cidbox::audio {

using SourceFactory = std::function<std::unique_ptr<SampleSource>(const SourceSpec&)>;

// The ALSA device or the sound file that a source names.
SourceFactory realSources();

struct BackendOptions {
    ReaderTimings timings;
    DecoderFactory decoders = lineDecoderFactory();
    SourceFactory sources = realSources();
    std::string statusFolder;
    // BX_Init waits at most this long for the sources to open, so that the
    // line count includes their channels.
    std::chrono::milliseconds settle{1000};
};

std::unique_ptr<Backend> makeAudioBackendWith(const std::vector<SourceSpec>& sources,
                                              BackendOptions options);

} // namespace cidbox::audio
