// SPDX-License-Identifier: MIT
// A child process for a test: started with an explicit environment, its
// output captured in files, killed when the object goes.
#pragma once

#include "environment.h"
#include "temp_dir.h"

#include <chrono>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cidbox::test {

struct ExitStatus {
    int code = -1;  // exit code when the process exited
    int signal = 0; // signal number when a signal ended it
    bool exited() const { return signal == 0; }
    bool ok() const { return signal == 0 && code == 0; }
    std::string describe() const; // "exit code 3", "signal 11 (Segmentation fault)"
    // As a shell's $? gives it: the exit code, or 128 + the signal.
    int shellStatus() const { return signal != 0 ? 128 + signal : code; }
    bool operator==(const ExitStatus&) const = default;
};
void PrintTo(const ExitStatus& status, std::ostream* os); // for GoogleTest's messages

struct ProcessOptions {
    std::filesystem::path workDir; // empty: the test's own
    std::vector<int> inheritFds;   // descriptors the child keeps (e.g. Xvfb -displayfd)
    bool ownProcessGroup = true;   // terminate()/kill() reach the child's children too
    bool stdinPipe = false;        // stdin from a pipe (send, closeStdin) instead of /dev/null
    int stdoutFd = -1;             // the child's stdout on this descriptor instead of the file
    bool stderrToStdout = false;   // its stderr into its stdout, in the order it writes them
};

class Process {
public:
    // Starts argv[0] (searched in the environment's PATH when it has no
    // slash) with exactly `env`. Throws std::runtime_error when it cannot
    // start. stdin is /dev/null; stdout and stderr go to files. The child
    // is killed when the thread that started it ends (so a crashed test
    // leaves nothing behind): start processes from the test's thread.
    // Once it has ended, what it left in its process group is killed too.
    Process(std::vector<std::string> argv, const Environment& env,
            const ProcessOptions& options = {});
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

    // With ProcessOptions::stdinPipe: writes to the child's stdin; throws
    // std::runtime_error when the child no longer reads it.
    void send(std::string_view text);
    void sendLine(std::string_view line) { send(std::string(line) + "\n"); }
    void closeStdin(); // the child reads the end of its input

    std::string stdoutText() const;
    std::string stderrText() const;
    // Its stdout line by line: the next line (without its newline) after the
    // ones already read, waited for up to `timeout`; nullopt when none comes
    // in time or the child ended without writing one.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout);
    // The next line that contains `text`, waited for up to `timeout`; the
    // lines before it are passed over (stdoutText() still has them).
    std::optional<std::string> readLineWith(std::string_view text,
                                            std::chrono::milliseconds timeout);
    // What readLine() has not taken yet, unfinished last line included.
    std::string unreadStdout() const;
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
    int stdin_ = -1;
    std::size_t readPos_ = 0; // of stdout, for readLine()
    int pid_ = -1;
    bool group_ = true;
    std::optional<ExitStatus> status_;
};

// A program run to its end: `status` is the exit code, or 128 + the signal
// that ended it, or -1 when it still ran after `timeout` and was killed.
struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};
RunResult run(std::vector<std::string> argv, const Environment& env,
              std::chrono::milliseconds timeout = std::chrono::seconds(10));

} // namespace cidbox::test
