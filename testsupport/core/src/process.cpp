// SPDX-License-Identifier: MIT
#include <cidbox_test/errno_text.h>
#include <cidbox_test/process.h>
#include <cidbox_test/wait.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fstream>
#include <ostream>
#include <pthread.h>
#include <stdexcept>
#include <system_error>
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
    // A name with a slash is taken as a path and PATH is not searched, as a shell does it.
    if (program.find('/') != std::string::npos)
        return program;
    // This is the PATH the child will get, not the one of the test; the default counts only when
    // the variable is unset, not when it is empty.
    std::string path = env.get("PATH").value_or("/usr/local/bin:/usr/bin:/bin");
    size_t pos = 0;
    // The "<=" lets an empty last element count: in "/bin:" pos becomes 5, the size of the string,
    // and that empty element stands for the current folder.
    while (pos <= path.size()) {
        size_t colon = path.find(':', pos);
        std::string dir =
            path.substr(pos, colon == std::string::npos ? std::string::npos : colon - pos);
        if (dir.empty())
            dir = ".";
        std::string candidate = dir + "/";
        candidate += program;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (colon == std::string::npos)
            break;
        pos = colon + 1;
    }
    return program; // execve will fail with ENOENT, reported below
}

} // namespace

void PrintTo(const ExitStatus& status, std::ostream* os)
{
    *os << status.describe();
}

std::string ExitStatus::describe() const
{
    if (signal != 0) {
        const char* name = sigdescr_np(signal); // strsignal's text, safe on any thread
        return "signal " + std::to_string(signal) + " (" + (name ? name : "unknown signal") + ")";
    }
    return "exit code " + std::to_string(code);
}

// Returns only when the program has been started by execve, and throws when that failed, so a
// constructed object has a real child behind it.
Process::Process(std::vector<std::string> argv, const Environment& env,
                 const ProcessOptions& options)
    : argv_(std::move(argv)), group_(options.ownProcessGroup)
{
    if (argv_.empty())
        throw std::invalid_argument("Process: empty argv");
    out_.emplace("proc");
    const std::string exe = resolve(argv_[0], env);
    const std::string outPath = stdoutPath().string();
    const std::string errPath = stderrPath().string();
    const std::string workDir = options.workDir.string();

    // The argument and environment arrays are built before the fork because allocating memory in
    // the child is not async-signal-safe. Their pointers lead into argv_ and entries, which must
    // not change until execve; both arrays need the closing null pointer.
    std::vector<char*> args;
    args.reserve(argv_.size() + 1);
    for (auto& a : argv_)
        args.push_back(a.data());
    args.push_back(nullptr);
    std::vector<std::string> entries = env.entries();
    std::vector<char*> envp;
    envp.reserve(entries.size() + 1);
    for (auto& e : entries)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    // The test's end of the child's stdin is close-on-exec, so that no other
    // child holds it open and the child sees the end of its input.
    int input[2] = {-1, -1};
    if (options.stdinPipe && ::pipe2(input, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe: " + errnoText(errno));
    const int stdoutFd = options.stdoutFd;
    const bool stderrToStdout = options.stderrToStdout;
    int report[2]; // carries errno of a failed exec back to the parent
    // Close-on-exec is what signals success: execve closes the child's write end and the parent
    // reads end of file. Zero bytes mean started, a whole int means failed.
    if (::pipe2(report, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe: ") + errnoText(errno));
    const pid_t parent = ::getpid();
    pid_t pid = ::fork();
    if (pid < 0) {
        ::close(report[0]);
        ::close(report[1]);
        if (input[0] >= 0) {
            ::close(input[0]);
            ::close(input[1]);
        }
        throw std::runtime_error(std::string("fork: ") + errnoText(errno));
    }
    if (pid == 0) {
        // Child: nothing but async-signal-safe calls until execve.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL); // never outlive a crashed test
        // If the test died before prctl took effect, the death signal would never come; a changed
        // parent pid shows that case.
        if (::getppid() != parent)
            ::_exit(127);
        if (group_)
            ::setpgid(0, 0);
        // The signal mask survives execve, so a signal blocked in the calling thread would stay
        // blocked in the program.
        sigset_t none;
        sigemptyset(&none);
        ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
        // Without a pipe the child meets end of file at once instead of reading from the terminal
        // of the test.
        int in = input[0] >= 0 ? input[0] : ::open("/dev/null", O_RDONLY);
        int out =
            stdoutFd >= 0 ? stdoutFd : ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Sharing one descriptor also shares the file offset, so the two streams do not overwrite
        // each other.
        int err =
            stderrToStdout ? out : ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
            ::dup2(err, 2) < 0) {
            int e = errno;
            ssize_t ignored = ::write(report[1], &e, sizeof e);
            (void)ignored;
            ::_exit(127);
        }
        // The flag is cleared in the child alone; in the test these descriptors keep it and do not
        // pass to other children.
        for (int fd : options.inheritFds) {
            int flags = ::fcntl(fd, F_GETFD);
            if (flags >= 0)
                ::fcntl(fd, F_SETFD, flags & ~FD_CLOEXEC);
        }
        // Since this comes before execve, a relative program path is looked up from the new
        // folder.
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
    // With the read end left to the child alone, writing after the child has gone fails with EPIPE
    // instead of filling a pipe that nobody reads.
    if (input[0] >= 0) {
        ::close(input[0]);
        stdin_ = input[1];
    }
    if (group_)
        ::setpgid(pid, pid); // also from the parent, so a signal right away reaches the group
    int childErrno = 0;
    ssize_t n;
    // Blocks until execve or the exit of the child closes the other end. The parent's own write
    // end must be closed by now, or end of file would never come.
    do {
        n = ::read(report[0], &childErrno, sizeof childErrno);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    pid_ = pid;
    // A constructor that throws gets no destructor call, so the pipe is closed and the child
    // reaped here; otherwise both would be left behind.
    if (n == static_cast<ssize_t>(sizeof childErrno)) {
        closeStdin();
        reap(true);
        pid_ = -1;
        throw std::runtime_error("cannot start " + argv_[0] + ": " + errnoText(childErrno));
    }
}

// The pairs are laid over the full environment of the test; for a name given twice the later pair
// wins.
Process Process::withOverrides(std::vector<std::string> argv,
                               const std::vector<std::pair<std::string, std::string>>& overrides)
{
    Environment env = Environment::current();
    for (const auto& [k, v] : overrides)
        env.set(k, v);
    return Process(std::move(argv), env);
}

// A child that still runs is killed, then waited for without a limit, so that it does not remain
// as a zombie.
Process::~Process()
{
    closeStdin();
    if (pid_ > 0 && !status_) {
        sendSignal(SIGKILL);
        reap(true);
    }
}

Process::Process(Process&& other) noexcept
    : argv_(std::move(other.argv_)),
      out_(std::move(other.out_)),
      stdin_(other.stdin_),
      readPos_(other.readPos_),
      pid_(other.pid_),
      group_(other.group_),
      status_(other.status_)
{
    // The source must give up the pipe and the pid, or its destructor would close and kill what
    // the new owner now holds.
    other.stdin_ = -1;
    other.pid_ = -1;
    other.status_.reset();
}

Process& Process::operator=(Process&& other) noexcept
{
    if (this != &other) {
        // The child held so far is ended as in the destructor before its members are overwritten,
        // since afterwards nothing would know its pid.
        closeStdin();
        if (pid_ > 0 && !status_) {
            sendSignal(SIGKILL);
            reap(true);
        }
        argv_ = std::move(other.argv_);
        out_ = std::move(other.out_);
        stdin_ = other.stdin_;
        readPos_ = other.readPos_;
        pid_ = other.pid_;
        group_ = other.group_;
        status_ = other.status_;
        other.stdin_ = -1;
        other.pid_ = -1;
        other.status_.reset();
    }
    return *this;
}

// Collects the exit status once and keeps it in status_. True means there is nothing left to wait
// for, false that a non-blocking call found the child still running. Once the status is known,
// waitpid is not called again, as the system may reuse the pid.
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

// More than a query: a child found to have ended is reaped here and its status stored.
bool Process::running()
{
    return pid_ > 0 && !reap(false);
}

// An empty result means that the child still runs after the timeout; it is not killed.
std::optional<ExitStatus> Process::waitExit(std::chrono::milliseconds timeout)
{
    if (pid_ <= 0)
        return status_;
    waitUntil([this] { return reap(false); }, timeout, std::chrono::milliseconds(5));
    return status_;
}

void Process::sendSignal(int sig)
{
    // After reaping, the pid may belong to another process, so no signal is sent any more.
    if (pid_ <= 0 || status_)
        return;
    // The whole group is tried first; if that fails, the signal goes to the child alone.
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

// SIGTERM comes first and SIGKILL only after the grace time. The last wait can block because
// SIGKILL cannot be caught or ignored. If the child had already ended, its own status is returned.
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

void Process::send(std::string_view text)
{
    if (stdin_ < 0)
        throw std::runtime_error("send: the stdin of " + argv_[0] + " is not a pipe of the test");
    // A child that no longer reads must not end the test with SIGPIPE: the
    // signal is blocked for this thread and taken back if the write raised it.
    sigset_t pipeSignal;
    sigset_t before;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
    std::size_t done = 0;
    int error = 0;
    // A write may take only part of the text, so each round goes on from the bytes already done.
    while (done < text.size()) {
        const ssize_t n = ::write(stdin_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = errno;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (error == EPIPE) {
        // The pending SIGPIPE is taken without waiting, before the old mask returns; otherwise
        // unblocking would deliver it.
        const timespec none{0, 0};
        ::sigtimedwait(&pipeSignal, nullptr, &none);
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    // Thrown only after the mask is restored, so that the calling thread does not keep SIGPIPE
    // blocked.
    if (error != 0)
        throw std::runtime_error("cannot write to " + argv_[0] + ": " + errnoText(error));
}

void Process::closeStdin()
{
    if (stdin_ >= 0)
        ::close(stdin_);
    // Keeps a second call from closing a descriptor number that has since been given to another
    // file.
    stdin_ = -1;
}

// Opens the file anew on each call and so sees what the child has added. readPos_ is the byte
// offset behind the last line handed out and is not moved here.
std::string Process::unreadStdout() const
{
    std::ifstream in(stdoutPath(), std::ios::binary);
    if (!in)
        return {};
    in.seekg(static_cast<std::streamoff>(readPos_));
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::optional<std::string> Process::readLine(std::chrono::milliseconds timeout)
{
    std::optional<std::string> line;
    // Takes only a line that has its newline: with "ab\ncd" unread, the result is "ab", readPos_
    // grows by 3 and "cd" waits. Text without a closing newline is not returned even after the
    // child has ended; unreadStdout() still gives it.
    auto take = [&] {
        const std::string rest = unreadStdout();
        const std::size_t nl = rest.find('\n');
        if (nl == std::string::npos)
            return false;
        line = rest.substr(0, nl);
        readPos_ += nl + 1;
        return true;
    };
    // Once the child has ended, its output is complete: one more look.
    waitUntil([&] { return take() || !running(); }, timeout, std::chrono::milliseconds(2));
    if (!line)
        take();
    return line;
}

// Lines without the text are used up and lost to later readLine() calls. The timeout covers the
// whole search, so each round gets only what is left of it; at zero, lines already written are
// still looked through.
std::optional<std::string> Process::readLineWith(std::string_view text,
                                                 std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        auto line = readLine(std::max(left, std::chrono::milliseconds(0)));
        if (!line || line->find(text) != std::string::npos)
            return line;
    }
}

// Searches the whole output, including lines that readLine() has taken, and leaves the read
// position alone.
bool Process::waitForStdout(const std::string& text, std::chrono::milliseconds timeout) const
{
    return waitUntil([&] { return stdoutText().find(text) != std::string::npos; }, timeout);
}

bool Process::waitForStderr(const std::string& text, std::chrono::milliseconds timeout) const
{
    return waitUntil([&] { return stderrText().find(text) != std::string::npos; }, timeout);
}

RunResult run(std::vector<std::string> argv, const Environment& env,
              std::chrono::milliseconds timeout)
{
    Process p(std::move(argv), env);
    RunResult r;
    // On a timeout r.status keeps its initial value and the output written so far is still
    // returned; the destructor of p reaps the killed child.
    if (const auto st = p.waitExit(timeout))
        r.status = st->shellStatus();
    else
        p.kill();
    r.out = p.stdoutText();
    r.err = p.stderrText();
    return r;
}

} // namespace cidbox::test
