// SPDX-License-Identifier: MIT
// A private world for one test: its own runtime folder (so its own
// simulated box), config folder, home and temporary folder; the cidbox
// command and the library probe run inside it.
#pragma once

#include "child_process.h"

#include <memory>
#include <string>
#include <vector>

namespace cidbox::test {

inline const std::string kLibPath = CIDBOX_TEST_LIB;
inline const std::string kCliPath = CIDBOX_TEST_CLI;
inline const std::string kProbePath = CIDBOX_TEST_PROBE;
inline const std::string kStressPath = CIDBOX_TEST_STRESS;

// The probe: libcidbox.so.1 loaded with dlopen in a process of its own.
class Probe {
public:
    explicit Probe(const std::vector<std::string>& env) : child_({kProbePath, kLibPath}, env) {}
    // Sends one command, returns its answer line ("<no answer>" on timeout).
    std::string cmd(const std::string& c)
    {
        child_.send(c);
        return child_.readLine(10000).value_or("<no answer>");
    }
    // "drain" or "watch MS": the "LINE TEXT" lines before "end".
    std::vector<std::string> collect(const std::string& c, int timeoutMs = 10000)
    {
        child_.send(c);
        std::vector<std::string> lines;
        while (auto l = child_.readLine(timeoutMs)) {
            if (*l == "end")
                return lines;
            lines.push_back(*l);
        }
        lines.push_back("<no end>");
        return lines;
    }
    std::vector<std::string> drain() { return collect("drain"); }
    std::string stderrText() { return child_.stderrText(); }
    Child& child() { return child_; }

private:
    Child child_;
};

class BoxEnv {
public:
    BoxEnv()
        : runtime(tree.mkdir("run")),
          config(tree.mkdir("config")),
          home(tree.mkdir("home")),
          tmp(tree.mkdir("tmp"))
    {}

    std::vector<std::string> env(const EnvOverrides& more = {}) const
    {
        EnvOverrides all = {{"XDG_RUNTIME_DIR", runtime},
                            {"XDG_CONFIG_HOME", config},
                            {"HOME", home},
                            {"TMPDIR", tmp},
                            {"CIDBOX_DEVICE", std::nullopt}};
        all.insert(all.end(), more.begin(), more.end());
        return makeEnv(all);
    }

    RunResult cidbox(const std::vector<std::string>& args, const EnvOverrides& more = {}) const
    {
        std::vector<std::string> argv = {kCliPath};
        argv.insert(argv.end(), args.begin(), args.end());
        return run(argv, env(more));
    }

    // The stress program (writers, readers through the library, saboteurs).
    RunResult stress(const std::vector<std::string>& args, int timeoutMs = 240000) const
    {
        std::vector<std::string> argv = {kStressPath, kLibPath};
        argv.insert(argv.end(), args.begin(), args.end());
        return run(argv, env(), timeoutMs);
    }

    std::unique_ptr<Probe> probe(const EnvOverrides& more = {}) const
    {
        return std::make_unique<Probe>(env(more));
    }

    std::string statePath() const { return runtime + "/cidbox/sim-box"; }

    TempTree tree;
    std::string runtime;
    std::string config;
    std::string home;
    std::string tmp;
};

// How many times `needle` occurs in `hay`.
inline size_t occurrences(const std::string& hay, const std::string& needle)
{
    size_t n = 0;
    for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1))
        ++n;
    return n;
}

} // namespace cidbox::test
