// SPDX-License-Identifier: MIT
// A libcidbox.so.1 loaded with dlopen in a process of its own: the probe
// program (core/probes/dlopen_probe.cpp, which lists its commands), driven
// one command at a time.
#pragma once

#include "environment.h"
#include "process.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace cidbox::test {

class DlopenProbe {
public:
    // Generous for a loaded machine: only a probe that fails waits this long.
    static constexpr std::chrono::milliseconds kPatience = std::chrono::seconds(15);

    // Starts the probe on `library` with exactly `env` (its stdin is always
    // a pipe of the test).
    DlopenProbe(const std::filesystem::path& library, const Environment& env,
                ProcessOptions options = {});

    // Sends one command; its answer line, "<no answer>" when none comes.
    std::string ask(const std::string& command, std::chrono::milliseconds patience = kPatience);
    // For the commands that answer up to "end" (drain, watch, maps): the
    // lines before it, "<no end>" last when it does not come.
    std::vector<std::string> collect(const std::string& command,
                                     std::chrono::milliseconds patience = kPatience);
    std::vector<std::string> drain() { return collect("drain"); }
    // Ends the probe's input, so it exits; its status, nullopt when it still
    // runs after `patience`.
    std::optional<ExitStatus> finish(std::chrono::milliseconds patience = kPatience);
    // After finish(): the lines no ask or collect took (what it printed as
    // it exited).
    std::vector<std::string> rest();

    std::string stderrText() const { return process_.stderrText(); }
    Process& process() { return process_; }

private:
    Process process_;
};

} // namespace cidbox::test
