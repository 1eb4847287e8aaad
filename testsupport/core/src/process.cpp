// SPDX-License-Identifier: MIT
#include <cidbox_test/process.h>
#include <cidbox_test/wait.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace cidbox::test {

namespace {

// PATH lookup done before fork: the child may only call async-signal-safe
// functions.
std::string resolve(const std::string& program, const Environment& env)
{
    if (program.find('/') != std::string::npos)
        return program;
    std::string path = env.get("PATH").value_or("/usr/local/bin:/usr/bin:/bin");
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t colon = path.find(':', pos);
        std::string dir =
            path.substr(pos, colon == std::string::npos ? std::string::npos : colon - pos);
        if (dir.empty())
            dir = ".";
        std::string candidate = dir + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (colon == std::string::npos)
            break;
        pos = colon + 1;
    }
    return program; // execve will fail with ENOENT, reported below
}

} // namespace

std::string ExitStatus::describe() const
{
    if (signal != 0)
        return "signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
    return "exit code " + std::to_string(code);
}

Process::Process(std::vector<std::string> argv, const Environment& env, ProcessOptions options)
    : argv_(std::move(argv)), group_(options.ownProcessGroup)
{
    if (argv_.empty())
        throw std::invalid_argument("Process: empty argv");
    out_.emplace("proc");
    const std::string exe = resolve(argv_[0], env);
    const std::string outPath = stdoutPath().string();
    const std::string errPath = stderrPath().string();
    const std::string workDir = options.workDir.string();

    std::vector<char*> args;
    for (auto& a : argv_)
        args.push_back(a.data());
    args.push_back(nullptr);
    std::vector<std::string> entries = env.entries();
    std::vector<char*> envp;
    for (auto& e : entries)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    int report[2]; // carries errno of a failed exec back to the parent
    if (::pipe2(report, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    const pid_t parent = ::getpid();
    pid_t pid = ::fork();
    if (pid < 0) {
        ::close(report[0]);
        ::close(report[1]);
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    }
    if (pid == 0) {
        // Child: nothing but async-signal-safe calls until execve.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL); // never outlive a crashed test
        if (::getppid() != parent)
            ::_exit(127);
        if (group_)
            ::setpgid(0, 0);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        int in = ::open("/dev/null", O_RDONLY);
        int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
            ::dup2(err, 2) < 0) {
            int e = errno;
            ssize_t ignored = ::write(report[1], &e, sizeof e);
            (void)ignored;
            ::_exit(127);
        }
        for (int fd : options.inheritFds) {
            int flags = ::fcntl(fd, F_GETFD);
            if (flags >= 0)
                ::fcntl(fd, F_SETFD, flags & ~FD_CLOEXEC);
        }
        if (!workDir.empty() && ::chdir(workDir.c_str()) != 0) {
            int e = errno;
            ssize_t ignored = ::write(report[1], &e, sizeof e);
            (void)ignored;
            ::_exit(127);
        }
        ::execve(exe.c_str(), args.data(), envp.data());
        int e = errno;
        ssize_t ignored = ::write(report[1], &e, sizeof e);
        (void)ignored;
        ::_exit(127);
    }
    ::close(report[1]);
    if (group_)
        ::setpgid(pid, pid); // also from the parent, so a signal right away reaches the group
    int childErrno = 0;
    ssize_t n;
    do {
        n = ::read(report[0], &childErrno, sizeof childErrno);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    pid_ = pid;
    if (n == static_cast<ssize_t>(sizeof childErrno)) {
        reap(true);
        pid_ = -1;
        throw std::runtime_error("cannot start " + argv_[0] + ": " + std::strerror(childErrno));
    }
}

Process Process::withOverrides(std::vector<std::string> argv,
                               const std::vector<std::pair<std::string, std::string>>& overrides)
{
    Environment env = Environment::current();
    for (const auto& [k, v] : overrides)
        env.set(k, v);
    return Process(std::move(argv), env);
}

Process::~Process()
{
    if (pid_ > 0 && !status_) {
        sendSignal(SIGKILL);
        reap(true);
    }
}

Process::Process(Process&& other) noexcept
    : argv_(std::move(other.argv_)),
      out_(std::move(other.out_)),
      pid_(other.pid_),
      group_(other.group_),
      status_(other.status_)
{
    other.pid_ = -1;
    other.status_.reset();
}

Process& Process::operator=(Process&& other) noexcept
{
    if (this != &other) {
        if (pid_ > 0 && !status_) {
            sendSignal(SIGKILL);
            reap(true);
        }
        argv_ = std::move(other.argv_);
        out_ = std::move(other.out_);
        pid_ = other.pid_;
        group_ = other.group_;
        status_ = other.status_;
        other.pid_ = -1;
        other.status_.reset();
    }
    return *this;
}

bool Process::reap(bool block)
{
    if (pid_ <= 0 || status_)
        return true;
    int st = 0;
    pid_t r;
    do {
        r = ::waitpid(pid_, &st, block ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == 0)
        return false;
    ExitStatus s;
    if (r < 0) {
        s.code = -1; // someone else reaped it
    } else if (WIFEXITED(st)) {
        s.code = WEXITSTATUS(st);
    } else if (WIFSIGNALED(st)) {
        s.signal = WTERMSIG(st);
    }
    status_ = s;
    // The group may still hold helpers of the child (e.g. a D-Bus daemon).
    if (group_)
        ::kill(-pid_, SIGKILL);
    return true;
}

bool Process::running()
{
    return pid_ > 0 && !reap(false);
}

std::optional<ExitStatus> Process::waitExit(std::chrono::milliseconds timeout)
{
    if (pid_ <= 0)
        return status_;
    waitUntil([this] { return reap(false); }, timeout, std::chrono::milliseconds(5));
    return status_;
}

void Process::sendSignal(int sig)
{
    if (pid_ <= 0 || status_)
        return;
    if (group_ && ::kill(-pid_, sig) == 0)
        return;
    ::kill(pid_, sig);
}

void Process::terminate()
{
    sendSignal(SIGTERM);
}
void Process::kill()
{
    sendSignal(SIGKILL);
}
void Process::signal(int sig)
{
    sendSignal(sig);
}

ExitStatus Process::stop(std::chrono::milliseconds grace)
{
    if (running()) {
        terminate();
        if (!waitExit(grace)) {
            kill();
            reap(true);
        }
    }
    return status_.value_or(ExitStatus{});
}

std::filesystem::path Process::stdoutPath() const
{
    return out_ ? out_->file("stdout") : "";
}
std::filesystem::path Process::stderrPath() const
{
    return out_ ? out_->file("stderr") : "";
}
std::string Process::stdoutText() const
{
    return out_ ? out_->read("stdout") : "";
}
std::string Process::stderrText() const
{
    return out_ ? out_->read("stderr") : "";
}

bool Process::waitForStdout(const std::string& text, std::chrono::milliseconds timeout) const
{
    return waitUntil([&] { return stdoutText().find(text) != std::string::npos; }, timeout);
}

bool Process::waitForStderr(const std::string& text, std::chrono::milliseconds timeout) const
{
    return waitUntil([&] { return stderrText().find(text) != std::string::npos; }, timeout);
}

} // namespace cidbox::test
