// SPDX-License-Identifier: MIT
// The script of the scripted stand-in driver: what BX_GetCount and
// BX_ReceiveCID answer in which round. Pure logic, no I/O beyond stderr
// reports of bad lines, so the entry points stay thin.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cidbox::scripted {

enum class Function { Init, SetType, GetCount, ReceiveCID, Free };
constexpr int kFunctionCount = 5;
const char* functionName(Function f);

// One line of the script file, parsed. Kept across re-reads while the
// line's text is unchanged, so an event stays delivered and an `at next`
// keeps the round it was given when first read.
struct Directive {
    enum class Kind { None, Count, Event, ErrorFrom, PlugFrom, Delay };
    std::string text; // the line as written (without newline)
    Kind kind = Kind::None;
    int32_t line = -1;                  // -1: every line (unplug/plug)
    int64_t round = 0;                  // `at R` / `from R`
    int32_t value = 0;                  // count, result, or delay in ms
    std::string bytes;                  // written by an event
    Function function = Function::Init; // for delay
    bool consumed = false;              // event already delivered
};

struct Answer {
    int32_t result = 0;
    bool write = false;
    std::string bytes; // written as given (a number already has its zero)
};

class Script {
public:
    // Replaces the directives with those of `text`. Lines whose text is
    // unchanged at the same position keep their state; new lines resolve
    // `next` to the round after `currentRound`. Bad lines are reported on
    // stderr once (per text) with `origin` and their line number.
    void update(std::string_view text, int64_t currentRound, const std::string& origin);

    int32_t countFor(int64_t round) const;
    // Decides (and consumes) the answer of one ask of `line` in `round`.
    Answer ask(int32_t line, int64_t round);
    int32_t delayMs(Function f) const;

    const std::vector<Directive>& directives() const { return directives_; }

private:
    std::vector<Directive> directives_;
    std::vector<std::string> reported_; // bad lines already reported
};

// Parses one line; returns false with `why` for a bad line. Comments and
// blank lines give Kind::None and true.
bool parseDirective(std::string_view text, int64_t nextRound, Directive& out, std::string& why);

} // namespace cidbox::scripted
