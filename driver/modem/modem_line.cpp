// SPDX-License-Identifier: MIT
#include "modem_line.h"

#include "device_watch.h"
#include "escaped_text.h"
#include "serial_port.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cidbox::modem {

ModemLine::ModemLine(std::string device, Timings timings, bool debug,
                     std::function<void()> statusChanged)
    : device_(std::move(device)),
      timings_(timings),
      debug_(debug),
      statusChanged_(std::move(statusChanged)),
      stream_(CallerIdStream::Timing{timings.packetQuiet, timings.lineSilence})
{}

ModemLine::~ModemLine()
{
    stop();
}

void ModemLine::start()
{
    if (thread_.joinable())
        return;
    wake_.open();
    {
        std::lock_guard lock(m_);
        health_ = Health::Starting;
        triedOpen_ = false;
        stop_ = false;
    }
    thread_ = std::thread([this] { run(); });
}

void ModemLine::stop()
{
    if (!thread_.joinable())
        return;
    stop_ = true;
    wake_.signal();
    {
        std::lock_guard lock(m_);
        cv_.notify_all();
    }
    thread_.join();
    wake_.close();
    std::lock_guard lock(m_);
    health_ = Health::Stopped;
    open_ = false;
}

void ModemLine::waitFirstOpen(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock lock(m_);
    cv_.wait_until(lock, deadline, [this] { return triedOpen_ || health_ == Health::Stopped; });
}

int32_t ModemLine::receive(char out[CIDBOX_BUFFER_SIZE])
{
    std::lock_guard lock(m_);
    ++polls_;
    if (!queue_.empty() && out != nullptr) {
        const std::string& s = queue_.front();
        const std::size_t n = std::min(s.size(), kMaxNumberChars);
        std::memcpy(out, s.data(), n);
        out[n] = '\0';
        queue_.pop_front();
        if (spaceWaiters_ > 0)
            cv_.notify_all();
        return static_cast<int32_t>(n);
    }
    if (!queue_.empty())
        return 0;
    return (health_ == Health::Starting || health_ == Health::Ready) ? 0 : -1;
}

LineStatus ModemLine::status() const
{
    std::lock_guard lock(m_);
    LineStatus s;
    s.device = device_;
    s.open = open_;
    s.ready = health_ == Health::Ready;
    s.command = command_;
    s.lastError = lastError_;
    s.overflowed = overflowed_;
    return s;
}

bool ModemLine::stopping() const
{
    return stop_;
}

void ModemLine::debugNote(const std::string& text) const
{
    if (debug_)
        std::fprintf(stderr, "cidbox: modem %s: %s\n", device_.c_str(), text.c_str());
}

void ModemLine::setDown(const std::string& why, int error)
{
    bool advise = false;
    {
        std::lock_guard lock(m_);
        health_ = Health::Down;
        open_ = false;
        lastError_ = why;
        triedOpen_ = true;
        if ((error == EACCES || error == EPERM) && !permissionReported_) {
            permissionReported_ = true;
            advise = true;
        }
        cv_.notify_all();
    }
    if (advise)
        std::fprintf(stderr, "%s\n", permissionAdvice(device_).c_str());
    debugNote(why);
    if (statusChanged_)
        statusChanged_();
}

void ModemLine::setOpen(bool open)
{
    {
        std::lock_guard lock(m_);
        open_ = open;
        triedOpen_ = true;
        cv_.notify_all();
    }
    if (statusChanged_)
        statusChanged_();
}

void ModemLine::setReady(const std::string& command)
{
    {
        std::lock_guard lock(m_);
        health_ = Health::Ready;
        command_ = command;
        lastError_.clear();
    }
    debugNote("listening, caller-ID switched on with " + command);
    if (statusChanged_)
        statusChanged_();
}

void ModemLine::deliver(const std::string& number)
{
    bool dropped = false;
    {
        std::unique_lock lock(m_);
        const auto now = Clock::now();
        if (polls_ != pollsSeen_) {
            pollsSeen_ = polls_;
            pollsSeenAt_ = now;
        }
        // A reader that keeps polling gets a moment to make room; nobody
        // reading: the newest calls matter most, so the oldest goes.
        if (queue_.size() >= kQueueLimit && now - pollsSeenAt_ < timings_.keepingUp) {
            ++spaceWaiters_;
            cv_.wait_for(lock, timings_.keepingUp,
                         [this] { return queue_.size() < kQueueLimit || stopping(); });
            --spaceWaiters_;
        }
        if (queue_.size() >= kQueueLimit) {
            queue_.pop_front();
            ++overflowed_;
            dropped = true;
        }
        queue_.push_back(number);
    }
    if (dropped && statusChanged_)
        statusChanged_();
}

void ModemLine::handleEvents(const std::vector<CallerIdStream::Event>& events,
                             const std::function<void(const ParsedLine&)>& seen)
{
    for (const auto& e : events) {
        const LineKind k = e.line.kind;
        if (k == LineKind::Ring || k == LineKind::Number || k == LineKind::Name ||
            k == LineKind::Digits)
            lastCall_ = Clock::now();
        if (e.number)
            deliver(*e.number);
        if (!e.dropped.empty())
            debugNote("dropped " + e.dropped);
        if (seen)
            seen(e.line);
    }
}

ModemLine::WakeReason ModemLine::waitFor(int fd, Clock::time_point deadline)
{
    for (;;) {
        if (stopping())
            return WakeReason::Stop;
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        const int timeout = static_cast<int>(std::clamp<long long>(left.count() + 1, 0, 60000));
        pollfd fds[2] = {{wake_.fd(), POLLIN, 0}, {fd, POLLIN, 0}};
        const int n = ::poll(fds, fd >= 0 ? 2 : 1, timeout);
        if (n < 0 && errno == EINTR)
            continue;
        if (stopping() || (fds[0].revents & POLLIN))
            return WakeReason::Stop;
        if (n < 0)
            return WakeReason::Gone;
        if (fd >= 0 && (fds[1].revents & POLLIN))
            return WakeReason::Data;
        if (fd >= 0 && (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)))
            return WakeReason::Gone;
        if (Clock::now() >= deadline)
            return WakeReason::Timeout;
    }
}

bool ModemLine::sleepUnlessStopped(milliseconds d)
{
    return waitFor(-1, Clock::now() + d) != WakeReason::Stop;
}

bool ModemLine::readInput(int fd, const std::function<void(const ParsedLine&)>& seen)
{
    char buf[512];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            const std::string_view bytes(buf, static_cast<std::size_t>(n));
            const auto now = Clock::now();
            if (debug_) {
                // One line per read, with the pause before it: kept in a file,
                // such lines replay as a test transcript.
                const auto after = std::chrono::duration_cast<milliseconds>(now - lastRead_);
                debugNote("read after " +
                          std::to_string(lastRead_ == Clock::time_point{} ? 0 : after.count()) +
                          " ms: " + escapeBytes(bytes));
            }
            lastRead_ = now;
            handleEvents(stream_.push(bytes, now), seen);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return true;
        return false; // end of file or a read error: unplugged
    }
}

ModemLine::Answer ModemLine::sendAndWait(int fd, const std::string& command, milliseconds timeout)
{
    debugNote("sending " + command);
    if (!writeCommand(fd, command + "\r", wake_.fd()))
        return Answer::Gone;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        switch (waitFor(fd, deadline)) {
        case WakeReason::Stop:
            return Answer::Stop;
        case WakeReason::Gone:
            return Answer::Gone;
        case WakeReason::Timeout:
            return Answer::Timeout;
        case WakeReason::Data:
            break;
        }
        // Every line counts, also those behind the answer: a call may be
        // ringing in while the modem is set up.
        std::optional<Answer> answer;
        const bool alive = readInput(fd, [&](const ParsedLine& p) {
            if (!answer && p.kind == LineKind::Ok)
                answer = Answer::Ok;
            if (!answer && p.kind == LineKind::Error)
                answer = Answer::Error;
        });
        if (answer)
            return *answer;
        if (!alive)
            return Answer::Gone;
    }
}

bool ModemLine::configure(int fd, std::string& why)
{
    // The reset restores the stored profile, which may have echo on, numeric
    // (V0) or no (Q1) result codes: a quiet modem answers nothing to it.
    Answer a = sendAndWait(fd, "ATZ", timings_.resetTimeout);
    if (a == Answer::Stop)
        return false;
    // Then a known state: no echo, verbose result codes, result codes on.
    // A modem still busy with its reset gets a second try.
    for (int attempt = 0; attempt < 2; ++attempt) {
        a = sendAndWait(fd, "ATE0V1Q0", timings_.commandTimeout);
        if (a != Answer::Timeout)
            break;
    }
    if (a == Answer::Error)
        a = sendAndWait(fd, "AT", timings_.commandTimeout);
    if (a == Answer::Stop)
        return false;
    if (a == Answer::Gone) {
        why = "the device went away";
        return false;
    }
    if (a == Answer::Timeout) {
        why = "no answer from the modem to ATZ and ATE0V1Q0";
        return false;
    }

    // The form that worked last time first: reopening is then one command.
    std::vector<std::string> tries;
    {
        std::lock_guard lock(m_);
        if (!command_.empty())
            tries.push_back(command_);
    }
    for (const std::string_view c : kCallerIdCommands)
        if (std::find(tries.begin(), tries.end(), c) == tries.end())
            tries.emplace_back(c);

    bool anyAnswer = false;
    for (const auto& c : tries) {
        a = sendAndWait(fd, c, timings_.commandTimeout);
        if (a == Answer::Ok) {
            setReady(c);
            return true;
        }
        if (a == Answer::Stop)
            return false;
        if (a == Answer::Gone) {
            why = "the device went away";
            return false;
        }
        if (a == Answer::Error)
            anyAnswer = true;
    }
    why = anyAnswer ? "the modem took none of the caller-ID commands"
                    : "no answer from the modem to the caller-ID commands";
    return false;
}

ModemLine::End ModemLine::listen(int fd, std::string& why)
{
    std::string command;
    {
        std::lock_guard lock(m_);
        command = command_;
    }
    auto lastProbe = Clock::now();
    bool probing = false;
    bool reset = false;
    const auto seen = [&](const ParsedLine& p) {
        if (p.kind == LineKind::Ok)
            probing = false;
        // Someone reset the modem: it has forgotten the caller-ID setting.
        if (p.kind == LineKind::Echo && (p.value.starts_with("ATZ") || p.value.starts_with("AT&F")))
            reset = true;
    };
    for (;;) {
        auto deadline =
            probing ? lastProbe + timings_.probeTimeout : lastProbe + timings_.probeEvery;
        if (const auto quiet = stream_.nextDeadline())
            deadline = std::min(deadline, *quiet);

        const WakeReason w = waitFor(fd, deadline);
        if (w == WakeReason::Stop)
            return End::Stop;
        if (w == WakeReason::Gone) {
            why = "the device went away (unplugged?)";
            return End::Gone;
        }
        bool alive = true;
        if (w == WakeReason::Data) {
            alive = readInput(fd, seen);
        } else if (const auto quiet = stream_.nextDeadline(); quiet && Clock::now() >= *quiet) {
            handleEvents(stream_.onQuiet(Clock::now()), seen);
        }
        if (reset && alive) {
            why = "the modem was reset";
            return End::Reset;
        }
        if (!alive) {
            why = "the device went away (unplugged?)";
            return End::Gone;
        }

        const auto t = Clock::now();
        if (probing && t - lastProbe >= timings_.probeTimeout) {
            why = "the modem stopped answering";
            return End::Hung;
        }
        // Re-sending the caller-ID command now and then checks the modem is
        // alive and re-arms it after a reset we could not see (power dip).
        // Never while a call rings: some chips lose the caller-ID burst.
        if (!probing && t - lastProbe >= timings_.probeEvery) {
            if (t - lastCall_ < timings_.ringQuiet || stream_.hasPending()) {
                // Next check once the line has been quiet long enough.
                const auto quietAt =
                    std::max(lastCall_ + timings_.ringQuiet, t + timings_.packetQuiet);
                lastProbe = quietAt - timings_.probeEvery;
                continue;
            }
            debugNote("probing with " + command);
            if (!writeCommand(fd, command + "\r", wake_.fd())) {
                why = "the device went away (unplugged?)";
                return End::Gone;
            }
            probing = true;
            lastProbe = t;
        }
    }
}

bool ModemLine::waitToReopen(milliseconds& backoff, bool justGone)
{
    const milliseconds wait = backoff;
    backoff = std::min(backoff * 2, timings_.backoffMax);
    DeviceWatch watch(device_);
    // A device that just went away takes a moment to lose its node (the
    // kernel removes it after the last close; not every file system reports
    // that to inotify).
    // (A pty's number comes back at once with a new pty: the node's change
    // time tells the new one from the old.)
    const auto stillThere = [this] {
        struct stat st {};
        return ::stat(device_.c_str(), &st) == 0 && st.st_dev == openNode_.st_dev &&
               st.st_ino == openNode_.st_ino && st.st_rdev == openNode_.st_rdev &&
               st.st_ctim.tv_sec == openNode_.st_ctim.tv_sec &&
               st.st_ctim.tv_nsec == openNode_.st_ctim.tv_nsec;
    };
    if (justGone) {
        for (int i = 0; i < 50 && stillThere(); ++i)
            if (!sleepUnlessStopped(milliseconds(20)))
                return false;
        // A new node already (plugged in again): open it at once. The old
        // one left in place is a device there but failing: the back-off.
        if (watch.present() && !stillThere())
            return !stopping();
    }
    if (!watch.present()) {
        // Unplugged: back as soon as the node is. The back-off stays the
        // safety net should the folder not be watchable.
        backoff = timings_.backoffFirst;
        const auto until = Clock::now() + std::max(wait, timings_.backoffMax);
        for (;;) {
            const auto left = std::chrono::duration_cast<milliseconds>(until - Clock::now());
            if (left.count() <= 0)
                return !stopping();
            const auto o = watch.wait(left, wake_.fd());
            if (o == DeviceWatch::Outcome::Stopped || stopping())
                return false;
            if (o == DeviceWatch::Outcome::Timeout || watch.present())
                return true;
        }
    }
    // There but failing: the back-off, cut short when the node itself
    // changes (it goes away as a modem is pulled out; udev gives a new node
    // its group a moment after creating it).
    const auto o = watch.wait(wait, wake_.fd());
    return o != DeviceWatch::Outcome::Stopped && !stopping();
}

void ModemLine::run()
{
    milliseconds backoff = timings_.backoffFirst;
    while (!stopping()) {
        const OpenResult o = openModemPort(device_);
        if (o.fd < 0) {
            setDown(o.what, o.error);
            if (!waitToReopen(backoff, false))
                break;
            continue;
        }
        setOpen(true);
        (void)::fstat(o.fd, &openNode_);
        stream_.reset(); // a reopen starts a new call
        std::string why;
        End end = End::Reset;
        while (end == End::Reset && !stopping()) {
            if (!configure(o.fd, why)) {
                end = stopping() ? End::Stop : End::Hung;
                break;
            }
            backoff = timings_.backoffFirst;
            end = listen(o.fd, why);
        }
        closeModemPort(o);
        if (end == End::Stop || stopping())
            break;
        setDown(why, 0);
        if (!waitToReopen(backoff, end == End::Gone))
            break;
    }
    setOpen(false);
}

} // namespace cidbox::modem
