// SPDX-License-Identifier: MIT
// What a reader thread needs of the caller-ID decoder of one line: samples
// in, messages out, and the line's signal level. The library uses the real
// decoder; tests of the plumbing may put a stand-in in its place.
#pragma once

#include "line_decoder.h"

#include <functional>
#include <memory>
#include <vector>

namespace cidbox::audio {

class ChannelDecoder {
public:
    virtual ~ChannelDecoder() = default;
    virtual void feed(const float* samples, std::size_t count, std::vector<Message>& out) = 0;
    virtual void flush(std::vector<Message>& out) = 0;
    virtual double levelDbfs() const = 0;
    // No burst is being heard: nothing can be decided within the next
    // long piece, so the samples may come in long pieces.
    virtual bool idle() const { return false; }
};

using DecoderFactory = std::function<std::unique_ptr<ChannelDecoder>(double sampleRate)>;

// The real decoder, all standards at once.
DecoderFactory lineDecoderFactory();

} // namespace cidbox::audio
