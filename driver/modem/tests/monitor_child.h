// SPDX-License-Identifier: MIT
// A program the modem tests start (cidbox monitor, cidbox status), its
// standard output in a pipe, read line by line as it comes; killed if the
// test ends early.
#pragma once

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace cidbox::modem::testkit {

inline constexpr auto kChildPatience = std::chrono::seconds(8); // generous for a loaded machine

// A child process with its standard output in a pipe; killed if the test
// ends early.
class Child {
public:
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
          bool withStderr = false)
    {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        if (withStderr)
            posix_spawn_file_actions_adddup2(&fa, out[1], 2);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            env.emplace_back(*e);
        for (const auto& e : extraEnv)
            env.push_back(e);
        std::vector<char*> envp, args;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<std::string> a = argv;
        for (auto& s : a)
            args.push_back(s.data());
        args.push_back(nullptr);
        const int rc = ::posix_spawn(&pid_, args[0], &fa, nullptr, args.data(), envp.data());
        posix_spawn_file_actions_destroy(&fa);
        ::close(out[1]);
        fd_ = out[0];
        if (rc != 0)
            throw std::runtime_error("cannot start " + argv[0]);
    }
    ~Child()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(fd_);
    }
    // The next output line that contains WANT, or "" when none comes in time.
    std::string waitFor(const std::string& want,
                        std::chrono::milliseconds patience = kChildPatience)
    {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        for (;;) {
            for (std::size_t nl; (nl = buf_.find('\n')) != std::string::npos;) {
                std::string line = buf_.substr(0, nl);
                buf_.erase(0, nl + 1);
                seen_ += line + "\n";
                if (line.find(want) != std::string::npos)
                    return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return {};
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                continue;
            char b[512];
            const ssize_t n = ::read(fd_, b, sizeof b);
            if (n <= 0)
                return {};
            buf_.append(b, static_cast<std::size_t>(n));
        }
    }
    // Ends the child as Ctrl-C would; its exit status.
    int stop()
    {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }
    const std::string& seen() const { return seen_; }

private:
    pid_t pid_ = -1;
    int fd_ = -1;
    std::string buf_, seen_;
};

} // namespace cidbox::modem::testkit
