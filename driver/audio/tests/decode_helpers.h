// SPDX-License-Identifier: MIT
// Runs a LineDecoder over samples the way a sound source delivers them: in
// chunks of an awkward size, then the end of the stream.
#pragma once

#include "line_decoder.h"

#include <algorithm>
#include <vector>

namespace cidbox::audio::test {

inline std::vector<Message> decodeAll(const std::vector<float>& x, double rate,
                                      std::size_t chunk = 333)
{
    LineDecoder d(rate);
    std::vector<Message> out;
    for (std::size_t i = 0; i < x.size(); i += chunk)
        d.feed(x.data() + i, std::min(chunk, x.size() - i), out);
    d.flush(out);
    return out;
}

inline std::vector<Message> accepted(const std::vector<Message>& all)
{
    std::vector<Message> out;
    for (const Message& m : all)
        if (m.accepted)
            out.push_back(m);
    return out;
}

} // namespace cidbox::audio::test
