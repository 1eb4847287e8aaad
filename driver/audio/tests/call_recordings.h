// SPDX-License-Identifier: MIT
// Recordings of caller-ID calls for the tests that run the real decoder:
// scenes of the test modulator written to sound files, and where each call's
// burst ends (a number cannot be known before that).
#pragma once

#include "audio_fixtures.h"

#include "cidbox_signal/call.h"

#include <limits>
#include <string>
#include <vector>

namespace cidbox::audio::test {

namespace ts = cidbox::testsignal;

inline ts::CallSpec callOf(ts::CallStandard standard, const std::string& number,
                           const std::string& name = {}, const std::string& dateTime = {})
{
    ts::CallSpec c;
    c.standard = standard;
    c.format = ts::FskFormat::Mdmf;
    c.fields.number = number;
    c.fields.name = name;
    c.fields.dateTime = dateTime;
    return c;
}

// Seconds from the start of the recording to the end of the part's burst.
inline double burstEnd(const ts::ScenePart& part, double rate)
{
    return part.at + static_cast<double>(ts::renderCall(part.call, rate).size()) / rate;
}

// Writes the scene (clean, or with noise at a fixed level) as FILE.
inline void writeScene(const std::string& file, const ts::Scene& scene,
                       int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                       double noiseDbm0 = -std::numeric_limits<double>::infinity())
{
    ts::ChannelOptions channel;
    channel.noiseDbm0 = noiseDbm0;
    writeSoundFile(file, static_cast<int>(scene.sampleRate), format,
                   ts::renderScene(scene, channel));
}

} // namespace cidbox::audio::test
