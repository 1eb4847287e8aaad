// SPDX-License-Identifier: MIT
// A private world for one test: its own runtime folder (so its own
// simulated box), config folder, home and temporary folder; the cidbox
// command and the dlopen probe run inside it.
#pragma once

#include <cidbox_test/dlopen_probe.h>
#include <cidbox_test/environment.h>
#include <cidbox_test/paths.h>
#include <cidbox_test/process.h>
#include <cidbox_test/temp_dir.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace cidbox::test {

inline const std::string kLibPath = realLibrary().string();
inline const std::string kCliPath = cidboxCommand().string();
inline const std::string kStressPath = CIDBOX_TEST_STRESS;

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

    // The library loaded with dlopen in a process of its own.
    std::unique_ptr<DlopenProbe> probe(const EnvOverrides& more = {}) const
    {
        return std::make_unique<DlopenProbe>(kLibPath, env(more));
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
