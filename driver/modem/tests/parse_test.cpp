// SPDX-License-Identifier: MIT
// The line and packet parsers on their own, as tables of what modems print.
#include "cid_fixtures.h"
#include "cid_parse.h"

#include <gtest/gtest.h>

namespace cidbox::modem {
namespace {

using namespace fixtures;

// Runs literal modem output through parseModemLine, and whole packets through decodeCidPacket, one
// table row per test. A row of this type holds the raw text to parse, then the kind and value the
// parser must give back. GoogleTest turns each row into its own test, so one wrong row fails alone
// and under its own name. Many rows get their bytes from the packet builders in the fixtures, and
// the last test ties those builders to a sum done by hand.
struct LineCase {
    const char* name;
    std::string line;
    LineKind kind;
    std::string value;
};

// GoogleTest finds this through argument-dependent lookup and prints the row's name in failure
// messages; without it, a row would show up as a dump of the struct's bytes.
std::ostream& operator<<(std::ostream& os, const LineCase& c)
{
    return os << c.name;
}

class ParseLine : public ::testing::TestWithParam<LineCase> {};

// Compares the kind for each row, but the value only where the kind carries a checked one.
TEST_P(ParseLine, GivesKindAndValue)
{
    const auto& c = GetParam();
    const ParsedLine p = parseModemLine(c.line);
    // The casts make a mismatch print as two plain integers, and the raw line is added so the
    // failing input can be read in the log.
    EXPECT_EQ(static_cast<int>(p.kind), static_cast<int>(c.kind)) << c.line;
    // For these three kinds the "" in a row is a filler and asserts nothing. For the others it is
    // a real expectation: "RING 1" must give Ring with an empty value, while "RING 090909" must
    // give Ring with "090909".
    if (c.kind != LineKind::Malformed && c.kind != LineKind::BadPacket &&
        c.kind != LineKind::Other) {
        EXPECT_EQ(p.value, c.value);
    }
}

// Rows holding a NUL pass an explicit length, because std::string built from a plain literal stops
// at the first NUL; \0 plus the 14 characters of "NMBR = 5551212" makes 15. Some literals are
// split after a \x escape, which would otherwise swallow the hex digits that follow. In the MESG
// rows, 03 is the parameter type, 07 the length and 35353531323132 the ASCII for 5551212; with the
// length changed to 09, only seven bytes remain, and the line must come back as a Message with its
// hex text unchanged.
const LineCase kLines[] = {
    {"tag_with_spaces", "NMBR = 5551212", LineKind::Number, "5551212"},
    {"tag_without_spaces", "NMBR=5551212", LineKind::Number, "5551212"},
    {"tag_uneven_spaces_and_dash", "NMBR  =  555-1212 ", LineKind::Number, "5551212"},
    {"tab_before_tag", "\tNMBR = 5551212", LineKind::Number, "5551212"},
    {"ddn_nmbr", "DDN_NMBR= 0123456789", LineKind::Number, "0123456789"},
    {"nbr", "NBR = 5551212", LineKind::Number, "5551212"},
    {"caller_number_colon", "CALLER NUMBER: 5551212", LineKind::Number, "5551212"},
    {"caller_number_lower_case", "Caller Number:5551212", LineKind::Number, "5551212"},
    {"international_with_separators", "NMBR = +49 (30) 1234-567", LineKind::Number, "+49301234567"},
    {"star_and_hash_kept", "NMBR = *31#5551212", LineKind::Number, "*31#5551212"},
    {"sixteen_digits_keep_first_15", "NMBR = 1234567890123456", LineKind::Number,
     "123456789012345"},
    {"twenty_digits_keep_first_15", "NMBR = 12345678901234567890", LineKind::Number,
     "123456789012345"},
    {"mark_p", "NMBR = P", LineKind::Number, "P"},
    {"mark_o", "NMBR = O", LineKind::Number, "O"},
    {"word_private", "NMBR = PRIVATE", LineKind::Number, "P"},
    {"word_restricted", "NMBR=Restricted", LineKind::Number, "P"},
    {"word_anonymous", "NMBR = Anonymous", LineKind::Number, "P"},
    {"word_unavailable", "NMBR = Unavailable", LineKind::Number, "O"},
    {"words_out_of_area", "NMBR = Out of area", LineKind::Number, "O"},
    {"number_with_letter", "NMBR = 555X1212", LineKind::Malformed, ""},
    {"number_unknown_word", "NMBR = Bob", LineKind::Malformed, ""},
    {"number_empty", "NMBR =", LineKind::Malformed, ""},
    {"number_control_char",
     "NMBR = 555\x01"
     "1212",
     LineKind::Malformed, ""},
    {"number_trailing_control_char", "NMBR = 555121\x12", LineKind::Malformed, ""},
    {"nul_before_tag", std::string("\0NMBR = 5551212", 15), LineKind::Number, "5551212"},
    {"control_inside_tag", std::string("NM\0BR = 5551212", 15), LineKind::Number, "5551212"},
    {"high_bit_noise_before_tag", "\xff\xfeNMBR = 5551212", LineKind::Number, "5551212"},
    {"ddn", "DDN = 9415557218", LineKind::Number, "9415557218"},
    {"callers_number", "CALLER'S NUMBER: 5551212", LineKind::Number, "5551212"},
    {"callerid", "CallerID: 4951234567", LineKind::Number, "4951234567"},
    {"reason_no_number_private", "REASON FOR NO CALLER NUMBER: P", LineKind::Number, "P"},
    {"reason_no_number_out_of_area", "REASON FOR NO CALLER NUMBER: O", LineKind::Number, "O"},
    {"reason_no_name", "REASON FOR NO CALLER NAME: P", LineKind::Name, "P"},
    {"mesg_parameter_3", "MESG = 030735353531323132", LineKind::Number, "5551212"},
    {"mesg_parameter_2_and_name", "MESG = 0207353535313231320703444F45", LineKind::Number,
     "5551212"},
    {"mesg_lengths_do_not_add_up", "MESG = 030935353531323132", LineKind::Message,
     "030935353531323132"},
    {"mesg_letters_in_number", "MESG = 0307353535413231", LineKind::Message, "0307353535413231"},
    {"fm", "FM:040404", LineKind::Number, "040404"},
    {"fm_to", "FM:1234 TO:35655023", LineKind::Number, "1234"},
    {"fm_garbled", "FM:12x4", LineKind::Malformed, ""},
    {"clip", "+CLIP: \"+491701234567\",145,,,,0", LineKind::Number, "+491701234567"},
    {"clip_short", "+CLIP: \"5551212\",129", LineKind::Number, "5551212"},
    {"clip_withheld", "+CLIP: \"\",128,,,,1", LineKind::Number, "P"},
    {"clip_not_available", "+CLIP: \"\",128,,,,2", LineKind::Number, "O"},
    {"clip_empty_no_validity", "+CLIP: \"\",128", LineKind::Other, ""},
    {"clip_letters", "+CLIP: \"55A1212\",129", LineKind::Malformed, ""},
    {"bare_digits", "04419808550", LineKind::Digits, "04419808550"},
    {"two_digits_are_no_number", "12", LineKind::Other, ""},
    {"name", "NAME = DOE JOHN", LineKind::Name, "DOE JOHN"},
    {"caller_name", "CALLER NAME: DOE JOHN", LineKind::Name, "DOE JOHN"},
    {"date", "DATE = 0321", LineKind::Date, "0321"},
    {"time_no_spaces", "TIME=1405", LineKind::Time, "1405"},
    {"time_with_colon", "TIME = 14:05", LineKind::Time, "14:05"},
    {"date_garbled",
     "DATE = 03\x85"
     "1",
     LineKind::Malformed, ""},
    {"mesg", "MESG = 060142", LineKind::Message, "060142"},
    {"ring", "RING", LineKind::Ring, ""},
    {"distinctive_ring", "RING A", LineKind::Ring, ""},
    {"distinctive_ring_digit", "RING 1", LineKind::Ring, ""},
    {"ring_number_usr", "RING 090909", LineKind::Ring, "090909"},
    {"ring_number_zoom", "RING: 3 DN9 8888", LineKind::Ring, "8888"},
    {"ring_zoom_without_number", "RING: 3", LineKind::Ring, ""},
    {"ring_number_elsa", "RING;707070", LineKind::Ring, "707070"},
    {"ring_number_elsa_called", "RING;717171;999999", LineKind::Ring, "717171"},
    {"ring_elsa_garbled", "RING;71x171", LineKind::Ring, ""},
    {"cring", "+CRING: VOICE", LineKind::Ring, ""},
    {"numeric_ring", "2", LineKind::Ring, ""},
    {"numeric_ok", "0", LineKind::Ok, ""},
    {"numeric_error", "4", LineKind::Error, ""},
    {"numeric_no_carrier", "3", LineKind::Other, ""},
    {"ok", "OK", LineKind::Ok, ""},
    {"ok_padded", "  OK ", LineKind::Ok, ""},
    {"error", "ERROR", LineKind::Error, ""},
    {"echo", "AT+VCID=1", LineKind::Echo, "AT+VCID=1"},
    {"echo_lower_case", "atz", LineKind::Echo, "ATZ"},
    {"connect", "CONNECT 9600", LineKind::Other, ""},
    {"empty", "", LineKind::Other, ""},
    {"binary", std::string("\x00\xff\xfe\x13", 4), LineKind::Other, ""},
    {"unknown_tag", "FOO = 123", LineKind::Other, ""},
    {"longer_tag", "NMBRX = 12", LineKind::Other, ""},
    {"hex_sdmf", hex(sdmf("03211405", "5551212")), LineKind::Number, "5551212"},
    {"hex_sdmf_private", hex(sdmf("03211405", "P")), LineKind::Number, "P"},
    {"hex_mdmf", hex(mdmfCall("5551212")), LineKind::Number, "5551212"},
    {"hex_mdmf_spaced_bytes",
     [] {
         // Puts a space after each byte, so "0402" would become "04 02 ", trailing space included.
         // The step of two relies on hex() writing two characters per byte.
         std::string h = hex(mdmfCall("5551212")), s;
         for (std::size_t i = 0; i < h.size(); i += 2)
             s += h.substr(i, 2) + " ";
         return s;
     }(),
     LineKind::Number, "5551212"},
    {"hex_mdmf_absent_private", hex(mdmf({{0x01, "03211405"}, {0x04, "P"}, {0x08, "P"}})),
     LineKind::Number, "P"},
    {"hex_mdmf_absent_unavailable", hex(mdmf({{0x04, "O"}})), LineKind::Number, "O"},
    {"hex_mdmf_name_only", hex(mdmf({{0x01, "03211405"}, {0x07, "DOE JOHN"}})), LineKind::Name,
     "DOE JOHN"},
    {"hex_mdmf_long_number", hex(mdmfCall("12345678901234567890")), LineKind::Number,
     "123456789012345"},
    {"hex_bad_checksum", hex(withBadChecksum(mdmfCall("5551212"))), LineKind::BadPacket, ""},
    {"hex_first_part_of_wrapped", hex(mdmfCall("5551212")).substr(0, 20), LineKind::HexPart,
     hex(mdmfCall("5551212")).substr(0, 20)},
    {"hex_short_truncated", hex(mdmfCall("5551212")).substr(0, 10), LineKind::BadPacket, ""},
    {"hex_decimal_only_is_digits", "0402123456", LineKind::Digits, "0402123456"},
    {"hex_message_waiting", hex(mdmf({{0x0b, "\xff"}}, 0x82)), LineKind::Other, ""},
    {"hex_odd_length", hex(mdmfCall("5551212")) + "0", LineKind::Other, ""},
};

// The row's name becomes the end of the test's name, as in Modem/ParseLine.GivesKindAndValue/ring.
// GoogleTest therefore needs the names to be unique and made of letters, digits and underscores
// only.
INSTANTIATE_TEST_SUITE_P(Modem, ParseLine, ::testing::ValuesIn(kLines),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(ParseLine, HexInLowerCase)
{
    std::string h = hex(mdmfCall("5551212"));
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF, and char may be signed. Decimal digits pass through unchanged.
    for (char& c : h)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const ParsedLine p = parseModemLine(h);
    EXPECT_EQ(p.kind, LineKind::Number);
    EXPECT_EQ(p.value, "5551212");
}

// One packet and its expected verdict. An empty number in an Ok row means that the packet is valid
// but carries no number, as in mdmf_name_only; in the other rows the number is not compared.
struct PacketCase {
    const char* name;
    Bytes bytes;
    PacketStatus status;
    std::string number; // when Ok and a number was sent
};

// Names the row in failure messages, as for LineCase.
std::ostream& operator<<(std::ostream& os, const PacketCase& c)
{
    return os << c.name;
}

class DecodePacket : public ::testing::TestWithParam<PacketCase> {};

// The status is compared for each row; the decoded fields are looked at only where the row expects
// Ok.
TEST_P(DecodePacket, ChecksFieldByField)
{
    const auto& c = GetParam();
    const PacketResult r = decodeCidPacket(c.bytes);
    EXPECT_EQ(r.status, c.status) << packetStatusText(r.status);
    if (c.status == PacketStatus::Ok) {
        // Whether a number must be present is derived from the row. The absence marks count as
        // numbers here: "O" needs hasNumber to be true and the number to be "O", while "" needs it
        // to be false.
        EXPECT_EQ(r.packet.hasNumber, !c.number.empty());
        EXPECT_EQ(r.packet.number, c.number);
    }
}

// Completes a hand-written packet whose inner lengths are wrong on purpose. With the checksum in
// place, the row tests the length check and not a missing checksum. The argument is a copy, so
// appending to it leaves the caller's bytes alone.
Bytes rawWithChecksum(Bytes b)
{
    appendChecksum(b);
    return b;
}

// Besides the verdicts, the rows fix some precedence: a number wins over an absence mark sent
// before it, and an unknown parameter is skipped without losing the number after it. A parameter
// with a bad value, such as a seven-digit date, rejects the packet even when a good number
// follows.
const PacketCase kPackets[] = {
    {"sdmf", sdmf("03211405", "5551212"), PacketStatus::Ok, "5551212"},
    {"sdmf_out_of_area", sdmf("03211405", "O"), PacketStatus::Ok, "O"},
    {"sdmf_date_not_digits", sdmf("0321AB05", "5551212"), PacketStatus::BadField, ""},
    {"sdmf_no_number", sdmf("03211405", ""), PacketStatus::BadField, ""},
    {"sdmf_letters_in_number", sdmf("03211405", "555Q212"), PacketStatus::BadField, ""},
    {"mdmf", mdmfCall("5551212"), PacketStatus::Ok, "5551212"},
    {"mdmf_number_beats_absence", mdmf({{0x04, "O"}, {0x02, "5551212"}}), PacketStatus::Ok,
     "5551212"},
    {"mdmf_unknown_param_skipped", mdmf({{0x11, "\x01"}, {0x02, "5551212"}}), PacketStatus::Ok,
     "5551212"},
    {"mdmf_name_only", mdmf({{0x07, "DOE JOHN"}}), PacketStatus::Ok, ""},
    {"mdmf_short_date", mdmf({{0x01, "0321140"}, {0x02, "5551212"}}), PacketStatus::BadField, ""},
    {"mdmf_empty_number", mdmf({{0x02, ""}}), PacketStatus::BadField, ""},
    {"mdmf_letter_in_number", mdmf({{0x02, "55A1212"}}), PacketStatus::BadField, ""},
    {"mdmf_two_byte_absence", mdmf({{0x04, "PP"}}), PacketStatus::BadField, ""},
    // Parameter length 9 with only 7 bytes left in the message.
    {"mdmf_param_overruns",
     rawWithChecksum({0x80, 0x09, 0x02, 0x09, '5', '5', '5', '1', '2', '1', '2'}),
     PacketStatus::BadLength, ""},
    {"mdmf_lone_type_byte", rawWithChecksum({0x80, 0x01, 0x02}), PacketStatus::BadLength, ""},
    {"bad_checksum", withBadChecksum(mdmfCall("5551212")), PacketStatus::BadChecksum, ""},
    {"length_byte_too_big",
     [] {
         Bytes b = mdmfCall("5551212");
         // Only the length byte changes, so the old checksum no longer fits either. Expecting
         // BadLength here pins the order of the checks: length before checksum.
         b[1]++;
         return b;
     }(),
     PacketStatus::BadLength, ""},
    {"trailing_byte",
     [] {
         Bytes b = mdmfCall("5551212");
         // An added zero leaves the byte sum as it was, so summing all the bytes could not reveal
         // it; the length has to.
         b.push_back(0);
         return b;
     }(),
     PacketStatus::BadLength, ""},
    {"too_short", Bytes{0x80, 0x00}, PacketStatus::BadLength, ""},
    {"empty", Bytes{}, PacketStatus::BadLength, ""},
    {"message_waiting", mdmf({{0x0b, "\xff"}}, 0x82), PacketStatus::NotCallerId, ""},
};

// Row names follow the same rules as in the line table, giving names such as
// Modem/DecodePacket.ChecksFieldByField/sdmf.
INSTANTIATE_TEST_SUITE_P(Modem, DecodePacket, ::testing::ValuesIn(kPackets),
                         [](const auto& p) { return std::string(p.param.name); });

// Checks the builder against a fixed result, since the tables alone would not notice a checksum
// mistake shared by builder and decoder.
TEST(FixtureBuilder, ChecksumMatchesAHandWorkedPacket)
{
    // Worked by hand: 04 09 "01010000" "1" sums to 448 = 0x1C0, so 0x40.
    const Bytes b = sdmf("01010000", "1");
    // Type, length, eight date digits, one number digit and the checksum make 12. ASSERT ends the
    // test on a mismatch, so back() is not reached with an empty packet.
    ASSERT_EQ(b.size(), 12u);
    // The two header bytes give 13, the date digits 386 and the "1" 49, together 448. The low byte
    // is 0xC0, and 0xC0 + 0x40 = 0x100, so the whole packet sums to zero modulo 256.
    EXPECT_EQ(b.back(), 0x40);
}

} // namespace
} // namespace cidbox::modem
