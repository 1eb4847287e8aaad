// SPDX-License-Identifier: MIT
#include "sim_box.h"

#include "core/errno_text.h"
#include "core/state_dir.h"

#include "cidbox.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace cidbox::sim {
namespace {

constexpr const char* kFileName = "sim-box";
// A state file being made has a name with this prefix until it is renamed
// into place; its maker holds its flock all that time.
constexpr std::string_view kTempPrefix = "sim-box.new-";
// Making one takes milliseconds: one this old whose lock no one holds was
// left by a process killed before it could rename it.
constexpr time_t kStaleTempSeconds = 60;

uint64_t randomWord()
{
    uint64_t v = 0;
    if (::getrandom(&v, sizeof v, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof v)) {
        timespec ts{};
        ::clock_gettime(CLOCK_REALTIME, &ts);
        v = (static_cast<uint64_t>(ts.tv_nsec) << 20) ^ static_cast<uint64_t>(ts.tv_sec) ^
            (static_cast<uint64_t>(::getpid()) << 40);
    }
    return v;
}

uint32_t nextEpoch(uint32_t e)
{
    return e == 0xffffffffu ? 1 : e + 1;
}

std::string octalMode(unsigned mode)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04o", mode & 07777u);
    return buf;
}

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
            store(slot.check, 0);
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
    char bytes[CIDBOX_BUFFER_SIZE] = {};
    std::memcpy(bytes, number.data(),
                number.size() < CIDBOX_NUMBER_MAX ? number.size() : CIDBOX_NUMBER_MAX);
    std::memcpy(out, bytes, CIDBOX_BUFFER_SIZE);
}

namespace {

std::string hex(uint64_t v)
{
    char buf[20];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

// Reserves the file's blocks, so that writing through the mapping can
// never meet a full file system (which would raise SIGBUS). 0 or an errno.
int reserve(int fd)
{
    int e;
    do
        e = ::posix_fallocate(fd, 0, static_cast<off_t>(kFileSize));
    while (e == EINTR);
    return e;
}

std::string reserveError(const std::string& path, int e)
{
    if (e == ENOSPC || e == EDQUOT)
        return "there is no room for the state file " + path + " of the simulated box (" +
               errnoText(e) + ")";
    return "cannot reserve room for " + path + ": " + errnoText(e);
}

struct Opened {
    UniqueFd fd;
    std::unique_ptr<GuardedMapping> map;
    struct stat st;
};

enum class Place { IfAbsent, Replace };

// Removes the half-made state files that killed processes left behind: ours,
// old, and with no live maker holding their lock.
void removeStaleTemps(int dirFd)
{
    UniqueFd listFd(::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR* dir = listFd ? ::fdopendir(listFd.get()) : nullptr;
    if (dir == nullptr)
        return;
    listFd.release(); // closedir closes it
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(dir))
        if (std::string_view(e->d_name).starts_with(kTempPrefix))
            names.emplace_back(e->d_name);
    ::closedir(dir);
    if (names.empty())
        return;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    for (const std::string& name : names) {
        UniqueFd fd(::openat(dirFd, name.c_str(),
                             O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
        struct stat st {};
        if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid() || now.tv_sec - st.st_mtim.tv_sec < kStaleTempSeconds)
            continue;
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
            continue; // its maker still runs
        // Still the file that was checked, under the same name.
        struct stat named {};
        if (::fstatat(dirFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == st.st_dev && named.st_ino == st.st_ino)
            ::unlinkat(dirFd, name.c_str(), 0);
    }
}

// A half-made state file's name, removed when its maker gives up, also on
// an exception (out of memory): none is left behind for others to clear.
struct HalfMade {
    HalfMade(int dir, const std::string& file) : dirFd(dir), name(file) {}
    int dirFd;
    const std::string& name;
    bool inPlace = false;
    ~HalfMade()
    {
        if (!inPlace)
            ::unlinkat(dirFd, name.c_str(), 0);
    }
    HalfMade(const HalfMade&) = delete;
    HalfMade& operator=(const HalfMade&) = delete;
};

// Makes a state file under a name of its own, sized, reserved and holding
// an empty box, and only then puts it in place: no process ever sees a
// state file half made. *exists tells that IfAbsent found one there.
std::optional<Opened> makeFresh(int dirFd, const std::string& path, Place place, bool* exists,
                                std::string* error)
{
    removeStaleTemps(dirFd);
    const std::string tmp = std::string(kTempPrefix) + hex(randomWord());
    UniqueFd fd(
        ::openat(dirFd, tmp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    fd.aboveStdio();
    if (!fd) {
        *error = "cannot create the state file " + path + ": " + errnoText(errno);
        return std::nullopt;
    }
    HalfMade halfMade(dirFd, tmp);
    // Held until the file is in place: a lock no one holds marks a
    // half-made file whose maker is gone.
    ::flock(fd.get(), LOCK_EX | LOCK_NB);
    auto drop = [&](std::string why) -> std::optional<Opened> {
        *error = std::move(why);
        return std::nullopt;
    };
    if (::fchmod(fd.get(), 0600) != 0)
        return drop("cannot make " + path + " private: " + errnoText(errno));
    if (const int e = reserve(fd.get()))
        return drop(reserveError(path, e));
    std::string mapError;
    auto map = GuardedMapping::map(fd.get(), kFileSize, &mapError);
    if (!map)
        return drop("cannot map " + path + ": " + mapError);
    resetState(*static_cast<State*>(map->data()));
    int r = ::renameat2(dirFd, tmp.c_str(), dirFd, kFileName,
                        place == Place::IfAbsent ? RENAME_NOREPLACE : 0);
    if (r != 0 && errno == EINVAL && place == Place::IfAbsent) {
        // A file system without RENAME_NOREPLACE: a link fails as well when
        // the name is taken.
        r = ::linkat(dirFd, tmp.c_str(), dirFd, kFileName, 0);
        if (r == 0)
            ::unlinkat(dirFd, tmp.c_str(), 0);
    }
    halfMade.inPlace = r == 0;
    if (r != 0) {
        *exists = errno == EEXIST;
        return drop("cannot put the state file " + path + " in place: " + errnoText(errno));
    }
    ::flock(fd.get(), LOCK_UN);
    Opened o{std::move(fd), std::move(map), {}};
    if (::fstat(o.fd.get(), &o.st) != 0) {
        *error = "cannot examine " + path + ": " + errnoText(errno);
        return std::nullopt;
    }
    return o;
}

} // namespace

std::unique_ptr<SimBox> SimBox::open(const Diag& diag, std::string* error, LockPatience patience)
{
    auto dir = openStateDir(diag, error);
    if (!dir)
        return nullptr;
    const int dirFd = dir->fd.get();
    const std::string path = dir->path + "/" + kFileName;
    auto made = [&](Opened o) {
        return std::unique_ptr<SimBox>(
            new SimBox(std::move(o.fd), std::move(o.map), path, o.st.st_dev, o.st.st_ino));
    };
    // A few rounds: another process may make or replace the file meanwhile.
    for (int round = 0; round < 8; ++round) {
        UniqueFd fd(
            ::openat(dirFd, kFileName, O_RDWR | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
        const int openErrno = errno;
        fd.aboveStdio();
        errno = openErrno;
        if (!fd && errno == ENOENT) {
            bool exists = false;
            if (auto fresh = makeFresh(dirFd, path, Place::IfAbsent, &exists, error))
                return made(std::move(*fresh));
            if (exists)
                continue;
            return nullptr;
        }
        if (!fd) {
            *error = errno == ELOOP ? path + " is a symbolic link; refusing to use it"
                                    : "cannot open " + path + ": " + errnoText(errno);
            return nullptr;
        }
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0) {
            *error = "cannot examine " + path + ": " + errnoText(errno);
            return nullptr;
        }
        if (!S_ISREG(st.st_mode)) {
            *error = path + " is not a regular file; refusing to use it";
            return nullptr;
        }
        if (!lockFile(fd.get(), patience)) {
            *error = errno == EWOULDBLOCK
                         ? "the simulated box " + path + " is locked by another process"
                         : "cannot lock " + path + ": " + errnoText(errno);
            return nullptr;
        }
        // Whoever held the lock may have put another file in its place.
        struct stat now {};
        if (::fstatat(dirFd, kFileName, &now, AT_SYMLINK_NOFOLLOW) != 0 ||
            now.st_dev != st.st_dev || now.st_ino != st.st_ino)
            continue;
        if (::fstat(fd.get(), &st) != 0) {
            *error = "cannot examine " + path + ": " + errnoText(errno);
            return nullptr;
        }
        // A second name would make every write land in another file too.
        if (st.st_nlink != 1) {
            *error = path + " has " + std::to_string(st.st_nlink) +
                     " names (hard links); refusing to use it";
            return nullptr;
        }
        // Whoever opened the file while it was not private keeps that
        // descriptor whatever its mode becomes: put a new file in its place,
        // so that old descriptors lead to a file no one uses.
        if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
            bool exists = false;
            auto fresh = makeFresh(dirFd, path, Place::Replace, &exists, error);
            if (!fresh)
                return nullptr;
            diag(path +
                 (st.st_uid != ::geteuid()
                      ? " belonged to another user (uid " + std::to_string(st.st_uid) + ")"
                      : " was open to other users (mode " + octalMode(st.st_mode) + ")") +
                 "; it has been replaced by a new private file (0600)");
            return made(std::move(*fresh));
        }
        const bool empty = st.st_size == 0;
        std::string sizeReason;
        if (!empty && static_cast<uint64_t>(st.st_size) != kFileSize)
            sizeReason = "it is " + std::to_string(st.st_size) + " bytes long instead of " +
                         std::to_string(kFileSize);
        // Grow (or cut) the file to its size and reserve its blocks before
        // mapping it, so that no access through the mapping can go past the
        // end of the file or meet a full file system.
        if (static_cast<uint64_t>(st.st_size) != kFileSize &&
            ::ftruncate(fd.get(), kFileSize) != 0) {
            *error = "cannot size " + path + ": " + errnoText(errno);
            return nullptr;
        }
        if (const int e = reserve(fd.get())) {
            *error = reserveError(path, e);
            return nullptr;
        }
        std::string mapError;
        auto map = GuardedMapping::map(fd.get(), kFileSize, &mapError);
        if (!map) {
            *error = "cannot map " + path + ": " + std::move(mapError);
            return nullptr;
        }
        auto* state = static_cast<State*>(map->data());
        if (empty) {
            resetState(*state);
        } else {
            std::string reason = sizeReason.empty() ? damageReason(*state) : sizeReason;
            if (!reason.empty()) {
                resetState(*state);
                diag("the state file " + path + " of the simulated box was damaged (" +
                     std::move(reason) + "); it has been reset to an empty plugged-in box of " +
                     std::to_string(kDefaultLines) + " lines");
            }
        }
        ::flock(fd.get(), LOCK_UN);
        return made(Opened{std::move(fd), std::move(map), st});
    }
    *error = "the state file " + path + " keeps being replaced by other processes";
    return nullptr;
}

SimBox::SimBox(UniqueFd fd, std::unique_ptr<GuardedMapping> map, std::string path, dev_t dev,
               ino_t ino)
    : fd_(std::move(fd)),
      map_(std::move(map)),
      state_(static_cast<State*>(map_->data())),
      path_(std::move(path)),
      dev_(dev),
      ino_(ino)
{}

SimBox::~SimBox() = default;

bool SimBox::lockFile(int fd, LockPatience patience)
{
    for (int waited = 0;; ++waited) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno == EINTR)
            continue;
        const int limitMs = patience == LockPatience::Full    ? kLockPatienceMs
                            : patience == LockPatience::Brief ? kBriefLockPatienceMs
                                                              : 0;
        if (errno != EWOULDBLOCK || waited >= limitMs)
            return false;
        ::usleep(1000);
    }
}

void SimBox::unlock()
{
    ::flock(fd_.get(), LOCK_UN);
}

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
    if (!lock(LockPatience::None))
        return false;
    checkLocked(diag);
    unlock();
    return true;
}

template <class F> Outcome SimBox::change(const Diag& diag, F&& f)
{
    if (!lock(LockPatience::Full))
        return errno == EWOULDBLOCK ? Outcome::Busy : Outcome::Failed;
    checkLocked(diag);
    Outcome o = f(*state_);
    unlock();
    // The file was cut short under us: what was written is lost.
    if (faulted()) {
        diag("the state file " + path_ +
             " of the simulated box was cut short while in use; nothing changed");
        return Outcome::Failed;
    }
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
        // Sequence word first to 0, then the text and its check, then the
        // sequence: a reader that copied the slot checks the word again and
        // drops a copy taken while the slot was rewritten.
        store(slot.seq, 0, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        store(slot.text[0], text[0], std::memory_order_relaxed);
        store(slot.text[1], text[1], std::memory_order_relaxed);
        store(slot.check, slotCheck(load(s.header.boxId), line, n + 1, text[0], text[1]),
              std::memory_order_relaxed);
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
        return Outcome::BadLineCount;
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

Status SimBox::status(const Diag& diag)
{
    // Under the lock, so that no writer of ours is halfway; the config
    // word is read once and every count bounded all the same, as a process
    // that ignores the lock may write anything at any time.
    const bool locked = lock(LockPatience::Full);
    if (locked)
        checkLocked(diag);
    Status st;
    st.path = path_;
    const uint64_t c = load(state_->header.config);
    st.lines = configLines(c) < static_cast<uint32_t>(kMaxLines) ? configLines(c) : kMaxLines;
    st.plugged = configPlugged(c);
    const uint64_t t = load(state_->header.typeInfo);
    st.type = static_cast<int>(t & 0xff);
    st.typePid = static_cast<long>(t >> 8);
    for (uint32_t i = 0; i < st.lines; ++i)
        st.placed[i] = load(state_->lines[i].head);
    if (locked)
        unlock();
    return st;
}

bool SimBox::replacedOnDisk() const
{
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0)
        return false; // gone: keep the old box until a new one appears
    return st.st_dev != dev_ || st.st_ino != ino_;
}

} // namespace cidbox::sim
