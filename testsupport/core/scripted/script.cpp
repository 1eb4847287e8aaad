// SPDX-License-Identifier: MIT
#include "script.h"

#include <cidbox.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace cidbox::scripted {

namespace {

constexpr int32_t kDefaultCount = 4;
constexpr int32_t kMaxDelayMs = 60000;

std::vector<std::string_view> words(std::string_view text)
{
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r'))
            ++i;
        if (i >= text.size() || text[i] == '#') // a word starting with # begins a comment
            break;
        size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\r')
            ++i;
        out.push_back(text.substr(start, i - start));
    }
    return out;
}

bool toInt(std::string_view word, int64_t lo, int64_t hi, int64_t& out)
{
    if (word.empty() || word.size() > 20)
        return false;
    std::string s(word);
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(s.c_str(), &end, 10);
    if (errno != 0 || end != s.c_str() + s.size() || v < lo || v > hi)
        return false;
    out = v;
    return true;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// TEXT of `number`: plain bytes, `\xNN` for any byte, `\\` for a backslash.
bool unescape(std::string_view word, std::string& out, std::string& why)
{
    out.clear();
    for (size_t i = 0; i < word.size(); ++i) {
        if (word[i] != '\\') {
            out += word[i];
            continue;
        }
        if (i + 1 < word.size() && word[i + 1] == '\\') {
            out += '\\';
            ++i;
            continue;
        }
        if (i + 3 < word.size() && word[i + 1] == 'x' && hexDigit(word[i + 2]) >= 0 &&
            hexDigit(word[i + 3]) >= 0) {
            out += static_cast<char>(hexDigit(word[i + 2]) * 16 + hexDigit(word[i + 3]));
            i += 3;
            continue;
        }
        why = "bad escape (use \\xNN or \\\\)";
        return false;
    }
    return true;
}

bool hexBytes(std::string_view word, std::string& out)
{
    out.clear();
    if (word == "-")
        return true;
    if (word.size() % 2 != 0)
        return false;
    for (size_t i = 0; i < word.size(); i += 2) {
        int hi = hexDigit(word[i]), lo = hexDigit(word[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out += static_cast<char>(hi * 16 + lo);
    }
    return true;
}

bool roundWord(std::string_view word, int64_t nextRound, int64_t& out)
{
    if (word == "next") {
        out = nextRound;
        return true;
    }
    return toInt(word, 0, INT64_MAX / 2, out);
}

bool functionWord(std::string_view word, Function& out)
{
    for (int i = 0; i < kFunctionCount; ++i) {
        if (word == functionName(static_cast<Function>(i))) {
            out = static_cast<Function>(i);
            return true;
        }
    }
    return false;
}

} // namespace

const char* functionName(Function f)
{
    switch (f) {
    case Function::Init:
        return "BX_Init";
    case Function::SetType:
        return "BX_SetType";
    case Function::GetCount:
        return "BX_GetCount";
    case Function::ReceiveCID:
        return "BX_ReceiveCID";
    case Function::Free:
        return "BX_Free";
    }
    return "?";
}

bool parseDirective(std::string_view text, int64_t nextRound, Directive& d, std::string& why)
{
    d = Directive{};
    d.text = std::string(text);
    const auto w = words(text);
    if (w.empty())
        return true;
    int64_t v = 0;
    const std::string_view verb = w[0];
    auto lineWord = [&](std::string_view word) {
        if (!toInt(word, 0, 65535, v)) {
            why = "line must be 0 to 65535";
            return false;
        }
        d.line = static_cast<int32_t>(v);
        return true;
    };
    auto when = [&](std::string_view kw, std::string_view word, const char* expect) {
        if ((kw != "at" && kw != "from") || !roundWord(word, nextRound, d.round)) {
            why = std::string("expected ") + expect;
            return false;
        }
        return true;
    };

    if (verb == "count") {
        if (w.size() != 2 && w.size() != 4) {
            why = "expected: count N [from R]";
            return false;
        }
        if (!toInt(w[1], INT32_MIN, INT32_MAX, v)) {
            why = "count must be a 32-bit integer";
            return false;
        }
        d.kind = Directive::Kind::Count;
        d.value = static_cast<int32_t>(v);
        if (w.size() == 4 && (w[2] != "from" || !when(w[2], w[3], "count N from R"))) {
            if (why.empty())
                why = "expected: count N from R";
            return false;
        }
        return true;
    }
    if (verb == "number") {
        if (w.size() != 5 || w[3] != "at") {
            why = "expected: number LINE TEXT at R";
            return false;
        }
        if (!lineWord(w[1]) || !unescape(w[2], d.bytes, why) || !when(w[3], w[4], "at R"))
            return false;
        if (d.bytes.empty() || d.bytes.size() > CIDBOX_NUMBER_MAX) {
            why = "a number has 1 to " + std::to_string(CIDBOX_NUMBER_MAX) +
                  " bytes (use raw for a broken driver)";
            return false;
        }
        d.kind = Directive::Kind::Event;
        d.value = static_cast<int32_t>(d.bytes.size());
        d.bytes += '\0';
        return true;
    }
    if (verb == "raw") {
        if (w.size() != 6 || w[4] != "at") {
            why = "expected: raw LINE RESULT HEXBYTES at R";
            return false;
        }
        if (!lineWord(w[1]))
            return false;
        if (!toInt(w[2], INT32_MIN, INT32_MAX, v)) {
            why = "result must be a 32-bit integer";
            return false;
        }
        d.value = static_cast<int32_t>(v);
        if (!hexBytes(w[3], d.bytes)) {
            why = "bytes must be pairs of hex digits or -";
            return false;
        }
        if (!when(w[4], w[5], "at R"))
            return false;
        d.kind = Directive::Kind::Event;
        return true;
    }
    if (verb == "error") {
        if (w.size() != 4) {
            why = "expected: error LINE at R | error LINE from R";
            return false;
        }
        if (!lineWord(w[1]) || !when(w[2], w[3], "at R or from R"))
            return false;
        d.kind = w[2] == "at" ? Directive::Kind::Event : Directive::Kind::ErrorFrom;
        d.value = -1;
        return true;
    }
    if (verb == "unplug" || verb == "plug") {
        if (w.size() != 3 || w[1] != "from") {
            why = "expected: unplug from R | plug from R";
            return false;
        }
        if (!when(w[1], w[2], "from R"))
            return false;
        d.kind = verb == "unplug" ? Directive::Kind::ErrorFrom : Directive::Kind::PlugFrom;
        d.line = -1;
        return true;
    }
    if (verb == "delay") {
        if (w.size() != 3) {
            why = "expected: delay FUNCTION MS";
            return false;
        }
        if (!functionWord(w[1], d.function)) {
            why = "unknown function";
            return false;
        }
        if (!toInt(w[2], 0, kMaxDelayMs, v)) {
            why = "delay must be 0 to 60000 ms";
            return false;
        }
        d.kind = Directive::Kind::Delay;
        d.value = static_cast<int32_t>(v);
        return true;
    }
    why = "unknown directive";
    return false;
}

void Script::update(std::string_view text, int64_t currentRound, const std::string& origin)
{
    std::vector<Directive> fresh;
    size_t pos = 0;
    int lineNo = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        std::string_view lineText =
            text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        pos = nl == std::string_view::npos ? text.size() : nl + 1;
        const size_t index = static_cast<size_t>(lineNo++);
        if (index < directives_.size() && directives_[index].text == lineText) {
            fresh.push_back(std::move(directives_[index]));
            continue;
        }
        Directive d;
        std::string why;
        if (!parseDirective(lineText, currentRound + 1, d, why)) {
            std::string key(lineText);
            if (std::find(reported_.begin(), reported_.end(), key) == reported_.end()) {
                reported_.push_back(key);
                std::fprintf(stderr, "cidbox scripted driver: %s:%d: %s: \"%s\" (line ignored)\n",
                             origin.c_str(), lineNo, why.c_str(), key.c_str());
            }
            d = Directive{};
            d.text = key;
        }
        fresh.push_back(std::move(d));
    }
    directives_ = std::move(fresh);
}

int32_t Script::countFor(int64_t round) const
{
    int32_t count = kDefaultCount;
    for (const auto& d : directives_)
        if (d.kind == Directive::Kind::Count && d.round <= round)
            count = d.value;
    return count;
}

Answer Script::ask(int32_t line, int64_t round)
{
    bool broken = false;
    for (const auto& d : directives_) {
        if (d.round > round)
            continue;
        if (d.kind == Directive::Kind::ErrorFrom && (d.line < 0 || d.line == line))
            broken = true;
        else if (d.kind == Directive::Kind::PlugFrom)
            broken = false;
    }
    if (broken)
        return Answer{-1, false, {}};
    for (auto& d : directives_) {
        if (d.kind == Directive::Kind::Event && !d.consumed && d.line == line && d.round == round) {
            d.consumed = true;
            return Answer{d.value, !d.bytes.empty(), d.bytes};
        }
    }
    return Answer{};
}

int32_t Script::delayMs(Function f) const
{
    int32_t ms = 0;
    for (const auto& d : directives_)
        if (d.kind == Directive::Kind::Delay && d.function == f)
            ms = d.value;
    return ms;
}

} // namespace cidbox::scripted
