// SPDX-License-Identifier: MIT
// The JSON messages a box's publisher sends and its readers take:
//   PREFIX/NAME/line/N/call  {"number":"13800138000","line":2,
//                             "time":"2026-12-31T14:03:27.123+08:00","seq":17,
//                             "event_type":"call"}
//   PREFIX/NAME/state        {"lines":4,"online":true,"errors":[false,false,false,false]}
// Readers trust nothing that arrives: a payload that is too long, not
// JSON, or not of this shape is dropped (and counted) whole.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cidbox::mqtt {

inline constexpr size_t kMaxCallPayload = 512;
inline constexpr size_t kMaxStatePayload = 2048;
inline constexpr int kMaxLines = 16;
inline constexpr size_t kMaxNumber = 15; // CIDBOX_NUMBER_MAX
// Sequence numbers stay within what every JSON reader holds exactly.
inline constexpr uint64_t kMaxSeq = (uint64_t{1} << 53) - 1;

struct CallMessage {
    std::string number; // 1 to 15 printable ASCII characters
    int line = 0;
    std::string time; // ISO 8601 with the publisher's offset
    uint64_t seq = 0; // 1 and up, one counter per box across its lines
};

struct StateMessage {
    int lines = 0; // 1 to 16
    bool online = false;
    std::vector<bool> errors; // one per line: true while the line answers -1
};

enum class Drop { None, Oversized, NotJson, WrongFields };
const char* dropName(Drop d);

// A number a reader may hand to a program: 1 to 15 bytes, each printable
// ASCII other than space.
bool deliverableNumber(std::string_view number);

std::string encodeCall(const CallMessage& call);
std::string encodeState(const StateMessage& state);

// `line` is the line index from the topic; a payload naming another line
// is wrong.
Drop decodeCall(std::string_view payload, int line, CallMessage& out);
Drop decodeState(std::string_view payload, StateMessage& out);

} // namespace cidbox::mqtt
