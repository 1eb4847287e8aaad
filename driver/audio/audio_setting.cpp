// SPDX-License-Identifier: MIT
#include "audio_setting.h"

#include <charconv>

namespace cidbox::audio {
namespace {

// Turns the text of the setting into source specs, and a spec back into text. parseSources cuts
// the text at each separator, trims the piece, lets takeChannels strip the count and then looks
// for the file prefix. The first bad source ends the parse with an empty list and a message, so a
// caller gets either all sources or none.
std::string_view trim(std::string_view s)
{
    const char* ws = " \t";
    const std::size_t b = s.find_first_not_of(ws);
    if (b == std::string_view::npos)
        return {};
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// Splits a trailing "@N" (digits only) off; false when N is out of range.
// Anything else after an "@" belongs to the name ("/rec/me@home/x.wav").
bool takeChannels(std::string_view& s, int& channels, std::string& error)
{
    // The last "@" counts: "hw:1,0@2" leaves "hw:1,0" and 2. "@0", "@65" and a number too big for
    // int are errors, while a bare "@" at the end stays in the name.
    const std::size_t at = s.rfind('@');
    if (at == std::string_view::npos)
        return true;
    const std::string_view digits = s.substr(at + 1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return true;
    int n = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (ec != std::errc() || end != digits.data() + digits.size() || n < 1 || n > kMaxChannels) {
        error = "@" + std::string(digits) + " is not a channel count from 1 to " +
                std::to_string(kMaxChannels);
        return false;
    }
    channels = n;
    s = s.substr(0, at);
    return true;
}

} // namespace

SourceList parseSources(std::string_view text)
{
    SourceList out;
    std::string_view rest = text;
    for (;;) {
        const std::size_t sep = rest.find(kSourceSeparator);
        const std::string_view raw = trim(rest.substr(0, sep));
        SourceSpec spec;
        spec.text = std::string(raw);
        std::string_view s = raw;
        if (!takeChannels(s, spec.channels, out.error))
            return {{}, out.error + " in the source \"" + spec.text + "\""};
        constexpr std::string_view file = "file:";
        // Reached by an empty setting, by a trailing separator as in "hw:1,0;", and by "@2" with
        // no name before it.
        if (s.empty())
            return {{}, "an empty audio source"};
        if (s.substr(0, file.size()) == file) {
            spec.kind = SourceSpec::Kind::File;
            s = s.substr(file.size());
            if (s.empty() || s.front() != '/')
                return {{}, "the file \"" + std::string(s) + "\" is not an absolute path"};
        }
        spec.name = std::string(s);
        out.sources.push_back(std::move(spec));
        if (sep == std::string_view::npos)
            break;
        rest = rest.substr(sep + 1);
    }
    // Checked after the loop, so a malformed source is reported before an excess of them.
    if (out.sources.size() > kMaxSources)
        return {{}, "more than " + std::to_string(kMaxSources) + " audio sources"};
    return out;
}

// Built from the parsed fields, not from spec.text, so "hw:1,0@02" comes back as "hw:1,0@2".
// statusReport finds a source in the status files by this text.
std::string describe(const SourceSpec& spec)
{
    std::string s = spec.kind == SourceSpec::Kind::File ? "file:" + spec.name : spec.name;
    if (spec.channels > 0)
        s += "@" + std::to_string(spec.channels);
    return s;
}

} // namespace cidbox::audio
