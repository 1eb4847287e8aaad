// SPDX-License-Identifier: MIT
// Reading the call log of the scripted stand-in driver (CIDBOX_SCRIPT_LOG):
// one line per call, "<CLOCK_MONOTONIC ns> <pid> <function> [<arg>] -> <result>".
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cidbox::test {

struct Call {
    int64_t ns = 0; // CLOCK_MONOTONIC at the start of the call
    int pid = 0;
    std::string function;       // "BX_ReceiveCID"
    std::optional<int32_t> arg; // type of BX_SetType, line index of BX_ReceiveCID
    int32_t result = 0;
    std::string toString() const; // the log line again, without newline
    bool operator==(const Call&) const = default;
};

struct ParsedLog {
    std::vector<Call> calls;
    std::vector<std::string> malformed; // complete lines that are not calls
};

// Parses log text; an unfinished last line (no newline yet) is left out.
ParsedLog parseCallLog(std::string_view text);

std::vector<std::string> functionsOf(const std::vector<Call>& calls);
std::size_t countOf(const std::vector<Call>& calls, std::string_view function);
std::vector<Call> onlyOf(const std::vector<Call>& calls, std::string_view function);

// A view of one log file. Every accessor reads the file again, so it always
// shows what the program has done so far (an absent file is an empty log).
class CallLog {
public:
    explicit CallLog(std::filesystem::path path);
    const std::filesystem::path& path() const { return path_; }

    std::vector<Call> calls() const;
    std::vector<std::string> malformed() const;
    std::vector<std::string> functions() const; // names in order
    std::size_t count(std::string_view function) const;
    std::vector<Call> only(std::string_view function) const;
    // Polls the file until `predicate(calls)` holds; false after `timeout`.
    bool waitFor(const std::function<bool(const std::vector<Call>&)>& predicate,
                 std::chrono::milliseconds timeout) const;
    // Shorthand: until `function` has been called at least `n` times.
    bool waitForCount(std::string_view function, std::size_t n,
                      std::chrono::milliseconds timeout) const;
    std::string text() const; // the raw file, for failure messages

private:
    std::filesystem::path path_;
};

} // namespace cidbox::test
