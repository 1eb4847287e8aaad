#include "sim_box.h"

#include "core/state_dir.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cidbox::sim {
namespace {

constexpr const char* kFileName = "sim-box";

uint64_t randomWord()
{
    uint64_t v = 0;
    if (::getrandom(&v, sizeof v, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof v)) {
        timespec ts {};
        ::clock_gettime(CLOCK_REALTIME, &ts);
        v = (static_cast<uint64_t>(ts.tv_nsec) << 20) ^ static_cast<uint64_t>(ts.tv_sec) ^
            (static_cast<uint64_t>(::getpid()) << 40);
    }
    return v;
}

uint32_t nextEpoch(uint32_t e) { return e == 0xffffffffu ? 1 : e + 1; }

} // namespace

std::string damageReason(State& s)
{
    if (load(s.header.magic) != kMagic)
        return "it is not a state file of the simulated box";
    if (load(s.header.format) != kFormat)
        return "it was written in another format";
    const uint64_t c = load(s.header.config);
    if (!validLineCount(configLines(c)) || (c & 0xfffffe00u) != 0 || configEpoch(c) == 0)
        return "its box settings are invalid";
    if (load(s.header.boxId) == 0)
        return "it has no box identity";
    for (auto& line : s.lines)
        if (load(line.base) > load(line.head))
            return "its call counters are inconsistent";
    return {};
}

void resetState(State& s)
{
    // Readers compare the config word first: clearing it sends them to
    // their slow path, which finds the magic gone and waits for the reset.
    store(s.header.magic, 0);
    store(s.header.config, 0);
    for (auto& line : s.lines) {
        store(line.head, 0);
        store(line.base, 0);
        for (auto& r : line.reserved)
            store(r, 0);
        for (auto& slot : line.ring) {
            store(slot.seq, 0);
            store(slot.text[0], 0);
            store(slot.text[1], 0);
        }
    }
    for (auto& r : s.header.reserved)
        store(r, 0);
    store(s.header.typeInfo, 0);
    uint64_t id = 0;
    while (id == 0)
        id = randomWord();
    store(s.header.boxId, id);
    // A random epoch, so that a reader of the old state cannot mistake the
    // new one for it.
    uint32_t epoch = static_cast<uint32_t>(randomWord());
    if (epoch == 0)
        epoch = 1;
    store(s.header.format, kFormat);
    store(s.header.config, packConfig(epoch, true, kDefaultLines));
    store(s.header.magic, kMagic);
}

void packText(std::string_view number, uint64_t out[2])
{
    char bytes[16] = {};
    std::memcpy(bytes, number.data(), number.size() < 15 ? number.size() : 15);
    std::memcpy(out, bytes, 16);
}

std::unique_ptr<SimBox> SimBox::open(const Diag& diag, std::string* error, Wait wait)
{
    auto dir = openStateDir(diag, error);
    if (!dir)
        return nullptr;
    const std::string path = dir->path + "/" + kFileName;
    int fd = ::openat(dir->fd, kFileName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    const int openErr = errno;
    ::close(dir->fd);
    if (fd < 0) {
        *error = openErr == ELOOP ? path + " is a symbolic link; refusing to use it"
                                  : "cannot open " + path + ": " + std::strerror(openErr);
        return nullptr;
    }
    auto fail = [&](std::string why) {
        *error = std::move(why);
        ::close(fd);
        return nullptr;
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return fail("cannot examine " + path + ": " + std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        return fail(path + " is not a regular file; refusing to use it");
    if (st.st_uid != ::geteuid())
        return fail(path + " belongs to another user (uid " + std::to_string(st.st_uid) +
                    "); refusing to use it");
    if ((st.st_mode & 077) != 0) {
        if (::fchmod(fd, 0600) != 0)
            return fail(path + " is readable by other users and cannot be made private");
        diag(path + " was open to other users; it has been made private (0600)");
    }
    if (!lockFile(fd, wait))
        return fail(errno == EWOULDBLOCK ? "the simulated box " + path + " is locked by another process"
                                         : "cannot lock " + path + ": " + std::strerror(errno));
    if (::fstat(fd, &st) != 0)
        return fail("cannot examine " + path + ": " + std::strerror(errno));
    const bool fresh = st.st_size == 0;
    std::string sizeReason;
    if (!fresh && static_cast<uint64_t>(st.st_size) != kFileSize)
        sizeReason = "it is " + std::to_string(st.st_size) + " bytes long instead of " +
                     std::to_string(kFileSize);
    // Grow (or cut) the file to its size before mapping it, so that no
    // access through the mapping can go past the end of the file.
    if (static_cast<uint64_t>(st.st_size) != kFileSize && ::ftruncate(fd, kFileSize) != 0)
        return fail("cannot size " + path + ": " + std::strerror(errno));
    void* map = ::mmap(nullptr, kFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED)
        return fail("cannot map " + path + ": " + std::strerror(errno));
    auto* state = static_cast<State*>(map);
    if (fresh) {
        resetState(*state);
    } else {
        std::string reason = sizeReason.empty() ? damageReason(*state) : sizeReason;
        if (!reason.empty()) {
            resetState(*state);
            diag("the state file " + path + " of the simulated box was damaged (" + reason +
                 "); it has been reset to an empty plugged-in box of " +
                 std::to_string(kDefaultLines) + " lines");
        }
    }
    ::flock(fd, LOCK_UN);
    return std::unique_ptr<SimBox>(new SimBox(fd, state, path, st.st_dev, st.st_ino));
}

SimBox::SimBox(int fd, State* state, std::string path, dev_t dev, ino_t ino)
    : fd_(fd), state_(state), path_(std::move(path)), dev_(dev), ino_(ino)
{
}

SimBox::~SimBox()
{
    ::munmap(state_, kFileSize);
    ::close(fd_);
}

bool SimBox::lockFile(int fd, Wait wait)
{
    for (int waited = 0;; ++waited) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK || wait == Wait::No || waited >= kLockPatienceMs)
            return false;
        ::usleep(1000);
    }
}

void SimBox::unlock() { ::flock(fd_, LOCK_UN); }

void SimBox::checkLocked(const Diag& diag)
{
    std::string reason = damageReason(*state_);
    if (reason.empty())
        return;
    resetState(*state_);
    diag("the state file " + path_ + " of the simulated box was damaged (" + reason +
         "); it has been reset to an empty plugged-in box of " + std::to_string(kDefaultLines) +
         " lines");
}

bool SimBox::repairIfDamaged(const Diag& diag)
{
    if (damageReason(*state_).empty())
        return true;
    if (!lock(Wait::No))
        return false;
    checkLocked(diag);
    unlock();
    return true;
}

template <class F> Outcome SimBox::change(const Diag& diag, F&& f)
{
    if (!lock(Wait::Yes))
        return errno == EWOULDBLOCK ? Outcome::Busy : Outcome::Failed;
    checkLocked(diag);
    Outcome o = f(*state_);
    unlock();
    return o;
}

Outcome SimBox::placeCall(uint32_t line, std::string_view number, const Diag& diag)
{
    return change(diag, [&](State& s) {
        const uint64_t c = load(s.header.config);
        if (line >= configLines(c))
            return Outcome::NoSuchLine;
        if (!configPlugged(c))
            return Outcome::Unplugged;
        LineState& l = s.lines[line];
        const uint64_t n = load(l.head);
        Slot& slot = l.ring[n % kRingSize];
        uint64_t text[2];
        packText(number, text);
        // Sequence word first to 0, then the text, then the sequence: a
        // reader that copied the text checks the word again and drops a
        // copy taken while the slot was rewritten.
        store(slot.seq, 0, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        store(slot.text[0], text[0], std::memory_order_relaxed);
        store(slot.text[1], text[1], std::memory_order_relaxed);
        store(slot.seq, n + 1);
        store(l.head, n + 1);
        return Outcome::Ok;
    });
}

namespace {

// A new model or plug state: every reader drops what it had not read yet.
void changeConfig(State& s, bool plugged, uint32_t lines)
{
    const uint64_t c = load(s.header.config);
    for (auto& l : s.lines)
        store(l.base, load(l.head));
    store(s.header.config, packConfig(nextEpoch(configEpoch(c)), plugged, lines));
}

} // namespace

Outcome SimBox::setLines(uint32_t lines, const Diag& diag)
{
    if (!validLineCount(lines))
        return Outcome::NoSuchLine;
    return change(diag, [&](State& s) {
        const uint64_t c = load(s.header.config);
        if (configLines(c) != lines)
            changeConfig(s, configPlugged(c), lines);
        return Outcome::Ok;
    });
}

Outcome SimBox::setPlugged(bool plugged, const Diag& diag)
{
    return change(diag, [&](State& s) {
        const uint64_t c = load(s.header.config);
        if (configPlugged(c) != plugged)
            changeConfig(s, plugged, configLines(c));
        return Outcome::Ok;
    });
}

void SimBox::recordType(int type)
{
    store(state_->header.typeInfo,
          (static_cast<uint64_t>(::getpid()) << 8) | static_cast<uint64_t>(type & 0xff));
}

Status SimBox::status()
{
    Status st;
    st.path = path_;
    const uint64_t c = load(state_->header.config);
    st.lines = configLines(c);
    st.plugged = configPlugged(c);
    const uint64_t t = load(state_->header.typeInfo);
    st.type = static_cast<int>(t & 0xff);
    st.typePid = static_cast<long>(t >> 8);
    for (int i = 0; i < kMaxLines; ++i)
        st.placed[i] = load(state_->lines[i].head);
    return st;
}

bool SimBox::replacedOnDisk() const
{
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0)
        return false;  // gone: keep the old box until a new one appears
    return st.st_dev != dev_ || st.st_ino != ino_;
}

} // namespace cidbox::sim
