// SPDX-License-Identifier: MIT
// Signals made by an implementation we did not write: spandsp's ADSI
// transmitter (Bell 202 "CLASS", V.23 "CLIP" and DTMF "CLIP_DTMF") at 8 kHz.
#include "decode_helpers.h"

#include <gtest/gtest.h>

extern "C" {
#include <spandsp.h>
}

#include <cstring>
#include <string>

namespace {

using namespace cidbox::audio;

// Round-trip tests that have spandsp build and modulate caller-ID messages, then check what our
// decoder reads from the samples. A message is first assembled as bytes, by fskMessage or in the
// DTMF test itself, and transmit turns it into float samples between stretches of silence. The
// samples go through decodeAll and accepted, and exactly one message must remain. The same
// standard has to be used for building and for transmitting.
std::vector<float> transmit(int standard, const std::vector<uint8_t>& msg)
{
    adsi_tx_state_t* s = adsi_tx_init(nullptr, standard);
    std::vector<uint8_t> m = msg;
    adsi_tx_put_message(s, m.data(), static_cast<int>(m.size()));
    std::vector<float> out(4000, 0.0f); // half a second of quiet line first
    int16_t amp[160];
    int n;
    // Each pass takes at most 160 samples, 20 ms at 8 kHz, until the transmitter yields none.
    // Dividing by 32768 maps 16-bit values into -1 to just under 1, so 16384 becomes 0.5.
    while ((n = adsi_tx(s, amp, 160)) > 0)
        for (int i = 0; i < n; ++i)
            out.push_back(static_cast<float>(amp[i]) / 32768.0f);
    out.insert(out.end(), 8000, 0.0f);
    adsi_tx_free(s);
    return out;
}

std::vector<uint8_t> fskMessage(int standard, const char* number, const char* name,
                                const char* date)
{
    adsi_tx_state_t* s = adsi_tx_init(nullptr, standard);
    uint8_t msg[256];
    // A length of -1 starts a new message; each later call appends at the length the previous one
    // returned.
    int len = adsi_add_field(s, msg, -1, CLASS_MDMF_CALLERID, nullptr, 0);
    len = adsi_add_field(s, msg, len, MCLASS_DATETIME, reinterpret_cast<const uint8_t*>(date), 8);
    len =
        adsi_add_field(s, msg, len, MCLASS_CALLER_NUMBER, reinterpret_cast<const uint8_t*>(number),
                       static_cast<int>(std::strlen(number)));
    len = adsi_add_field(s, msg, len, MCLASS_CALLER_NAME, reinterpret_cast<const uint8_t*>(name),
                         static_cast<int>(std::strlen(name)));
    adsi_tx_free(s);
    // Pointers do not convert to bytes, so the braces select the iterator-range constructor and
    // copy exactly len bytes.
    return {msg, msg + len};
}

TEST(SpandspSignals, FskCallerIdDecodesExactly)
{
    struct Case {
        int standard;
        Standard expect;
    };
    for (const Case& c :
         {Case{ADSI_STANDARD_CLASS, Standard::Bell202}, Case{ADSI_STANDARD_CLIP, Standard::V23}}) {
        SCOPED_TRACE(c.standard);
        const auto x =
            transmit(c.standard, fskMessage(c.standard, "2125551234", "SPANDSP TEST", "12311059"));
        const auto got = test::accepted(test::decodeAll(x, 8000));
        // This must stop the test on failure, because got[0] is read next; it also catches a call
        // decoded twice.
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].standard, c.expect);
        EXPECT_EQ(got[0].number, "2125551234");
        EXPECT_EQ(got[0].name, "SPANDSP TEST");
        EXPECT_EQ(got[0].dateTime, "12311059");
    }
}

TEST(SpandspSignals, DtmfCallerIdDecodesExactly)
{
    adsi_tx_state_t* s = adsi_tx_init(nullptr, ADSI_STANDARD_CLIP_DTMF);
    uint8_t msg[64];
    int len = adsi_add_field(s, msg, -1, 0, nullptr, 0);
    len = adsi_add_field(s, msg, len, CLIP_DTMF_C_CALLER_NUMBER,
                         reinterpret_cast<const uint8_t*>("4512345678"), 10);
    // The terminator has no body, hence the null pointer and zero length.
    len = adsi_add_field(s, msg, len, CLIP_DTMF_C_TERMINATED, nullptr, 0);
    adsi_tx_free(s);
    const auto x = transmit(ADSI_STANDARD_CLIP_DTMF, std::vector<uint8_t>(msg, msg + len));
    const auto got = test::accepted(test::decodeAll(x, 8000));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].standard, Standard::Dtmf);
    EXPECT_EQ(got[0].number, "4512345678");
}

} // namespace
