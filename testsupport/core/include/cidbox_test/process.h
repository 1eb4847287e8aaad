// SPDX-License-Identifier: MIT
// A child process for a test: started with an explicit environment, its
// output captured in files, killed when the object goes.
#pragma once

#include "environment.h"
#include "temp_dir.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace cidbox::test {

struct ExitStatus {
    int code = -1;  // exit code when the process exited
    int signal = 0; // signal number when a signal ended it
    bool exited() const { return signal == 0; }
    bool ok() const { return signal == 0 && code == 0; }
    std::string describe() const; // "exit code 3", "signal 11 (Segmentation fault)"
    bool operator==(const ExitStatus&) const = default;
};

struct ProcessOptions {
    std::filesystem::path workDir; // empty: the test's own
    std::vector<int> inheritFds;   // descriptors the child keeps (e.g. Xvfb -displayfd)
    bool ownProcessGroup = true;   // terminate()/kill() reach the child's children too
};

class Process {
public:
    // Starts argv[0] (searched in the environment's PATH when it has no
    // slash) with exactly `env`. Throws std::runtime_error when it cannot
    // start. stdin is /dev/null; stdout and stderr go to files. The child
    // is killed when the thread that started it ends (so a crashed test
    // leaves nothing behind): start processes from the test's thread.
    // Once it has ended, what it left in its process group is killed too.
    Process(std::vector<std::string> argv, const Environment& env, ProcessOptions options = {});
    // The same with this process's environment plus `overrides`.
    static Process withOverrides(std::vector<std::string> argv,
                                 const std::vector<std::pair<std::string, std::string>>& overrides);
    ~Process(); // kills (SIGKILL, whole group) a child that still runs and reaps it
    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    int pid() const { return pid_; }
    bool running();
    // Waits for the end; nullopt when it still runs after `timeout`.
    std::optional<ExitStatus> waitExit(std::chrono::milliseconds timeout);
    // The status once it ended (after running() or waitExit() saw it).
    std::optional<ExitStatus> status() const { return status_; }
    void terminate(); // SIGTERM
    void kill();      // SIGKILL
    void signal(int sig);
    // SIGTERM, wait up to `grace`, then SIGKILL; returns the final status.
    ExitStatus stop(std::chrono::milliseconds grace = std::chrono::milliseconds(3000));

    std::string stdoutText() const;
    std::string stderrText() const;
    std::filesystem::path stdoutPath() const;
    std::filesystem::path stderrPath() const;
    // Polls the captured output until it contains `text`.
    bool waitForStdout(const std::string& text, std::chrono::milliseconds timeout) const;
    bool waitForStderr(const std::string& text, std::chrono::milliseconds timeout) const;
    const std::vector<std::string>& argv() const { return argv_; }

private:
    bool reap(bool block);
    void sendSignal(int sig);

    std::vector<std::string> argv_;
    std::optional<TempDir> out_;
    int pid_ = -1;
    bool group_ = true;
    std::optional<ExitStatus> status_;
};

} // namespace cidbox::test
