// SPDX-License-Identifier: MIT
#include "outbox.h"

#include "core/errno_text.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cidbox::cli {
namespace {

// Rewrite the file once it holds this many records more than it must.
constexpr size_t kCompactSlack = 20000;

bool makeDirs(const std::string& dir)
{
    if (dir.empty())
        return true;
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    const size_t slash = dir.rfind('/');
    if (slash != std::string::npos && slash > 0 && !makeDirs(dir.substr(0, slash)))
        return false;
    return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

bool writeAll(int fd, const std::string& s)
{
    size_t done = 0;
    while (done < s.size()) {
        const ssize_t n = ::write(fd, s.data() + done, s.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

std::optional<uint64_t> number(const std::string& s)
{
    if (s.empty() || s.size() > 16)
        return std::nullopt;
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    return v;
}

} // namespace

std::string defaultOutboxPath(const std::string& prefix, const std::string& name)
{
    const char* state = std::getenv("XDG_STATE_HOME");
    std::string dir;
    if (state != nullptr && state[0] == '/') {
        dir = std::string(state) + "/cidbox";
    } else {
        const char* home = std::getenv("HOME");
        dir = std::string(home != nullptr ? home : "") + "/.local/state/cidbox";
    }
    std::string p = prefix;
    for (char& c : p)
        if (c == '/')
            c = '_';
    return dir + "/outbox-" + p + "-" + name;
}

std::unique_ptr<Outbox> Outbox::open(const std::string& path, std::string* why)
{
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos && !makeDirs(path.substr(0, slash))) {
        *why = "cannot make the folder of the outbox " + path + ": " + errnoText(errno);
        return nullptr;
    }
    const std::string lockPath = path + ".lock";
    UniqueFd lockFd(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lockFd) {
        *why = "cannot open " + lockPath + ": " + errnoText(errno);
        return nullptr;
    }
    if (::flock(lockFd.get(), LOCK_EX | LOCK_NB) != 0) {
        *why = "another cidbox publish uses the outbox " + path + " (the same box on this machine)";
        return nullptr;
    }
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) {
        *why = "cannot open the outbox " + path + ": " + errnoText(errno);
        return nullptr;
    }
    std::unique_ptr<Outbox> box(new Outbox(path, std::move(fd), std::move(lockFd)));
    box->load();
    return box;
}

Outbox::Outbox(std::string path, UniqueFd fd, UniqueFd lockFd)
    : path_(std::move(path)), lockFd_(std::move(lockFd)), fd_(std::move(fd))
{}

Outbox::~Outbox() = default;

void Outbox::load()
{
    std::string text;
    char buf[65536];
    ssize_t n;
    ::lseek(fd_.get(), 0, SEEK_SET);
    while ((n = ::read(fd_.get(), buf, sizeof buf)) > 0)
        text.append(buf, static_cast<size_t>(n));
    if (text.empty()) {
        // A new outbox (a new machine for the box, or the file removed)
        // counts on from the microseconds of the clock, past every number an
        // earlier outbox of this box gave: readers take a number they have
        // seen for a call sent twice.
        timespec ts{};
        ::clock_gettime(CLOCK_REALTIME, &ts);
        next_ = static_cast<uint64_t>(ts.tv_sec) * 1'000'000u +
                static_cast<uint64_t>(ts.tv_nsec) / 1000u;
        append("next " + std::to_string(next_) + "\n");
    }
    size_t start = 0;
    for (;;) {
        const size_t nl = text.find('\n', start);
        if (nl == std::string::npos)
            break; // a torn last record, or the end
        const std::string line = text.substr(start, nl - start);
        start = nl + 1;
        ++records_;
        if (line.starts_with("next ")) {
            if (auto v = number(line.substr(5)); v && *v > next_)
                next_ = *v;
        } else if (line.starts_with("sent ")) {
            if (auto v = number(line.substr(5)))
                pending_.erase(*v);
        } else if (line.starts_with("call ")) {
            const auto j = nlohmann::json::parse(line.substr(5), nullptr, false);
            if (!j.is_object())
                continue;
            // A number the file used once is never given again, even where
            // its record is no call a reader would take.
            if (j.contains("seq") && j["seq"].is_number_unsigned() &&
                j["seq"].get<uint64_t>() < mqtt::kMaxSeq && j["seq"].get<uint64_t>() >= next_)
                next_ = j["seq"].get<uint64_t>() + 1;
            if (!j.contains("line") || !j["line"].is_number_integer())
                continue;
            mqtt::CallMessage c;
            if (mqtt::decodeCall(line.substr(5), j["line"].get<int>(), c) != mqtt::Drop::None)
                continue;
            if (c.seq >= next_)
                next_ = c.seq + 1;
            pending_[c.seq] = std::move(c);
        }
    }
    while (pending_.size() > kBound) {
        pending_.erase(pending_.begin());
        ++givenUp_;
    }
    if (start < text.size()) {
        // Cut a torn record so that the next one starts on a line of its own.
        if (::ftruncate(fd_.get(), static_cast<off_t>(start)) != 0)
            append("\n");
    }
}

void Outbox::append(const std::string& record)
{
    ++records_;
    writeAll(fd_.get(), record);
}

mqtt::CallMessage Outbox::add(int line, const std::string& number, const std::string& time)
{
    std::lock_guard lock(m_);
    mqtt::CallMessage c;
    c.line = line;
    c.number = number;
    c.time = time;
    c.seq = next_++;
    append("call " + mqtt::encodeCall(c) + "\n");
    pending_[c.seq] = c;
    if (pending_.size() > kBound) {
        append("sent " + std::to_string(pending_.begin()->first) + "\n");
        pending_.erase(pending_.begin());
        ++givenUp_;
    }
    compactIfLarge();
    return c;
}

void Outbox::acknowledge(uint64_t seq)
{
    std::lock_guard lock(m_);
    if (pending_.erase(seq) == 0)
        return;
    append("sent " + std::to_string(seq) + "\n");
    compactIfLarge();
}

std::vector<mqtt::CallMessage> Outbox::pending() const
{
    std::lock_guard lock(m_);
    std::vector<mqtt::CallMessage> out;
    out.reserve(pending_.size());
    for (const auto& [seq, c] : pending_)
        out.push_back(c);
    return out;
}

size_t Outbox::waiting() const
{
    std::lock_guard lock(m_);
    return pending_.size();
}

uint64_t Outbox::givenUp() const
{
    std::lock_guard lock(m_);
    return givenUp_;
}

void Outbox::compactIfLarge()
{
    if (records_ < pending_.size() + kCompactSlack)
        return;
    std::string text = "next " + std::to_string(next_) + "\n";
    for (const auto& [seq, c] : pending_)
        text += "call " + mqtt::encodeCall(c) + "\n";
    const std::string tmp = path_ + ".new";
    UniqueFd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd)
        return;
    const bool ok = writeAll(fd.get(), text) && ::fsync(fd.get()) == 0;
    fd.reset(); // closed before the rename
    if (!ok || ::rename(tmp.c_str(), path_.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return;
    }
    UniqueFd fresh(::open(path_.c_str(), O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW));
    if (!fresh)
        return;
    fd_ = std::move(fresh);
    records_ = pending_.size() + 1;
}

} // namespace cidbox::cli
