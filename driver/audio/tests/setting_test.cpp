// SPDX-License-Identifier: MIT
// The device setting "audio:SOURCE[;SOURCE...]": ALSA names keep their
// commas and colons, files are absolute, "@N" fixes a channel count.
#include "core/device_setting.h"

#include <gtest/gtest.h>

namespace cidbox::audio {
namespace {

using Kind = SourceSpec::Kind;

// Table-driven tests that pass whole setting strings through parseDeviceSetting. Accepted strings
// are compared with the complete list of parsed sources, so order and channel counts matter too.
// Refused strings must give the Invalid kind and an error containing the expected fragment.
struct Good {
    const char* value;
    std::vector<SourceSpec> want;
};

TEST(AudioSetting, SourcesAreSplitAtSemicolonsOnly)
{
    // Each expected source lists the kind, the bare name or path, the channel count (0 when no
    // "@N" is given) and the source text with outer blanks removed. In "/rec/me@home/x.flac@2"
    // only the last "@" is a count, so the path keeps "me@home".
    const std::vector<Good> cases = {
        {"audio:default", {{Kind::Alsa, "default", 0, "default"}}},
        {"audio:hw:1,0", {{Kind::Alsa, "hw:1,0", 0, "hw:1,0"}}},
        {"audio:plughw:CARD=Device,DEV=0;hw:2,0",
         {{Kind::Alsa, "plughw:CARD=Device,DEV=0", 0, "plughw:CARD=Device,DEV=0"},
          {Kind::Alsa, "hw:2,0", 0, "hw:2,0"}}},
        {"audio:file:/rec/a b.wav ; hw:0,0@16",
         {{Kind::File, "/rec/a b.wav", 0, "file:/rec/a b.wav"},
          {Kind::Alsa, "hw:0,0", 16, "hw:0,0@16"}}},
        {"audio:file:/rec/me@home/x.flac@2",
         {{Kind::File, "/rec/me@home/x.flac", 2, "file:/rec/me@home/x.flac@2"}}},
        {"audio:file:/a,b:c.wav", {{Kind::File, "/a,b:c.wav", 0, "file:/a,b:c.wav"}}},
    };
    for (const Good& c : cases) {
        SCOPED_TRACE(c.value);
        const DeviceSetting s = parseDeviceSetting(c.value, "test");
        ASSERT_EQ(s.kind, DeviceSetting::Kind::Audio) << s.error;
        EXPECT_EQ(s.audioSources, c.want);
        // The value stays exactly as passed in, including blanks around a semicolon.
        EXPECT_EQ(s.value, c.value);
    }
}

TEST(AudioSetting, UnusableSettingsSayWhy)
{
    // The counts 0 and 65 sit just outside the range, and the 17 names a to q are one over the
    // limit. "audio" lacks the colon and "Audio:" differs in case, so neither matches the prefix.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"audio:", "an empty audio source"},
        {"audio:hw:1,0;", "an empty audio source"},
        {"audio:;hw:1,0", "an empty audio source"},
        {"audio:file:", "is not an absolute path"},
        {"audio:file:call.wav", "the file \"call.wav\" is not an absolute path"},
        {"audio:hw:1,0@0", "@0 is not a channel count from 1 to 64"},
        {"audio:hw:1,0@65", "@65 is not a channel count"},
        {"audio:hw:1,0@99999999999", "is not a channel count"},
        {"audio:a;b;c;d;e;f;g;h;i;j;k;l;m;n;o;p;q", "more than 16 audio sources"},
        {"audio", "unknown device"},
        {"Audio:default", "unknown device"},
    };
    for (const auto& [value, why] : cases) {
        SCOPED_TRACE(value);
        const DeviceSetting s = parseDeviceSetting(value, "test");
        EXPECT_EQ(s.kind, DeviceSetting::Kind::Invalid);
        EXPECT_NE(s.error.find(why), std::string::npos) << s.error;
    }
}

} // namespace
} // namespace cidbox::audio
