// SPDX-License-Identifier: MIT
#include "transcript_file.h"

#include "escaped_text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace cidbox::modem::testkit {
namespace {

// Turns the text of a transcript into header fields and a list of byte chunks, each with the
// silence that comes before it. The parser goes line by line: header lines fill the fields, pause
// lines add to a running total, and a data line takes that total and sets it back to zero. The
// header is checked once the text is used up, so its lines may stand anywhere. The file reader
// wraps the parser and adds the name or the path, while the last two functions list a folder and
// make test names.
std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// The whole trimmed text must be digits: "200" passes, while "200 ms" stops early and an empty
// string has no digits. "-5" parses and is then refused by the sign check, so OUT counts only on
// true.
bool readNumber(std::string_view s, int& out)
{
    s = trim(s);
    const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && out >= 0;
}

} // namespace

std::optional<TranscriptFile> parseTranscript(std::string_view text, std::string& error)
{
    TranscriptFile t;
    bool expectNone = false;
    int pause = 0;
    int lineNo = 0;
    // After the loop lineNo stays at the last line, so a missing header is reported there.
    auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(lineNo) + ": " + why;
        return std::nullopt;
    };
    while (!text.empty()) {
        ++lineNo;
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Only this test trims; a data line keeps its leading and trailing blanks as bytes.
        if (trim(line).empty())
            continue;
        if (line.front() == '#') {
            const std::string_view body = trim(line.substr(1));
            const std::size_t colon = body.find(':');
            if (colon == std::string_view::npos)
                continue; // a comment
            const std::string_view key = trim(body.substr(0, colon));
            const std::string_view value = trim(body.substr(colon + 1));
            if (key == "device")
                t.device = value;
            else if (key == "source")
                t.source = value;
            else if (key == "expect" && value == "none")
                expectNone = true;
            else if (key == "expect")
                t.expect.emplace_back(value);
            else if (key == "modem") {
                std::istringstream words{std::string(value)};
                for (std::string w; words >> w;)
                    t.modem.push_back(w);
            }
            continue;
        }
        if (line.starts_with("@pause")) {
            int ms = 0;
            if (!readNumber(line.substr(6), ms))
                return fail("@pause needs milliseconds");
            // Pauses in a row add up: "@pause 200" and then a capture line read after 180 ms give
            // 380.
            pause += ms;
            continue;
        }
        std::string_view data = line;
        if (line.starts_with("cidbox: ")) {
            // A line of a debug capture; only the reads are data.
            const std::string_view marker = ": read after ";
            const std::size_t at = line.find(marker);
            // A capture line that is no read adds neither bytes nor silence, and the pause
            // gathered so far stays.
            if (at == std::string_view::npos)
                continue;
            std::string_view rest = line.substr(at + marker.size());
            const std::size_t ms = rest.find(" ms: ");
            int after = 0;
            if (ms == std::string_view::npos || !readNumber(rest.substr(0, ms), after))
                return fail("a capture line without its pause");
            // Capped before adding and again when stored: 60000 counts as 9000, and with an
            // earlier 200 the sum 9200 is stored as 9000.
            pause += std::min(after, kMaxReplayPauseMs);
            // Skips the five characters of " ms: "; whatever follows is data.
            data = rest.substr(ms + 5);
        }
        auto bytes = unescapeBytes(data);
        if (!bytes)
            return fail("a backslash that starts no escape (\\r \\n \\t \\0 \\\\ \\xNN)");
        t.chunks.push_back({std::move(*bytes), std::min(pause, kMaxReplayPauseMs)});
        pause = 0;
    }
    if (t.device.empty())
        return fail("no \"# device:\" line");
    if (t.source.empty())
        return fail("no \"# source:\" line");
    if (t.expect.empty() && !expectNone)
        return fail("no \"# expect:\" line (\"# expect: none\" for no call)");
    if (expectNone && !t.expect.empty())
        return fail("\"# expect: none\" besides numbers");
    if (t.chunks.empty())
        return fail("no bytes");
    return t;
}

std::optional<TranscriptFile> readTranscript(const std::string& path, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return std::nullopt;
    }
    std::ostringstream all;
    all << in.rdbuf();
    auto t = parseTranscript(all.str(), error);
    if (t)
        t->name = std::filesystem::path(path).stem().string();
    else
        error = path + ": " + error;
    return t;
}

std::vector<std::string> transcriptPaths(const std::string& folder)
{
    std::vector<std::string> out;
    // With the error code, a folder that cannot be opened gives an empty list, not an exception.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        if (e.is_regular_file() && e.path().extension() == ".txt")
            out.push_back(e.path().string());
    // Directory order is unspecified; sorting keeps the test order stable.
    std::sort(out.begin(), out.end());
    return out;
}

std::string transcriptTestName(const std::string& path)
{
    std::string n = std::filesystem::path(path).stem().string();
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return n;
}

} // namespace cidbox::modem::testkit
