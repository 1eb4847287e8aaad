// SPDX-License-Identifier: MIT
// The decoder on signals from our modulator through the channel model: every
// standard, format and field at every sample rate; broken messages; noise.
#include "decode_helpers.h"

#include "cidbox_signal/call.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

namespace {

using namespace cidbox::audio;
using namespace cidbox::testsignal;
using test::accepted;
using test::decodeAll;

// Renders calls to samples, passes them through a simulated channel, feeds them to a LineDecoder
// by way of decodeAll and compares the accepted messages with what was sent. A case pairs the call
// to send with the fields that must come back; fsk and dtmf build the calls, and cases() is the
// table that EveryRate runs at each sample rate. Tests that leave a scene's rate unset rely on its
// default being the 8000 Hz they give the decoder. Each decodeAll makes a fresh decoder, so no
// state passes from one recording to the next.
struct Case {
    const char* label;
    CallSpec call;
    Standard standard;
    std::string number, name, dateTime;
};

// Sets only what makes the message; level, timing and corruption keep the CallSpec defaults, and a
// test that needs others changes the returned copy.
CallSpec fsk(CallStandard s, FskFormat f, CallFields fields, std::vector<Parameter> extra = {})
{
    CallSpec c;
    c.standard = s;
    c.format = f;
    c.fields = std::move(fields);
    c.extra = std::move(extra);
    return c;
}

CallSpec dtmf(DtmfForm form, CallFields fields)
{
    CallSpec c;
    c.standard = CallStandard::Dtmf;
    c.dtmfForm = form;
    c.fields = std::move(fields);
    return c;
}

// The expected number of a call without one is its reason letter: 'P' for withheld comes back as
// "P", 'O' for unavailable as "O". A withheld name has no such letter in the result and comes back
// empty.
std::vector<Case> cases()
{
    // The fields go by position: number, reason for a missing number, name, reason for a missing
    // name, date and time. A reason of 0 means none is given. The date is month, day, hour,
    // minute, so 12311059 is 31 December, 10:59.
    const CallFields full{"2125551234", 0, "SMITH,JOHN", 0, "12311059"};
    return {
        {"bell202 sdmf",
         fsk(CallStandard::Bell202, FskFormat::Sdmf, {"5551234", 0, "", 0, "01020304"}),
         Standard::Bell202, "5551234", "", "01020304"},
        {"bell202 sdmf withheld",
         fsk(CallStandard::Bell202, FskFormat::Sdmf, {"", 'P', "", 0, "06150930"}),
         Standard::Bell202, "P", "", "06150930"},
        {"bell202 mdmf", fsk(CallStandard::Bell202, FskFormat::Mdmf, full), Standard::Bell202,
         "2125551234", "SMITH,JOHN", "12311059"},
        {"bell202 mdmf unavailable, name withheld",
         fsk(CallStandard::Bell202, FskFormat::Mdmf, {"", 'O', "", 'P', "03041516"}),
         Standard::Bell202, "O", "", "03041516"},
        {"v23 etsi with extra parameters",
         fsk(CallStandard::V23, FskFormat::Mdmf, {"0301234567", 0, "ROSSI ANNA", 0, "07081920"},
             {{param::kCallType, "\x01"},
              {param::kCalledNumber, "0307654321"},
              {param::kCallingUserType, "\x02"}}),
         Standard::V23, "0301234567", "ROSSI ANNA", "07081920"},
        {"v23 etsi withheld", fsk(CallStandard::V23, FskFormat::Mdmf, {"", 'P', "", 0, "11111111"}),
         Standard::V23, "P", "", "11111111"},
        {"v23 uk",
         fsk(CallStandard::V23, FskFormat::Uk, {"01632960123", 0, "BT TEST", 0, "12250800"}),
         Standard::V23, "01632960123", "BT TEST", "12250800"},
        {"v23 no seizure, short mark",
         [] {
             CallSpec c =
                 fsk(CallStandard::V23, FskFormat::Mdmf, {"0612345678", 0, "", 0, "01010101"});
             // Nothing but the mark comes before the first byte here: 20 bits at 1200 bit/s is
             // about 17 ms in which the decoder must notice the burst.
             c.seizureBits = 0;
             c.markBits = 20;
             return c;
         }(),
         Standard::V23, "0612345678", "", "01010101"},
        {"bell202 marks between bytes",
         [] {
             // 29 February at midnight has to pass: the message carries no year that could rule
             // the day out.
             CallSpec c = fsk(CallStandard::Bell202, FskFormat::Mdmf,
                              {"3125550000", 0, "LEE", 0, "02290000"});
             // Extra mark bits stretch a byte from 10 bit times (start, eight data, stop) to 13,
             // so each byte must be timed from its own start bit, not from a fixed stride.
             c.marksBetweenBytes = 3;
             return c;
         }(),
         Standard::Bell202, "3125550000", "LEE", "02290000"},
        {"dtmf A...C", dtmf(DtmfForm::AC, {"4512345678", 0, "", 0, ""}), Standard::Dtmf,
         "4512345678", "", ""},
        {"dtmf A...#", dtmf(DtmfForm::AHash, {"0701234567", 0, "", 0, ""}), Standard::Dtmf,
         "0701234567", "", ""},
        {"dtmf D...C", dtmf(DtmfForm::DC, {"886212345678", 0, "", 0, ""}), Standard::Dtmf,
         "886212345678", "", ""},
        {"dtmf digits#", dtmf(DtmfForm::HashEnd, {"1198765432", 0, "", 0, ""}), Standard::Dtmf,
         "1198765432", "", ""},
        {"dtmf D1# withheld", dtmf(DtmfForm::AC, {"", 'P', "", 0, ""}), Standard::Dtmf, "P", "",
         ""},
        {"dtmf D3# unavailable", dtmf(DtmfForm::AC, {"", 'O', "", 0, ""}), Standard::Dtmf, "O", "",
         ""},
        {"dtmf D2# unavailable",
         [] {
             // The raw symbols are given because the 'O' reason is sent as D3#, as the case above
             // shows; D2# must read as unavailable too.
             CallSpec c;
             c.standard = CallStandard::Dtmf;
             c.dtmfRaw = "D2#";
             return c;
         }(),
         Standard::Dtmf, "O", "", ""},
    };
}

// The parameter is the sample rate in Hz. It goes to both the scene and the decoder, so the
// decoder works on the rate itself and nothing is resampled in between.
class EveryRate : public ::testing::TestWithParam<double> {};

TEST_P(EveryRate, EachStandardFormatAndFieldDecodesExactlyOnce)
{
    const double rate = GetParam();
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.label);
        Scene s;
        s.sampleRate = rate;
        s.seconds = 4;
        s.parts.push_back({0, 0.5, c.call});
        ChannelOptions ch;
        ch.snrDb = 25;
        const auto lines = renderScene(s, ch);
        const auto got = accepted(decodeAll(lines[0], rate));
        // Exactly one message, neither a miss nor a second reading. It has to be an ASSERT because
        // the lines below index got[0]; a failure also ends the test for this rate, leaving the
        // later cases unrun.
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].standard, c.standard);
        EXPECT_EQ(got[0].number, c.number);
        EXPECT_EQ(got[0].name, c.name);
        EXPECT_EQ(got[0].dateTime, c.dateTime);
        EXPECT_NEAR(got[0].offsetSeconds, 0.5, 0.25); // the UK tone alert comes first
        EXPECT_GT(got[0].endSeconds, got[0].offsetSeconds);
        // The recording runs on to 4 s, so an end below 3 s shows that the decoder found the end
        // of the burst and did not just take the end of the stream.
        EXPECT_LT(got[0].endSeconds, 3.0);
    }
}

// The rates include ones where a bit is no whole number of samples: at 1200 bit/s, 8000 Hz gives
// 6.67 and 11025 Hz gives 9.19, while 48000 Hz gives 40. The name generator casts to int because a
// test name must not hold the dot that std::to_string puts into a double.
INSTANTIATE_TEST_SUITE_P(Rates, EveryRate,
                         ::testing::Values(8000.0, 11025.0, 16000.0, 22050.0, 32000.0, 44100.0,
                                           48000.0),
                         [](const auto& p) { return std::to_string(int(p.param)); });

// Every corruption must keep the number back, in both FSK standards. Only the bad checksum must
// also leave a refused message with its reason; for the others the test does not care whether a
// refused message comes out.
TEST(LineDecoder, BrokenMessagesGiveNoNumber)
{
    const CallFields f{"2125551234", 0, "SMITH,JOHN", 0, "12311059"};
    for (CallStandard st : {CallStandard::Bell202, CallStandard::V23}) {
        for (Corruption c : {Corruption::BadChecksum, Corruption::Truncated,
                             Corruption::WrongLength, Corruption::NoMessage}) {
            SCOPED_TRACE(int(st) * 10 + int(c));
            CallSpec call = fsk(st, FskFormat::Mdmf, f);
            call.corruption = c;
            Scene s;
            s.seconds = 3;
            s.parts.push_back({0, 0.4, call});
            ChannelOptions ch;
            ch.snrDb = 30;
            const auto all = decodeAll(renderScene(s, ch)[0], 8000);
            EXPECT_TRUE(accepted(all).empty());
            if (c == Corruption::BadChecksum) {
                // Guards all[0] below, since the refused message is looked for in the full list
                // and not among the accepted ones.
                ASSERT_FALSE(all.empty());
                EXPECT_EQ(all[0].reason, "bad checksum");
            }
        }
    }
}

TEST(LineDecoder, BrokenDtmfGivesNoNumber)
{
    struct Broken {
        const char* label;
        std::string symbols;
        double pauseMs;
    };
    // Each row lacks a different part of a DTMF message: the end code, enough digits without a
    // start code, or everything but the end code.
    for (const Broken& b : std::vector<Broken>{
             {"no end code", "A4512345678", 60},
             {"no start code, too few digits", "12#", 60},
             {"end code only", "C", 60},
         }) {
        SCOPED_TRACE(b.label);
        CallSpec call;
        call.standard = CallStandard::Dtmf;
        call.dtmfRaw = b.symbols;
        call.pauseMs = b.pauseMs;
        Scene s;
        s.seconds = 3;
        s.parts.push_back({0, 0.4, call});
        EXPECT_TRUE(accepted(decodeAll(renderScene(s, {})[0], 8000)).empty());
    }
}

// Run together, the symbols read A451235678C, with a start code, digits and an end code in place.
// Nothing in them shows the loss, so the decoder has to refuse the message for its timing.
TEST(LineDecoder, LostDtmfDigitShowsInThePaceAndGivesNoNumber)
{
    // Two bursts glued: the digits 45123 then, after a gap as long as one
    // digit and its pause, 5678C - as if the 4 in between were lost.
    CallSpec head;
    head.standard = CallStandard::Dtmf;
    head.dtmfRaw = "A45123";
    CallSpec tail = head;
    tail.dtmfRaw = "5678C";
    Scene s;
    s.seconds = 3;
    s.parts.push_back({0, 0.4, head});
    // The head's six symbols take 6 * 0.12 = 0.72 s and one empty slot another 0.12 s, so the tail
    // starts at 0.4 + 0.84 = 1.24 s. This needs the default tone and pause to add up to 120 ms; if
    // those defaults change, the gap no longer fits one digit.
    s.parts.push_back({0, 0.4 + 6 * 0.12 + 0.12, tail});
    EXPECT_TRUE(accepted(decodeAll(renderScene(s, {})[0], 8000)).empty());
}

// A digit that fades for a moment is one digit, not two: read as two it
// would put a digit into the number. The shortest real pause still
// separates two equal digits.
TEST(LineDecoder, DtmfDigitThatFadesForAMomentIsReadOnce)
{
    // The runs 11, 555, 11 and 99 make both mistakes visible: a split tone lengthens the number,
    // and two equal digits merged shorten it.
    const std::string number = "2115551199";
    struct Fade {
        const char* label;
        double pauseMs;
        double fadeMs; // silence in the middle of every tone, 0 for none
        bool exact;    // else: the right number or none
    };
    // With tones of 70 ms, a centred fade of 10 ms leaves 30 ms on each side and one of 25 ms
    // leaves 22.5 ms. The longer fade may cost the whole message, but must not yield a wrong one.
    for (const Fade& f :
         std::vector<Fade>{{"every tone fades for 10 ms", 60, 10, true},
                           {"every tone fades for 25 ms", 60, 25, false},
                           {"the shortest pause between equal digits", 40, 0, true}}) {
        SCOPED_TRACE(f.label);
        CallSpec call = dtmf(DtmfForm::AC, {number, 0, "", 0, ""});
        call.toneMs = 70;
        call.pauseMs = f.pauseMs;
        // The call is rendered without a scene so that the first tone starts at sample 0 and the
        // positions of the fades can be worked out from the tone and pause lengths.
        std::vector<float> x = renderCall(call, 8000);
        // 8000 Hz is 8 samples per millisecond: a tone is 560 samples, a tone with its 60 ms pause
        // 1040, and a 10 ms fade 80.
        const auto tone = static_cast<std::size_t>(call.toneMs * 8);
        const auto step = static_cast<std::size_t>((call.toneMs + call.pauseMs) * 8);
        const auto fade = static_cast<std::size_t>(f.fadeMs * 8);
        // For the 10 ms fade, samples 240 to 319 of each tone are zeroed. The bound on at + tone
        // keeps the fill inside the buffer, and a fade of 0 skips the loop.
        for (std::size_t at = 0; fade > 0 && at + tone <= x.size(); at += step)
            std::fill_n(x.begin() + static_cast<std::ptrdiff_t>(at + (tone - fade) / 2), fade,
                        0.0f);
        // Quiet is added only now, 0.4 s before and 1 s after the call; added earlier, it would
        // shift the tones away from the positions used above.
        x.insert(x.begin(), 3200, 0.0f);
        x.resize(x.size() + 8000, 0.0f);
        const std::vector<Message> got = accepted(decodeAll(x, 8000));
        ASSERT_LE(got.size(), 1u);
        if (f.exact) {
            ASSERT_EQ(got.size(), 1u);
        }
        if (!got.empty()) {
            EXPECT_EQ(got[0].number, number);
        }
    }
    // Clipped mains hum puts its harmonics next to 697 and 1209 Hz, and the
    // tones of a 1 beat with them: whatever is read, never a wrong number.
    Scene s;
    // Six calls 3 s apart, from 0.5 s to 15.5 s, give the hum six chances to turn a digit into
    // another. The tones are 2% high, so 697 Hz is sent as about 711 Hz and 1209 Hz as about 1233
    // Hz.
    for (int i = 0; i < 6; ++i) {
        CallSpec c = dtmf(DtmfForm::AC, {number, 0, "", 0, ""});
        c.frequencyScale = 1.02;
        c.levelDbm0 = -30;
        c.twistDb = 6;
        s.parts.push_back({0, 0.5 + 3.0 * i, c});
    }
    s.seconds = 19;
    ChannelOptions ch;
    ch.snrDb = 20;
    ch.humDb = 0;
    ch.dcOffset = 0.05;
    ch.clipFraction = 0.1;
    ch.bandPass = true;
    ch.seed = 5;
    // No count is checked: the loop also passes when nothing is accepted, because under these
    // conditions a lost call is allowed.
    for (const Message& m : accepted(decodeAll(renderScene(s, ch)[0], 8000)))
        EXPECT_EQ(m.number, number);
}

// One decoder hears all three bursts, so what it keeps from an FSK message must not spoil the DTMF
// one after it, nor the other way round.
TEST(LineDecoder, CallsInARowOnOneLineComeInOrder)
{
    Scene s;
    s.seconds = 8;
    s.parts.push_back(
        {0, 0.3, fsk(CallStandard::Bell202, FskFormat::Sdmf, {"5550001", 0, "", 0, "01010000"})});
    s.parts.push_back({0, 2.0, dtmf(DtmfForm::AC, {"5550002", 0, "", 0, ""})});
    s.parts.push_back(
        {0, 5.0, fsk(CallStandard::V23, FskFormat::Mdmf, {"5550003", 0, "", 0, "01010002"})});
    ChannelOptions ch;
    ch.snrDb = 20;
    const auto got = accepted(decodeAll(renderScene(s, ch)[0], 8000));
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].number, "5550001");
    EXPECT_EQ(got[1].number, "5550002");
    EXPECT_EQ(got[2].number, "5550003");
    EXPECT_LT(got[0].offsetSeconds, got[1].offsetSeconds);
    EXPECT_LT(got[1].offsetSeconds, got[2].offsetSeconds);
}

// One number per call: a message repeated within its transmission counts
// once, a later burst is a new call even with the same number.
TEST(LineDecoder, EachTransmissionIsOneCallAndEveryLaterBurstAnother)
{
    const CallSpec bell =
        fsk(CallStandard::Bell202, FskFormat::Mdmf, {"2125551234", 0, "", 0, "12311059"});
    const CallSpec v23 = fsk(CallStandard::V23, FskFormat::Mdmf, {"0301234567", 0, "", 0, ""});
    const CallSpec other =
        fsk(CallStandard::Bell202, FskFormat::Mdmf, {"2125559876", 0, "", 0, "12311059"});
    const CallSpec tones = dtmf(DtmfForm::AC, {"2125551234", 0, "", 0, ""});
    struct Burst {
        CallSpec call;
        double pause; // seconds of quiet after the burst before
    };
    // The expected numbers are in the order heard, and a number is listed as often as it counts as
    // a call.
    struct RuleCase {
        const char* label;
        std::vector<Burst> bursts;
        std::vector<std::string> numbers;
    };
    // Repeats after 0.2 to 0.4 s of quiet belong to the same call, those after 2.4 s or more are
    // new; the table leaves the span between open. The last row shows that another number in
    // between makes the first one count again, even after a short pause.
    const std::vector<RuleCase> table = {
        {"the message twice in one transmission", {{bell, 0}, {bell, 0.3}}, {"2125551234"}},
        {"three times", {{bell, 0}, {bell, 0.2}, {bell, 0.2}}, {"2125551234"}},
        {"in two standards", {{bell, 0}, {tones, 0.4}}, {"2125551234"}},
        {"a second call with the same message seconds later",
         {{bell, 0}, {bell, 3}},
         {"2125551234", "2125551234"}},
        {"the same number after a pause just long enough for a ring",
         {{v23, 0}, {v23, 2.4}},
         {"0301234567", "0301234567"}},
        {"another number right after", {{bell, 0}, {other, 0.3}}, {"2125551234", "2125559876"}},
        {"another number between two of the same",
         {{bell, 0}, {other, 0.3}, {bell, 0.3}},
         {"2125551234", "2125559876", "2125551234"}},
    };
    for (const RuleCase& c : table) {
        SCOPED_TRACE(c.label);
        Scene s;
        double at = 0.3;
        for (const Burst& b : c.bursts) {
            // The pause counts from the end of the burst before, because the position has already
            // moved past that burst. Its length is taken from a rendering, since it depends on the
            // message and the standard.
            at += b.pause;
            s.parts.push_back({0, at, b.call});
            at += double(renderCall(b.call, s.sampleRate).size()) / s.sampleRate;
        }
        s.seconds = at + 0.5;
        ChannelOptions ch;
        // Noise at a fixed level fills the pauses too, so the decoder has to find the gaps in a
        // line that is not silent.
        ch.noiseDbm0 = -50;
        ch.seed = 3;
        std::vector<std::string> got;
        for (const Message& m : accepted(decodeAll(renderScene(s, ch)[0], 8000)))
            got.push_back(m.number);
        EXPECT_EQ(got, c.numbers);
    }
}

TEST(LineDecoder, NoiseAloneGivesNoNumber)
{
    Scene s;
    s.seconds = 30;
    // The scene has no parts, so the noise is set as a level and not as a ratio to a signal. The
    // levels lie within the -45 to -5 dBm0 at which calls are read in
    // ToleratesTheLineAndTheSender, so loudness alone cannot tell the two apart.
    for (double level : {-40.0, -20.0, -5.0}) {
        ChannelOptions ch;
        ch.noiseDbm0 = level;
        ch.seed = 9;
        EXPECT_TRUE(accepted(decodeAll(renderScene(s, ch)[0], 8000)).empty()) << level;
    }
}

// Before any sample the level must be a very low number. A sine of amplitude 1 has an RMS of
// 0.707, and 20 * log10(0.707) is -3.0, so the level is RMS against a full scale of 1.
TEST(LineDecoder, LevelFollowsTheSignal)
{
    LineDecoder d(8000);
    std::vector<Message> out;
    EXPECT_LE(d.levelDbfs(), -100);
    std::vector<float> sine(8000);
    for (std::size_t i = 0; i < sine.size(); ++i)
        sine[i] = static_cast<float>(std::sin(2 * std::numbers::pi * 1000 * double(i) / 8000));
    d.feed(sine.data(), sine.size(), out);
    EXPECT_NEAR(d.levelDbfs(), -3.0, 0.5);
}

} // namespace

namespace {

// What a line and a sender may do, at 20 dB SNR: each standard still reads
// exactly.
TEST(LineDecoder, ToleratesTheLineAndTheSender)
{
    struct Condition {
        const char* label;
        double frequencyScale = 1, bitRateScale = 1, level = -13, twist = 0;
        ChannelOptions channel;
    };
    // The 20 dB is set before the caller's change, so each condition adds its fault to the same
    // noise.
    auto ch = [](auto set) {
        ChannelOptions c;
        c.snrDb = 20;
        set(c);
        return c;
    };
    const std::vector<Condition> conditions = {
        {"tones 2% low", 0.98, 1, -13, 0, ch([](ChannelOptions&) {})},
        {"tones 2% high", 1.02, 1, -13, 0, ch([](ChannelOptions&) {})},
        {"bit rate 2% low", 1, 0.98, -13, 0, ch([](ChannelOptions&) {})},
        {"bit rate 2% high", 1, 1.02, -13, 0, ch([](ChannelOptions&) {})},
        {"-45 dBm0", 1, 1, -45, 0, ch([](ChannelOptions&) {})},
        {"-5 dBm0", 1, 1, -5, 0, ch([](ChannelOptions&) {})},
        {"twist +8 dB", 1, 1, -13, 8, ch([](ChannelOptions&) {})},
        {"twist -8 dB", 1, 1, -13, -8, ch([](ChannelOptions&) {})},
        {"hum at the signal's level", 1, 1, -13, 0, ch([](ChannelOptions& c) { c.humDb = 0; })},
        {"DC offset", 1, 1, -13, 0, ch([](ChannelOptions& c) { c.dcOffset = 0.1; })},
        {"10% clipped", 1, 1, -13, 0, ch([](ChannelOptions& c) { c.clipFraction = 0.1; })},
        {"telephone band", 1, 1, -13, 0, ch([](ChannelOptions& c) { c.bandPass = true; })},
    };
    const std::vector<CallSpec> calls = {
        fsk(CallStandard::Bell202, FskFormat::Mdmf, {"2125551234", 0, "SMITH,JOHN", 0, "12311059"}),
        fsk(CallStandard::V23, FskFormat::Mdmf, {"0301234567", 0, "ROSSI ANNA", 0, "07081920"}),
        dtmf(DtmfForm::AC, {"4512345678", 0, "", 0, ""}),
    };
    for (const Condition& c : conditions) {
        // The call is copied for each condition, so the scales and levels set below do not carry
        // over to the next one.
        for (CallSpec call : calls) {
            SCOPED_TRACE(std::string(c.label) + " " + std::to_string(int(call.standard)));
            // DTMF has no bit rate, and twist is the level difference between the two tones of a
            // DTMF digit. Leaving out the pairs without meaning makes 30 of the 36 runs.
            if (call.standard == CallStandard::Dtmf && c.bitRateScale != 1)
                continue;
            if (call.standard != CallStandard::Dtmf && c.twist != 0)
                continue;
            // A scale of 0.98 becomes 1 - 0.02 * 0.75 = 0.985 for DTMF, and 1.02 becomes 1.015.
            call.frequencyScale = call.standard == CallStandard::Dtmf
                                      ? 1 + (c.frequencyScale - 1) * 0.75 // DTMF: 1.5 %
                                      : c.frequencyScale;
            call.bitRateScale = c.bitRateScale;
            call.levelDbm0 = c.level;
            call.twistDb = c.twist;
            Scene s;
            s.seconds = 3;
            s.parts.push_back({0, 0.4, call});
            const auto got = accepted(decodeAll(renderScene(s, c.channel)[0], 8000));
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0].number, call.fields.number);
            EXPECT_EQ(got[0].name, call.fields.name);
        }
    }
}

} // namespace

namespace {

// A noisy line: many calls of varied content, start phase and noise, each
// read exactly and nothing else. A weak burst must be heard from its first
// block on, not only once the level it is measured against has risen with
// it; the message must be found where the mark ends, though its first
// byte alone reads as no known type; and the byte-by-byte starts come out
// late by more than half a sample for some messages, where the bit clock
// fitted over the whole message must find the right one.
TEST(LineDecoder, NoisyLineReadsEveryCallExactly)
{
    struct Point {
        CallStandard standard;
        double snrDb;
    };
    const char* names[] = {"ROSSI ANNA", "MUELLER HANS", "SMITH,JOHN", "LEE KIM"};
    for (const Point p : {Point{CallStandard::Bell202, 7}, Point{CallStandard::V23, 5}}) {
        SCOPED_TRACE(p.standard == CallStandard::Bell202 ? "bell202" : "v23");
        Scene s;
        std::vector<std::string> numbers;
        uint64_t state = 12345;
        // A linear congruential generator; the unsigned product wraps by definition. The low bits
        // of such a generator repeat after short periods, so only the top 31 are used.
        auto next = [&](uint64_t mod) {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            return (state >> 33) % mod;
        };
        for (int i = 0; i < 40; ++i) {
            // The first digit is 1 to 9 and 6 to 10 more follow, which gives numbers of 7 to 11
            // digits and so messages of different lengths.
            std::string number = std::to_string(1 + next(9));
            for (uint64_t d = 0, n = 6 + next(5); d < n; ++d)
                number += char('0' + next(10));
            char dateTime[9];
            // Days stop at 28 so that each one exists in every month; an impossible date would get
            // the message refused. Eight digits and the terminator fill the buffer exactly.
            std::snprintf(dateTime, sizeof dateTime, "%02d%02d%02d%02d", int(1 + next(12)),
                          int(1 + next(28)), int(next(24)), int(next(60)));
            CallSpec c = fsk(p.standard, FskFormat::Mdmf, {number, 0, names[next(4)], 0, dateTime});
            // 0 to 6.27 radians, almost a full turn, so bursts start anywhere in the wave.
            c.startPhase = double(next(628)) / 100;
            s.parts.push_back({0, 0.5 + 1.2 * i, c});
            numbers.push_back(number);
        }
        s.seconds = 0.5 + 1.2 * 40;
        ChannelOptions ch;
        ch.snrDb = p.snrDb;
        ch.seed = 1160;
        const auto got = accepted(decodeAll(renderScene(s, ch)[0], 8000));
        std::vector<std::string> read;
        read.reserve(got.size());
        for (const Message& m : got)
            read.push_back(m.number);
        // Comparing the whole lists catches a lost call, an extra one, a wrong digit and a wrong
        // order at once.
        EXPECT_EQ(read, numbers);
    }
}

} // namespace
