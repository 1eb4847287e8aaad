// SPDX-License-Identifier: MIT
// The lines `cidbox decode` prints: one per message, as tab-separated text
// (file, channel, offset in seconds, standard, number, name, date and
// time; "-" for a field the message lacks) or as one JSON object.
#pragma once

#include "audio/line_decoder.h"

#include <string>

namespace cidbox::cli {

std::string decodedLine(const std::string& file, int channel, const audio::Message& m, bool json);

} // namespace cidbox::cli
