// SPDX-License-Identifier: MIT
#include "device_watch.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cidbox::modem {
namespace {

namespace fs = std::filesystem;

// Tells a caller when a device path may have come back, by keeping inotify watches on folders and
// pairing each with the entry name that matters there. Construction arms the watches; wait()
// sleeps on inotify and the wake descriptor together, filters events against the watch list, and
// rearms before it reports a change, since the folders to watch may be different by then. A
// reported change is only a hint: present() gives the actual answer.
constexpr uint32_t kEntryEvents = IN_CREATE | IN_MOVED_TO | IN_ATTRIB | IN_DELETE | IN_MOVED_FROM;
constexpr uint32_t kSelfEvents = IN_DELETE_SELF | IN_MOVE_SELF;

} // namespace

DeviceWatch::DeviceWatch(std::string path) : path_(std::move(path))
{
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    arm();
}

DeviceWatch::~DeviceWatch()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool DeviceWatch::present() const
{
    struct stat st {};
    return ::stat(path_.c_str(), &st) == 0;
}

void DeviceWatch::disarm()
{
    for (const Watch& w : watches_)
        (void)::inotify_rm_watch(fd_, w.wd);
    watches_.clear();
}

void DeviceWatch::arm()
{
    // A folder on the way may appear between finding it missing and
    // watching its parent: then watch again from the deeper folder.
    for (int round = 0; round < 8 && fd_ >= 0; ++round)
        if (armOnce())
            return;
}

bool DeviceWatch::armOnce()
{
    disarm();
    fs::path p = fs::path(path_).lexically_normal();
    // The path itself, then the target of each symbolic link on the way.
    for (int hop = 0; hop < 8 && !p.empty(); ++hop) {
        // Climb to the nearest folder that exists; wait there for the next
        // component of the path.
        fs::path folder = p.parent_path();
        std::string name = p.filename().string();
        bool climbed = false;
        // With /dev/serial/by-id/x and no /dev/serial, two adds fail with ENOENT, name goes from x
        // to by-id to serial, and the watch lands on /dev. The lstat after a climb catches a
        // serial created before that watch existed, which would raise no event.
        while (!folder.empty()) {
            const int wd = ::inotify_add_watch(fd_, folder.c_str(), kEntryEvents | kSelfEvents);
            if (wd >= 0) {
                // A link and its target in one folder get the same descriptor from inotify, so two
                // entries may share wd and differ only in name.
                watches_.push_back({wd, name});
                struct stat st {};
                if (climbed && ::lstat((folder / name).c_str(), &st) == 0)
                    return false;
                break;
            }
            if (errno != ENOENT && errno != ENOTDIR)
                break; // no permission, no watches left
            name = folder.filename().string();
            if (folder == folder.root_path())
                break;
            folder = folder.parent_path();
            climbed = true;
        }
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            break;
        char target[PATH_MAX];
        const ssize_t n = ::readlink(p.c_str(), target, sizeof target - 1);
        if (n <= 0)
            break;
        const fs::path t(std::string(target, static_cast<std::size_t>(n)));
        // A relative target counts from the link's own folder: ../../ttyACM0 in /dev/serial/by-id
        // becomes /dev/ttyACM0.
        p = (t.is_absolute() ? t : p.parent_path() / t).lexically_normal();
    }
    return true;
}

DeviceWatch::Outcome DeviceWatch::wait(std::chrono::milliseconds timeout, int wakeFd)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return Outcome::Timeout;
        pollfd fds[2] = {{wakeFd, POLLIN, 0}, {fd_, POLLIN, 0}};
        // The cast above cuts off part milliseconds, so one is added to avoid waking early: 1.6 ms
        // left gives 2. The cap keeps the value inside int, and the loop goes round again for
        // longer waits.
        const int n = ::poll(fds, fd_ >= 0 ? 2 : 1,
                             static_cast<int>(std::min<long long>(left.count() + 1, 60000)));
        // An interrupted poll leaves revents at their initial zero, so it falls through to the
        // next round.
        if (n < 0 && errno != EINTR)
            return Outcome::Timeout;
        if (fds[0].revents & POLLIN)
            return Outcome::Stopped;
        if (fd_ < 0 || !(fds[1].revents & POLLIN))
            continue;

        alignas(inotify_event) char buf[4096];
        bool changed = false;
        for (ssize_t got; (got = ::read(fd_, buf, sizeof buf)) > 0;) {
            for (char* at = buf; at < buf + got;) {
                const auto* ev = reinterpret_cast<const inotify_event*>(at);
                // Records vary in length: len counts the name together with its padding.
                at += sizeof(inotify_event) + ev->len;
                if (ev->mask & (kSelfEvents | IN_IGNORED | IN_Q_OVERFLOW)) {
                    changed = true;
                    continue;
                }
                const std::string name = ev->len ? std::string(ev->name) : std::string();
                for (const Watch& w : watches_)
                    if (w.wd == ev->wd && w.name == name)
                        changed = true;
            }
        }
        if (changed) {
            // A folder on the way appeared, or a link was re-pointed: watch
            // the next step from now on.
            arm();
            return Outcome::Changed;
        }
    }
}

} // namespace cidbox::modem
