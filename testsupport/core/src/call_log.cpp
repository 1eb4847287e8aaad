// SPDX-License-Identifier: MIT
#include <cidbox_test/call_log.h>
#include <cidbox_test/temp_dir.h>
#include <cidbox_test/wait.h>

#include <algorithm>
#include <charconv>

namespace cidbox::test {

namespace {

template <typename T> bool number(std::string_view word, T& out)
{
    if (word.empty())
        return false;
    auto [p, ec] = std::from_chars(word.data(), word.data() + word.size(), out);
    return ec == std::errc() && p == word.data() + word.size();
}

std::vector<std::string_view> split(std::string_view line)
{
    std::vector<std::string_view> w;
    size_t i = 0;
    while (i < line.size()) {
        size_t sp = line.find(' ', i);
        if (sp == std::string_view::npos)
            sp = line.size();
        w.push_back(line.substr(i, sp - i));
        i = sp + 1;
    }
    return w;
}

bool parseLine(std::string_view line, Call& c)
{
    const auto w = split(line);
    if (w.size() != 5 && w.size() != 6)
        return false;
    if (!number(w[0], c.ns) || !number(w[1], c.pid) || w[2].rfind("BX_", 0) != 0)
        return false;
    c.function = std::string(w[2]);
    size_t i = 3;
    if (w.size() == 6) {
        int32_t a = 0;
        if (!number(w[3], a))
            return false;
        c.arg = a;
        i = 4;
    }
    return w[i] == "->" && number(w[i + 1], c.result);
}

} // namespace

std::string Call::toString() const
{
    std::string s = std::to_string(ns) + " " + std::to_string(pid) + " " + function;
    if (arg)
        s += " " + std::to_string(*arg);
    return s + " -> " + std::to_string(result);
}

ParsedLog parseCallLog(std::string_view text)
{
    ParsedLog out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos)
            break; // still being written
        std::string_view line = text.substr(pos, nl - pos);
        pos = nl + 1;
        Call c;
        if (parseLine(line, c))
            out.calls.push_back(std::move(c));
        else
            out.malformed.emplace_back(line);
    }
    return out;
}

std::vector<std::string> functionsOf(const std::vector<Call>& calls)
{
    std::vector<std::string> f;
    f.reserve(calls.size());
    for (const auto& c : calls)
        f.push_back(c.function);
    return f;
}

std::size_t countOf(const std::vector<Call>& calls, std::string_view function)
{
    return static_cast<std::size_t>(std::count_if(
        calls.begin(), calls.end(), [&](const Call& c) { return c.function == function; }));
}

std::vector<Call> onlyOf(const std::vector<Call>& calls, std::string_view function)
{
    std::vector<Call> out;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(out),
                 [&](const Call& c) { return c.function == function; });
    return out;
}

CallLog::CallLog(std::filesystem::path path) : path_(std::move(path)) {}

std::string CallLog::text() const
{
    return readFile(path_);
}
std::vector<Call> CallLog::calls() const
{
    return parseCallLog(text()).calls;
}
std::vector<std::string> CallLog::malformed() const
{
    return parseCallLog(text()).malformed;
}
std::vector<std::string> CallLog::functions() const
{
    return functionsOf(calls());
}
std::size_t CallLog::count(std::string_view function) const
{
    return countOf(calls(), function);
}
std::vector<Call> CallLog::only(std::string_view function) const
{
    return onlyOf(calls(), function);
}

bool CallLog::waitFor(const std::function<bool(const std::vector<Call>&)>& predicate,
                      std::chrono::milliseconds timeout) const
{
    return waitUntil([&] { return predicate(calls()); }, timeout, std::chrono::milliseconds(10));
}

bool CallLog::waitForCount(std::string_view function, std::size_t n,
                           std::chrono::milliseconds timeout) const
{
    return waitFor([&](const std::vector<Call>& c) { return countOf(c, function) >= n; }, timeout);
}

} // namespace cidbox::test
