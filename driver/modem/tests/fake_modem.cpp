// SPDX-License-Identifier: MIT
#include "fake_modem.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace cidbox::modem::testkit {

// Plays a modem on a pseudo-terminal. The constructor opens the pair, links the slave end under a
// temporary path and starts a thread; run gathers bytes up to a carriage return and passes each
// command to answer, which records it, updates the modes and replies. Tests also write, through
// send, so writeMutex_ guards writing and closing, while m_ guards the command list and count that
// tests poll. unplug joins the thread before closing the terminal. DeviceLink gives a fixed path
// that can move between modems, and TempRuntimeDir redirects the runtime folder.
FakeModem::FakeModem(FakeModemConfig config)
    : config_(std::move(config)),
      echoOn_(config_.echo),
      numericOn_(config_.numeric),
      quietOn_(config_.quiet)
{
    if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    // Programs the test starts must not hold the pty open behind its back.
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    // Raw on both ends until the backend sets its own mode: no echo by the
    // line discipline, no CR/LF translation.
    termios tio{};
    ::tcgetattr(slave_, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(slave_, TCSANOW, &tio);
    char name[128];
    if (::ttyname_r(slave_, name, sizeof name) != 0)
        throw std::runtime_error("ttyname failed");
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/cidbox-fake-modem-XXXXXX";
    // mkdtemp replaces the X characters inside the string itself, so tmpl holds the real folder
    // name afterwards.
    if (!::mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    folder_ = tmpl;
    ::chmod(folder_.c_str(), 0755); // programs the test starts as another user reach it
    path_ = folder_ + "/ttyFAKE";
    if (::symlink(name, path_.c_str()) != 0)
        throw std::runtime_error("cannot link " + path_ + " to " + name);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error("pipe failed");
    thread_ = std::thread([this] { run(); });
}

FakeModem::~FakeModem()
{
    // A test may have called unplug already. The second call finds the thread joined and both
    // descriptors at -1, and closes nothing twice.
    unplug();
    ::close(wake_[0]);
    ::close(wake_[1]);
    ::rmdir(folder_.c_str());
}

void FakeModem::unplug()
{
    // The link first: once the pty is closed, its number may be another's.
    ::unlink(path_.c_str());
    if (thread_.joinable()) {
        // Set before the write, so the thread sees it when the pipe wakes it from poll. Without
        // the byte, it could sleep for up to the full second of its timeout.
        stop_ = true;
        (void)!::write(wake_[1], "x", 1);
        thread_.join();
    }
    std::lock_guard lock(writeMutex_);
    if (master_ >= 0)
        ::close(master_);
    if (slave_ >= 0)
        ::close(slave_);
    master_ = slave_ = -1;
}

void FakeModem::writeRaw(const std::string& bytes)
{
    std::lock_guard lock(writeMutex_);
    std::size_t done = 0;
    // The lock is held for the whole text, so a reply and a test's send cannot mix. After unplug
    // the descriptor is -1 and the call does nothing.
    while (master_ >= 0 && done < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd p{master_, POLLOUT, 0};
            ::poll(&p, 1, 50);
        } else {
            return;
        }
    }
}

void FakeModem::send(const std::string& bytes)
{
    writeRaw(bytes);
}

bool FakeModem::waitCallerIdOn(std::chrono::milliseconds timeout, int times)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        {
            std::lock_guard lock(m_);
            if (callerIdOn_ >= times)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

std::vector<std::string> FakeModem::commands() const
{
    std::lock_guard lock(m_);
    return commands_;
}

void FakeModem::answer(const std::string& command)
{
    {
        std::lock_guard lock(m_);
        // Recorded before the answering test below, so a silent modem still shows what it was
        // sent.
        commands_.push_back(command);
    }
    if (!answering_)
        return;
    // Echo comes before the command is carried out: ATE0 is itself still echoed, and the silence
    // starts with the next command.
    if (echoOn_)
        writeRaw(command + "\r");
    std::string upper;
    for (char c : command)
        upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    bool ok = false;
    if (config_.acceptedCallerId.count(upper)) {
        ok = true;
        std::lock_guard lock(m_);
        // Counts commands, not a state: a repeat raises it and ATZ does not lower it. It rises
        // before the reply is written, so a waiting test can run ahead of the backend.
        ++callerIdOn_;
    } else if (upper.rfind("AT", 0) == 0) {
        // Basic commands, any number in one line: E, V, Q with 0 or 1, Z, &F.
        ok = true;
        for (std::size_t i = 2; i < upper.size() && ok; ++i) {
            const char c = upper[i];
            // A letter at the very end counts as having 0 after it, so ATE means ATE0.
            const char arg = i + 1 < upper.size() ? upper[i + 1] : '0';
            // V works the other way round from E and Q: V0 turns numeric results on. In ATE0V1Q0
            // the loop takes three pairs and leaves echo, numeric and quiet all off.
            if ((c == 'E' || c == 'V' || c == 'Q') && (arg == '0' || arg == '1')) {
                (c == 'E'   ? echoOn_
                 : c == 'V' ? numericOn_
                            : quietOn_) = c == 'V' ? arg == '0' : arg == '1';
                if (i + 1 < upper.size())
                    ++i;
            } else if (c == 'Z') {
                echoOn_ = config_.echo;
                numericOn_ = config_.numeric;
                quietOn_ = config_.quiet;
            } else if (c == '&' && arg == 'F') {
                echoOn_ = true;
                numericOn_ = quietOn_ = false;
                ++i;
            } else {
                ok = false;
            }
        }
    }
    const bool callerIdOn = config_.acceptedCallerId.count(upper) > 0;
    if (!quietOn_) {
        // Numeric results end in a bare CR whatever eol is set: 0 for OK and 4 for ERROR. The
        // modes are those after the command, so Q0 gets a reply even from a modem that was quiet.
        if (numericOn_)
            writeRaw(ok ? "0\r" : "4\r");
        else
            writeRaw(config_.eol + (ok ? "OK" : "ERROR") + config_.eol);
    }
    if (callerIdOn && !config_.afterCallerIdOn.empty())
        writeRaw(config_.afterCallerIdOn);
}

void FakeModem::run()
{
    // Kept across reads, because a command may arrive in several pieces and is complete only at
    // its CR.
    std::string line;
    while (!stop_) {
        pollfd fds[2] = {{wake_[0], POLLIN, 0}, {master_, POLLIN, 0}};
        if (::poll(fds, 2, 1000) < 0 && errno != EINTR)
            return;
        if (stop_ || (fds[0].revents & POLLIN))
            return;
        if (!(fds[1].revents & POLLIN)) {
            // Nobody has the slave open besides us: nothing to read yet.
            if (fds[1].revents & (POLLHUP | POLLERR))
                ::usleep(2000);
            continue;
        }
        char buf[256];
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0)
            continue;
        for (ssize_t i = 0; i < n; ++i) {
            const char c = buf[i];
            if (c == '\r') {
                // Empty lines are skipped and LF is dropped, so CR LF or a doubled CR gives one
                // command and no empty ones.
                if (!line.empty())
                    answer(line);
                line.clear();
            } else if (c != '\n') {
                line.push_back(c);
            }
        }
    }
}

DeviceLink::~DeviceLink()
{
    remove();
}

void DeviceLink::remove()
{
    ::unlink(link_.c_str());
}

void DeviceLink::pointTo(const std::string& target)
{
    // A new link renamed over the old one: the path never goes missing.
    const std::string tmp = link_ + ".new";
    ::unlink(tmp.c_str());
    if (::symlink(target.c_str(), tmp.c_str()) != 0 || ::rename(tmp.c_str(), link_.c_str()) != 0)
        throw std::runtime_error("cannot point " + link_ + " to " + target);
}

// The variable belongs to the whole process, so this object must exist before any code looks for
// the runtime folder. path_ is built from dir_, which must therefore be declared first in the
// class.
TempRuntimeDir::TempRuntimeDir() : path_(dir_.path().string())
{
    ::setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);
}

} // namespace cidbox::modem::testkit
