// SPDX-License-Identifier: MIT
#include "mqtt/messages.h"

#include <nlohmann/json.hpp>

namespace cidbox::mqtt {
namespace {

using nlohmann::json;

// Turns call and state messages into JSON and back. Both decoders go the same way: the payload's
// size first, then parseObject, then the types and values of the fields, and the first check that
// fails names the Drop. The caller's message is written only after the last check, so a dropped
// payload leaves it as it was. Fields the decoders do not ask for, such as event_type, are
// ignored.
constexpr size_t kMaxTime = 64;

// Parses without exceptions; a document nested deeper than a few levels is
// not ours and is refused before it costs anything.
std::optional<json> parseObject(std::string_view payload)
{
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < payload.size(); ++i) {
        const char c = payload[i];
        if (inString) {
            // Steps over the escaped character, so that \" does not end the string and let the
            // brackets after it be counted. A backslash as the last byte moves i past the end,
            // which the loop's condition still catches.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            // A state payload reaches depth 2, its object and the errors array; [[[[[ is refused
            // at the fifth bracket.
            if (++depth > 4)
                return std::nullopt;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    // The final false makes a syntax error give a discarded value instead of an exception.
    json j = json::parse(payload.begin(), payload.end(), nullptr, false);
    if (j.is_discarded() || !j.is_object())
        return std::nullopt;
    return j;
}

// The pointer leads into j and is good only while j lives; null means the field is absent.
const json* field(const json& j, const char* name)
{
    auto it = j.find(name);
    return it == j.end() ? nullptr : &*it;
}

} // namespace

const char* dropName(Drop d)
{
    switch (d) {
    case Drop::None:
        return "none";
    case Drop::Oversized:
        return "oversized";
    case Drop::NotJson:
        return "not JSON";
    case Drop::WrongFields:
        return "wrong fields";
    }
    return "?";
}

bool deliverableNumber(std::string_view number)
{
    if (number.empty() || number.size() > kMaxNumber)
        return false;
    for (unsigned char c : number)
        if (c <= 0x20 || c >= 0x7f)
            return false;
    return true;
}

std::string encodeCall(const CallMessage& call)
{
    json j = {{"number", call.number},
              {"line", call.line},
              {"time", call.time},
              {"seq", call.seq},
              {"event_type", "call"}};
    // Escapes all non-ASCII, and bytes that are not UTF-8 become U+FFFD where the default handler
    // would throw.
    return j.dump(-1, ' ', true, json::error_handler_t::replace);
}

std::string encodeState(const StateMessage& state)
{
    json errors = json::array();
    for (bool e : state.errors)
        errors.push_back(e);
    json j = {{"lines", state.lines}, {"online", state.online}, {"errors", errors}};
    return j.dump();
}

Drop decodeCall(std::string_view payload, int line, CallMessage& out)
{
    if (payload.size() > kMaxCallPayload)
        return Drop::Oversized;
    auto j = parseObject(payload);
    if (!j)
        return Drop::NotJson;
    const json* number = field(*j, "number");
    const json* l = field(*j, "line");
    const json* time = field(*j, "time");
    const json* seq = field(*j, "seq");
    // The parser keeps integers without a minus sign as unsigned, so a seq of -1 or 1.5 fails
    // here.
    if (number == nullptr || !number->is_string() || l == nullptr || !l->is_number_integer() ||
        time == nullptr || !time->is_string() || seq == nullptr || !seq->is_number_unsigned())
        return Drop::WrongFields;
    const auto& n = number->get_ref<const std::string&>();
    const auto& t = time->get_ref<const std::string&>();
    const uint64_t s = seq->get<uint64_t>();
    if (!deliverableNumber(n) || l->get<int64_t>() != line || t.size() > kMaxTime || s == 0 ||
        s > kMaxSeq)
        return Drop::WrongFields;
    out.number = n;
    out.line = line;
    out.time = t;
    out.seq = s;
    return Drop::None;
}

Drop decodeState(std::string_view payload, StateMessage& out)
{
    if (payload.size() > kMaxStatePayload)
        return Drop::Oversized;
    auto j = parseObject(payload);
    if (!j)
        return Drop::NotJson;
    const json* lines = field(*j, "lines");
    const json* online = field(*j, "online");
    const json* errors = field(*j, "errors");
    if (lines == nullptr || !lines->is_number_integer() || online == nullptr ||
        !online->is_boolean() || errors == nullptr || !errors->is_array())
        return Drop::WrongFields;
    const int64_t n = lines->get<int64_t>();
    // The range is tested before the cast, so a negative count never becomes a huge size_t.
    if (n < 1 || n > kMaxLines || errors->size() != static_cast<size_t>(n))
        return Drop::WrongFields;
    // Filled apart from out, because a later element may still prove not to be a boolean.
    StateMessage s;
    s.lines = static_cast<int>(n);
    s.online = online->get<bool>();
    for (const auto& e : *errors) {
        if (!e.is_boolean())
            return Drop::WrongFields;
        s.errors.push_back(e.get<bool>());
    }
    out = std::move(s);
    return Drop::None;
}

} // namespace cidbox::mqtt
