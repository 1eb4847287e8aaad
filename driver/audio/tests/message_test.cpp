// SPDX-License-Identifier: MIT
// The message rules on their own: what passes, what is refused and why.
#include "cid_message.h"

#include "cidbox_signal/message.h"

#include <gtest/gtest.h>

namespace {

using namespace cidbox::audio;
using namespace cidbox::testsignal;

// Calls the two message parsers directly, with no audio, and checks what they accept, which fields
// they return and why they refuse. FSK messages come as bytes built by the signal library's
// framing functions or damaged by corrupt; DTMF messages are plain symbol strings. The helper here
// turns integers and characters into bytes for frames written by hand. Refusal reasons are
// compared as exact text, so rewording one in the parser means changing the table too.
std::vector<uint8_t> bytes(std::initializer_list<int> v)
{
    std::vector<uint8_t> out;
    for (int b : v)
        out.push_back(static_cast<uint8_t>(b));
    return out;
}

TEST(FskMessage, Accepted)
{
    struct Case {
        const char* label;
        std::vector<uint8_t> message;
        std::string number, name, dateTime;
    };
    // A missing number comes back as its reason letter, and a reason other than 'P', such as "C",
    // is reported as "O". The unknown parameter comes before the number, so the parser must step
    // over it by its length to reach the number.
    const std::vector<Case> cases = {
        {"sdmf", sdmf({"5551234", 0, "", 0, "12311059"}), "5551234", "", "12311059"},
        {"sdmf private", sdmf({"", 'P', "", 0, "12311059"}), "P", "", "12311059"},
        {"sdmf out of area", sdmf({"", 'O', "", 0, "12311059"}), "O", "", "12311059"},
        {"mdmf", mdmf(callParameters({"2125551234", 0, "SMITH,JOHN", 0, "01020304"})), "2125551234",
         "SMITH,JOHN", "01020304"},
        {"mdmf no date", mdmf(callParameters({"+4930123456", 0, "", 0, ""})), "+4930123456", "",
         ""},
        {"mdmf absent number and name", mdmf(callParameters({"", 'P', "", 'O', "01020304"})), "P",
         "", "01020304"},
        {"mdmf payphone reason is unavailable", mdmf({{param::kNumberAbsent, "C"}}), "O", "", ""},
        {"mdmf unknown parameter skipped", mdmf({{0xE1, "\x01\x02"}, {param::kNumber, "123"}}),
         "123", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const ParsedMessage m = parseFskMessage(c.message);
        ASSERT_TRUE(m.accepted) << m.reason;
        EXPECT_EQ(m.number, c.number);
        EXPECT_EQ(m.name, c.name);
        EXPECT_EQ(m.dateTime, c.dateTime);
    }
}

TEST(FskMessage, Refused)
{
    // One valid message is the base for the damaged ones, so each of those rows differs from an
    // acceptable message in one respect only.
    const auto good = mdmf(callParameters({"2125551234", 0, "SMITH", 0, "01020304"}));
    struct Case {
        const char* label;
        std::vector<uint8_t> message;
        std::string reason;
    };
    // Built by sdmf like the valid messages, so the framing holds and only the month, 13, is
    // wrong.
    auto badDate = sdmf({"5551234", 0, "", 0, "13311059"});
    // A length byte one too high makes the parser expect a byte that never comes, hence the same
    // reason as for a truncated message. In the overrun row the parameter claims 9 bytes and only
    // 2 follow.
    const std::vector<Case> cases = {
        {"bad checksum", corrupt(good, Corruption::BadChecksum), "bad checksum"},
        {"truncated", corrupt(good, Corruption::Truncated), "message cut short"},
        {"length one too many", corrupt(good, Corruption::WrongLength), "message cut short"},
        {"trailing byte",
         [&] {
             auto m = good;
             // The checksum makes the bytes add up to 0 modulo 256, and another 0 keeps that sum.
             // Only the comparison with the length byte can find this one.
             m.push_back(0);
             return m;
         }(),
         "length byte disagrees with the message"},
        {"month 13", badDate, "bad date and time"},
        {"letters in the number", mdmf({{param::kNumber, "55A1234"}}), "bad number"},
        {"control character in the name", mdmf({{param::kNumber, "1"}, {param::kName, "A\x07"}}),
         "bad name"},
        {"top bit set in the name", mdmf({{param::kNumber, "1"}, {param::kName, "JO\xC8N"}}),
         "bad name"},
        {"parameter overruns the message", frame(0x80, bytes({0x02, 0x09, '1', '2'})),
         "parameter length disagrees with the message"},
        {"parameter repeated", mdmf({{param::kNumber, "123"}, {param::kNumber, "456"}}),
         "parameter repeated"},
        {"no number", mdmf({{param::kName, "SMITH"}}), "no number"},
        {"message waiting", mdmf({{0x0B, "\xFF"}}, kMdmfMessageWaiting),
         "not a caller-ID message (type 0x82)"},
        {"sdmf too short", frame(0x04, bytes({'1', '2'})), "message too short"},
        {"empty", {}, "message cut short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const ParsedMessage m = parseFskMessage(c.message);
        EXPECT_FALSE(m.accepted);
        EXPECT_EQ(m.reason, c.reason);
        // Holds even where the number itself was good, as in the rows with a bad name: a refused
        // message must not hand out part of its content.
        EXPECT_TRUE(m.number.empty());
    }
}

TEST(DtmfMessage, Forms)
{
    struct Case {
        const char* symbols;
        bool accepted;
        std::string number;
    };
    // After D, the rest decides: D886212345678C is a number, D1# a reason code, and D123# neither.
    // A number without a start code passes with # at its end, but 12# is too short. The last row
    // has 21 digits and is refused for its length.
    for (const Case& c : std::vector<Case>{
             {"A4512345678C", true, "4512345678"},
             {"A0701234567#", true, "0701234567"},
             {"D886212345678C", true, "886212345678"},
             {"1198765432#", true, "1198765432"},
             {"D1#", true, "P"},
             {"D2#", true, "O"},
             {"D3#", true, "O"},
             {"B10C", true, "P"},
             {"B00C", true, "O"},
             {"A4512345678", false, ""},
             {"4512345678", false, ""},
             {"12#", false, ""},
             {"AC", false, ""},
             {"D123#", false, ""},
             {"A12*34C", false, ""},
             {"A123456789012345678901C", false, ""},
         }) {
        SCOPED_TRACE(c.symbols);
        const ParsedMessage m = parseDtmfMessage(c.symbols);
        EXPECT_EQ(m.accepted, c.accepted) << m.reason;
        // Checked for refused rows too, where the number has to be empty.
        EXPECT_EQ(m.number, c.number);
    }
}

} // namespace
