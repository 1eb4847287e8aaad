// SPDX-License-Identifier: MIT
// Running the real programs of the driver in tests: the cidbox command and
// the probe that drives libcidbox.so.1 through the dynamic loader. Every
// child is killed and reaped when its handle goes, also when a test fails.
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace cidbox::test {

// name -> value, or name -> nothing to remove the variable.
using EnvOverrides = std::vector<std::pair<std::string, std::optional<std::string>>>;

// This process's environment with the overrides applied.
std::vector<std::string> makeEnv(const EnvOverrides& overrides);

class Child {
public:
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& env);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    void send(const std::string& line); // writes line and '\n' to its stdin
    void closeStdin();
    void closeStdout();                                 // as a reader of its output that goes away
    std::optional<std::string> readLine(int timeoutMs); // one line of its stdout
    std::string readRest(int timeoutMs);                // its stdout up to the end
    std::optional<int> wait(int timeoutMs);             // exit code, or 128 + signal
    void signal(int sig);
    std::string stderrText() const;

private:
    bool fill(int timeoutMs);

    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    std::string errPath_;
    std::string buffered_;
    bool eof_ = false;
    std::optional<int> status_;
};

struct RunResult {
    int status = -1; // exit code, or 128 + signal, -1 when it had to be killed
    std::string out;
    std::string err;
};

// Runs a program to its end (killing it after timeoutMs).
RunResult run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
              int timeoutMs = 10000);

// A private temporary folder (mode 0700), removed with all it holds.
class TempTree {
public:
    TempTree();
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;
    const std::string& path() const { return path_; }
    std::string mkdir(const std::string& name, unsigned mode = 0700) const;
    void write(const std::string& name, const std::string& text) const;

private:
    std::string path_;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);

} // namespace cidbox::test
