// SPDX-License-Identifier: MIT
#include "channel_decoder.h"

namespace cidbox::audio {
namespace {

// Forwards each ChannelDecoder call to a LineDecoder held by value, so callers see only the
// interface and never depend on the concrete class.
class RealDecoder final : public ChannelDecoder {
public:
    explicit RealDecoder(double rate) : decoder_(rate) {}
    void feed(const float* samples, std::size_t count, std::vector<Message>& out) override
    {
        decoder_.feed(samples, count, out);
    }
    void flush(std::vector<Message>& out) override { decoder_.flush(out); }
    double levelDbfs() const override { return decoder_.levelDbfs(); }
    bool idle() const override { return decoder_.idle(); }

private:
    LineDecoder decoder_;
};

} // namespace

DecoderFactory lineDecoderFactory()
{
    // Each call makes a new object with its own LineDecoder, so a caller needs one call per
    // channel.
    return [](double rate) { return std::make_unique<RealDecoder>(rate); };
}

} // namespace cidbox::audio
