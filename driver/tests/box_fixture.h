// SPDX-License-Identifier: MIT
// A private world for one test: its own runtime folder (so its own
// simulated box), config folder, home and temporary folder; the cidbox
// command and the library probe run inside it.
#pragma once

#include <cidbox_test/environment.h>
#include <cidbox_test/paths.h>
#include <cidbox_test/process.h>
#include <cidbox_test/temp_dir.h>

#include <chrono>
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
    explicit Probe(const Environment& env) : process_(start(env)) {}
    // Sends one command, returns its answer line ("<no answer>" on timeout).
    std::string cmd(const std::string& c)
    {
        process_.sendLine(c);
        return process_.readLine(std::chrono::seconds(10)).value_or("<no answer>");
    }
    // "drain" or "watch MS": the "LINE TEXT" lines before "end".
    std::vector<std::string> collect(const std::string& c,
                                     std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        process_.sendLine(c);
        std::vector<std::string> lines;
        while (auto l = process_.readLine(timeout)) {
            if (*l == "end")
                return lines;
            lines.push_back(*l);
        }
        lines.push_back("<no end>");
        return lines;
    }
    std::vector<std::string> drain() { return collect("drain"); }
    std::string stderrText() const { return process_.stderrText(); }
    Process& process() { return process_; }

private:
    static Process start(const Environment& env)
    {
        ProcessOptions options;
        options.stdinPipe = true;
        return Process({kProbePath, kLibPath}, env, options);
    }
    Process process_;
};

class BoxEnv {
public:
    BoxEnv()
        : runtime(tree.makeDir("run")),
          config(tree.makeDir("config")),
          home(tree.makeDir("home")),
          tmp(tree.makeDir("tmp"))
    {}

    Environment env(const EnvOverrides& more = {}) const
    {
        return Environment::current()
            .set("XDG_RUNTIME_DIR", runtime)
            .set("XDG_CONFIG_HOME", config)
            .set("HOME", home)
            .set("TMPDIR", tmp)
            .unset("CIDBOX_DEVICE")
            .apply(more);
    }

    RunResult cidbox(const std::vector<std::string>& args, const EnvOverrides& more = {}) const
    {
        std::vector<std::string> argv = {kCliPath};
        argv.insert(argv.end(), args.begin(), args.end());
        return run(argv, env(more));
    }

    // The stress program (writers, readers through the library, saboteurs).
    RunResult stress(const std::vector<std::string>& args,
                     std::chrono::milliseconds timeout = std::chrono::minutes(4)) const
    {
        std::vector<std::string> argv = {kStressPath, kLibPath};
        argv.insert(argv.end(), args.begin(), args.end());
        return run(argv, env(), timeout);
    }

    std::unique_ptr<Probe> probe(const EnvOverrides& more = {}) const
    {
        return std::make_unique<Probe>(env(more));
    }

    std::string statePath() const { return runtime + "/cidbox/sim-box"; }

    TempDir tree{"driver-test"};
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
