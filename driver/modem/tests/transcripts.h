// Transcripts of what modems print around calls, in the shapes seen in the
// field, with the numbers a line must deliver for each. Shared by the pure
// tests (splitter and tracker) and the pseudo-terminal tests.
#pragma once

#include "cid_fixtures.h"

#include <string>
#include <vector>

namespace cidbox::modem::fixtures {

// A table of simulated modem output, each case pairing the bytes to feed in with the numbers that
// must come out. A test walks the cases, lets each chunk's silence pass, feeds its text, then
// compares what was delivered with the expected list in order. The cases cover text and hex forms,
// different line ends, repeats, damaged input and noise, and each call to the builder makes a
// fresh copy, so no state is shared between tests.
struct Chunk {
    std::string text;
    // Counted from the chunk before, not from the start: pauses of 0, 10 and 10 put the third
    // chunk 20 s after the first.
    int pauseBeforeSeconds = 0;  // silence before this chunk (new call after 8 s)
};

struct Transcript {
    // Points at a string literal, so copies of the transcript can share it.
    const char* name;
    std::vector<Chunk> chunks;
    // One entry per delivery, in order. A number repeated within one call is listed once, the same
    // number in two calls twice, and an empty list means that nothing may be delivered.
    std::vector<std::string> numbers;
};

// Lets a test framework that prints through streams show the case's name instead of its raw bytes.
inline std::ostream& operator<<(std::ostream& os, const Transcript& t) { return os << t.name; }

inline std::vector<Transcript> transcripts()
{
    const std::string crlf = "\r\n";
    // Several cases reuse this whole call, so changing its number means changing their expected
    // lists too.
    const std::string call = "RING\r\n\r\nDATE = 0321\r\nTIME = 1405\r\nNMBR = 5551212\r\n"
                             "NAME = DOE JOHN\r\n\r\nRING\r\n";
    // A hex escape takes in every hex digit after it, so "\x85" "1" is split to keep the 1 a
    // character of its own. The noise case holds a NUL and must give its length: 11 + 5 + 12 + 4 =
    // 32 bytes.
    return {
        {"formatted", {{call}}, {"5551212"}},
        {"formatted_no_spaces_lf",
         {{"RING\n\nDATE=0321\nTIME=1405\nNMBR=5551212\nNAME=DOE JOHN\n\nRING\n"}},
         {"5551212"}},
        {"formatted_cr_only", {{"RING\rDATE = 0321\rTIME = 1405\rNMBR = 5551212\r"}}, {"5551212"}},
        {"formatted_lf_cr", {{"\n\rRING\n\rNMBR = 5551212\n\rNAME = X\n\r"}}, {"5551212"}},
        {"caller_number_style", {{"RING\r\nCALLER NUMBER: 5551212\r\nCALLER NAME: DOE\r\n"}},
         {"5551212"}},
        {"ddn_nmbr_style", {{"RING\r\nDATE=0321\r\nTIME=1405\r\nDDN_NMBR=0123456789\r\n"}},
         {"0123456789"}},
        {"number_without_name", {{"RING\r\nDATE = 0321\r\nTIME = 1405\r\nNMBR = 5551212\r\nRING\r\n"}},
         {"5551212"}},
        {"name_without_number", {{"RING\r\nDATE = 0321\r\nTIME = 1405\r\nNAME = DOE JOHN\r\nRING\r\n"}},
         {}},
        {"private", {{"RING\r\nDATE = 0321\r\nTIME = 1405\r\nNMBR = P\r\nNAME = P\r\n"}}, {"P"}},
        {"unavailable_word", {{"RING\r\nNMBR = Unavailable\r\n"}}, {"O"}},
        {"number_twice_in_one_call",
         {{"RING\r\nNMBR = 5551212\r\nNAME = DOE\r\nRING\r\nNMBR = 5551212\r\nRING\r\n"}},
         {"5551212"}},
        {"same_number_in_text_and_hex",
         {{"RING\r\nNMBR = 5551212\r\n" + hex(mdmfCall("5551212")) + crlf}},
         {"5551212"}},
        {"same_number_two_calls", {{call}, {call, 20}}, {"5551212", "5551212"}},
        {"two_callers", {{call}, {"RING\r\nNMBR = 5550000\r\n", 20}}, {"5551212", "5550000"}},
        {"sdmf_hex", {{"RING\r\n" + hex(sdmf("03211405", "5551212")) + crlf + "RING\r\n"}},
         {"5551212"}},
        {"mdmf_hex", {{"RING\r\n\r\n" + hex(mdmfCall("0123456789")) + crlf + "\r\nRING\r\n"}},
         {"0123456789"}},
        {"mdmf_hex_private", {{"RING\r\n" + hex(mdmf({{0x01, "03211405"}, {0x04, "P"}})) + crlf}},
         {"P"}},
        {"bad_checksum_dropped",
         {{"RING\r\n" + hex(withBadChecksum(mdmfCall("5551212"))) + crlf + "RING\r\n"}},
         {}},
        {"bad_checksum_then_good_call",
         {{"RING\r\n" + hex(withBadChecksum(mdmfCall("5551212"))) + crlf},
          {"RING\r\n" + hex(mdmfCall("5550000")) + crlf, 20}},
         {"5550000"}},
        {"malformed_date_drops_block",
         {{"RING\r\nDATE = 03\x85" "1\r\nTIME = 1405\r\nNMBR = 5551212\r\n"}},
         {}},
        {"malformed_number_then_next_call",
         {{"RING\r\nNMBR = 55\x01" "51212\r\nNMBR = 5551212\r\n"}, {call, 20}},
         {"5551212"}},
        {"garbage_and_noise_between_calls",
         {{call},
          {std::string("\x00\xff\x13~~+++\x7f\r\nATH\r\nNO CARRIER\r\n\xfe\xfe\r\n", 32), 10},
          {"RING\r\nNMBR = 5550000\r\n", 10}},
         {"5551212", "5550000"}},
        {"overlong_noise_line_then_call",
         {{std::string(2000, 'x') + "\r\n"}, {call, 1}},
         {"5551212"}},
        {"no_line_end_at_the_end", {{"RING\r\nDATE = 0321\r\nNMBR = 5551212"}}, {"5551212"}},
        {"hex_without_line_end", {{"RING\r\n" + hex(mdmfCall("5551212"))}}, {"5551212"}},
        {"long_number_first_15", {{"RING\r\nNMBR = 0086105551234567890\r\n"}}, {"008610555123456"}},
    };
}

}  // namespace cidbox::modem::fixtures
