// SPDX-License-Identifier: MIT
#include "decode_output.h"

#include "monitor_output.h"

#include <cstdio>

namespace cidbox::cli {
namespace {

// A JSON string: quotes, backslashes and control characters escaped; other
// bytes as they are (UTF-8 in file names), or, for the fields a message
// carries, escaped too when outside ASCII (they are not known to be UTF-8).
std::string jsonString(std::string_view s, bool asciiOnly)
{
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7f || (asciiOnly && c >= 0x80)) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// A file name in the text form: control characters escaped, so that one
// message stays one line.
std::string fileText(std::string_view s)
{
    std::string out;
    for (unsigned char c : s) {
        if (c < 0x20 || c == 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// A field of the text form: printable, never a tab or empty.
std::string textField(std::string_view s)
{
    return s.empty() ? "-" : escapeNumber(s, false);
}

// "MMDDhhmm" as "MM-DD hh:mm"; anything else as it is.
std::string dateTimeText(const std::string& dt)
{
    if (dt.size() == 8 && dt.find_first_not_of("0123456789") == std::string::npos)
        return dt.substr(0, 2) + "-" + dt.substr(2, 2) + " " + dt.substr(4, 2) + ":" +
               dt.substr(6, 2);
    return textField(dt);
}

} // namespace

std::string decodedLine(const std::string& file, int channel, const audio::Message& m, bool json)
{
    char offset[32];
    std::snprintf(offset, sizeof offset, "%.3f", m.offsetSeconds);
    const std::string standard = audio::standardName(m.standard);
    if (json) {
        std::string out = "{\"file\":" + jsonString(file, false) +
                          ",\"channel\":" + std::to_string(channel) + ",\"offset\":" + offset +
                          ",\"standard\":\"" + standard +
                          "\",\"accepted\":" + (m.accepted ? "true" : "false");
        if (!m.accepted)
            out += ",\"reason\":" + jsonString(m.reason, true);
        out += ",\"number\":" + jsonString(m.number, true) +
               ",\"name\":" + jsonString(m.name, true) +
               ",\"datetime\":" + jsonString(m.dateTime, true) + "}";
        return out;
    }
    std::string out =
        fileText(file) + "\t" + std::to_string(channel) + "\t" + offset + "\t" + standard + "\t";
    if (!m.accepted)
        return out + "rejected: " + textField(m.reason);
    return out + textField(m.number) + "\t" + textField(m.name) + "\t" + dateTimeText(m.dateTime);
}

} // namespace cidbox::cli
