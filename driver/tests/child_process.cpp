// SPDX-License-Identifier: MIT
#include "child_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <ftw.h>
#include <map>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs programs as child processes for tests and gives them scratch folders. A Child is forked
// with pipes on stdin and stdout and a temporary file on stderr. Reads of its output go through
// one buffer, which fill() tops up and readLine() and readRest() empty. Its exit status is reaped
// once and kept, and later waits and signals rely on that. run() chains the steps: close the
// input, drain the output, wait, then read the stderr file before the destructor removes it.
extern char** environ;

namespace cidbox::test {
namespace {

using Clock = std::chrono::steady_clock;

// Never negative: poll() takes a negative timeout as "wait for ever".
int msLeft(Clock::time_point end)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

// Shell convention: exit code 3 gives 3, death by SIGKILL (9) gives 128 + 9 = 137.
int decode(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

std::string tmpBase()
{
    const char* t = std::getenv("TMPDIR");
    return (t != nullptr && t[0] == '/') ? t : "/tmp";
}

} // namespace

std::vector<std::string> makeEnv(const EnvOverrides& overrides)
{
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string kv = *e;
        const size_t eq = kv.find('=');
        if (eq != std::string::npos)
            vars[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    // An override without a value removes the variable; the map keeps one entry per name.
    for (const auto& [name, value] : overrides) {
        if (value)
            vars[name] = *value;
        else
            vars.erase(name);
    }
    std::vector<std::string> env;
    for (const auto& [k, v] : vars)
        env.push_back(k + "=" + v);
    return env;
}

Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& env)
{
    std::string tmpl = tmpBase() + "/cidbox-child-err-XXXXXX";
    int errFd = ::mkstemp(tmpl.data());
    if (errFd < 0)
        throw std::runtime_error("mkstemp failed");
    errPath_ = tmpl;
    int inPipe[2];
    int outPipe[2];
    // Close-on-exec drops the child's spare pipe ends, while the dup2 copies stay open. Otherwise
    // the child would hold its own stdin's write end and never see end of input.
    if (::pipe2(inPipe, O_CLOEXEC) != 0 || ::pipe2(outPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");

    // Built before the fork, so that the child allocates nothing; the pointers borrow from argv.
    std::vector<char*> cargv;
    for (const auto& a : argv)
        cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    std::vector<char*> cenv;
    for (const auto& e : env)
        cenv.push_back(const_cast<char*>(e.c_str()));
    cenv.push_back(nullptr);

    pid_ = ::fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        ::dup2(inPipe[0], 0);
        ::dup2(outPipe[1], 1);
        ::dup2(errFd, 2);
        ::execve(cargv[0], cargv.data(), cenv.data());
        ::_exit(127);
    }
    ::close(errFd);
    ::close(inPipe[0]);
    ::close(outPipe[1]);
    // The parent's copy of the child's stdout end is closed by now; while it stayed open, reading
    // would never reach end of file.
    in_ = inPipe[1];
    out_ = outPipe[0];
}

Child::~Child()
{
    // An unreaped child is killed and then waited for, so no zombie stays behind.
    if (!status_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int st = 0;
        ::waitpid(pid_, &st, 0);
    }
    if (in_ >= 0)
        ::close(in_);
    if (out_ >= 0)
        ::close(out_);
    if (!errPath_.empty())
        ::unlink(errPath_.c_str());
}

void Child::send(const std::string& line)
{
    std::string data = line + "\n";
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(in_, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw std::runtime_error("cannot write to the child");
        done += static_cast<size_t>(n);
    }
}

void Child::closeStdin()
{
    if (in_ >= 0)
        ::close(in_);
    in_ = -1;
}

void Child::closeStdout()
{
    if (out_ >= 0)
        ::close(out_);
    out_ = -1;
    // Keeps fill() off the closed descriptor; text already buffered can still be read.
    eof_ = true;
}

// True only when bytes were added. False may mean timeout, interruption or end of output; eof_
// marks the last.
bool Child::fill(int timeoutMs)
{
    if (eof_)
        return false;
    pollfd p{out_, POLLIN, 0};
    int r = ::poll(&p, 1, timeoutMs);
    if (r <= 0)
        return false;
    char buf[4096];
    ssize_t n = ::read(out_, buf, sizeof buf);
    if (n <= 0) {
        eof_ = true;
        return false;
    }
    buffered_.append(buf, static_cast<size_t>(n));
    return true;
}

std::optional<std::string> Child::readLine(int timeoutMs)
{
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const size_t nl = buffered_.find('\n');
        if (nl != std::string::npos) {
            std::string line = buffered_.substr(0, nl);
            buffered_.erase(0, nl + 1);
            return line;
        }
        // An interrupted poll also gives false, so the loop ends only at end of output or
        // deadline. An unfinished last line stays buffered for readRest().
        if (!fill(msLeft(end)) && (eof_ || msLeft(end) == 0))
            return std::nullopt;
    }
}

std::string Child::readRest(int timeoutMs)
{
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!eof_ && msLeft(end) > 0)
        fill(msLeft(end));
    std::string all = std::move(buffered_);
    buffered_.clear();
    return all;
}

std::optional<int> Child::wait(int timeoutMs)
{
    // A pid can be reaped only once, so later calls answer from the stored status.
    if (status_)
        return status_;
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int st = 0;
        pid_t r = ::waitpid(pid_, &st, WNOHANG);
        if (r == pid_) {
            status_ = decode(st);
            return status_;
        }
        if (msLeft(end) == 0)
            return std::nullopt;
        ::usleep(2000);
    }
}

void Child::signal(int sig)
{
    // Once reaped, the pid may belong to another process.
    if (!status_)
        ::kill(pid_, sig);
}

std::string Child::stderrText() const
{
    return readFile(errPath_);
}

RunResult run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
              int timeoutMs)
{
    Child c(argv, env);
    c.closeStdin();
    RunResult r;
    // Drained before waiting, since a child blocked on a full pipe would never exit. Each step
    // gets the whole timeout, so 1000 ms can become about 2 s.
    r.out = c.readRest(timeoutMs);
    auto st = c.wait(timeoutMs);
    // -1 also stands for a child still running, which the destructor then kills.
    r.status = st ? *st : -1;
    r.err = c.stderrText();
    return r;
}

TempTree::TempTree()
{
    std::string tmpl = tmpBase() + "/cidbox-driver-test-XXXXXX";
    if (::mkdtemp(tmpl.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    ::chmod(tmpl.c_str(), 0700);
    path_ = tmpl;
}

TempTree::~TempTree()
{
    // Tests may leave folders without write or search permission behind.
    ::nftw(
        path_.c_str(),
        [](const char* p, const struct stat* st, int flag, FTW*) {
            // FTW_DEPTH gives a folder after its contents, so rmdir finds it empty; FTW_PHYS keeps
            // links from being followed.
            if (flag == FTW_DP || flag == FTW_D || flag == FTW_DNR)
                ::rmdir(p);
            else
                ::unlink(p);
            (void)st;
            return 0;
        },
        16, FTW_DEPTH | FTW_PHYS);
}

std::string TempTree::mkdir(const std::string& name, unsigned mode) const
{
    std::string p = path_ + "/" + name;
    ::mkdir(p.c_str(), mode);
    ::chmod(p.c_str(), mode);
    // The chmod sets the exact mode, as mkdir's is cut by the umask: 0777 under 022 would give
    // 0755.
    return p;
}

void TempTree::write(const std::string& name, const std::string& text) const
{
    writeFile(path_ + "/" + name, text);
}

// A file that cannot be opened reads as an empty string.
std::string readFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
}

} // namespace cidbox::test
