// SPDX-License-Identifier: MIT
// One caller-ID burst described the way a test thinks of it (standard,
// format, fields, level, offsets, spoiling), rendered to samples; and a
// scene of many bursts on many lines, rendered through the channel model.
#pragma once

#include "cidbox_signal/channel.h"
#include "cidbox_signal/message.h"
#include "cidbox_signal/modulator.h"

#include <optional>
#include <string>
#include <vector>

namespace cidbox::testsignal {

enum class CallStandard { Bell202, V23, Dtmf };
enum class FskFormat {
    Sdmf, // type 04 (Bell 202 practice)
    Mdmf, // type 80
    Uk,   // type 80 after the tone alert, short seizure and mark (V.23 in the UK)
};

struct CallSpec {
    CallStandard standard = CallStandard::Bell202;
    FskFormat format = FskFormat::Mdmf;
    CallFields fields;
    std::vector<Parameter> extra; // more ETSI parameters after the usual ones
    std::vector<uint8_t> raw;     // when set: these bytes instead of a built message
    DtmfForm dtmfForm = DtmfForm::AC;
    std::string dtmfRaw; // when set: these DTMF symbols instead
    Corruption corruption = Corruption::None;
    double levelDbm0 = -13;         // per tone (DTMF: the low-group tone)
    std::optional<int> seizureBits; // default: 300 (UK: 96)
    std::optional<int> markBits;    // default: 180 (UK: 55)
    int marksBetweenBytes = 0;
    double frequencyScale = 1;
    double bitRateScale = 1;
    double twistDb = 0;
    double toneMs = 60;
    double pauseMs = 60;
    double startPhase = 0;
};

// The message bytes an FSK call sends (after corruption).
std::vector<uint8_t> messageBytes(const CallSpec&);
// The DTMF symbols a DTMF call sends.
std::string dtmfSymbols(const CallSpec&);
// The burst's samples at the given rate, starting and ending with the signal.
std::vector<float> renderCall(const CallSpec&, double sampleRate);

// Bursts placed on the lines of a recording.
struct ScenePart {
    int line = 0;  // 0-based channel
    double at = 0; // seconds from the start
    CallSpec call;
};
struct Scene {
    double sampleRate = 8000;
    int lines = 1;
    double seconds = 1; // at least; grows to hold every burst
    std::vector<ScenePart> parts;
};
// Per line, the samples of the whole scene through the channel (each line's
// noise seeded differently). The SNR refers to the mean power of that line's
// bursts.
std::vector<std::vector<float>> renderScene(const Scene&, const ChannelOptions&);

} // namespace cidbox::testsignal
