// SPDX-License-Identifier: MIT
#include "core/state_dir.h"

#include "core/errno_text.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace cidbox {
namespace {

std::string octal(unsigned mode)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04o", mode & 07777u);
    return buf;
}

// A folder we may keep private things in: ours, and no one else may
// create, rename or remove entries in it.
struct Base {
    UniqueFd fd;
    std::string path;
};

// Why the opened folder cannot hold our state (empty when it can).
std::string baseProblem(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return std::string("cannot be examined: ") + errnoText(errno);
    if (st.st_uid != ::geteuid())
        return "belongs to another user (uid " + std::to_string(st.st_uid) + ")";
    if ((st.st_mode & 022) != 0)
        return "may be written by other users (mode " + octal(st.st_mode) + ")";
    return {};
}

// Opens an absolute folder path as a base; nothing when it is not there.
std::optional<Base> openBase(const char* path, std::string* problem)
{
    if (path == nullptr || path[0] != '/')
        return std::nullopt;
    UniqueFd fd(::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd)
        return std::nullopt;
    *problem = baseProblem(fd.get());
    if (!problem->empty())
        return std::nullopt;
    return Base{std::move(fd), path};
}

std::string passwdHome()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd pw{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found) != 0 || found == nullptr ||
        pw.pw_dir == nullptr)
        return {};
    return pw.pw_dir;
}

// Opens (creating it 0700 when missing) the folder `name` in `base`,
// without following a symbolic link, and checks it is ours.
std::optional<Base> openChild(const Base& base, const char* name, std::string* error)
{
    const std::string path = base.path + "/" + name;
    if (::mkdirat(base.fd.get(), name, 0700) != 0 && errno != EEXIST) {
        *error = "cannot create the folder " + path + ": " + errnoText(errno);
        return std::nullopt;
    }
    UniqueFd fd(::openat(base.fd.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        if (errno == ELOOP || errno == ENOTDIR)
            *error = path + " is a symbolic link or not a folder; refusing to use it";
        else
            *error = "cannot open the folder " + path + ": " + errnoText(errno);
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        *error = "cannot examine the folder " + path + ": " + errnoText(errno);
        return std::nullopt;
    }
    if (st.st_uid != ::geteuid()) {
        *error = path + " belongs to another user (uid " + std::to_string(st.st_uid) +
                 "); refusing to use it";
        return std::nullopt;
    }
    return Base{std::move(fd), path};
}

// The home folder's cache folder, or nothing (with *error) when neither
// $HOME nor the password database names a home of ours.
std::optional<Base> homeCache(std::string* error)
{
    std::string problem;
    auto home = openBase(std::getenv("HOME"), &problem);
    if (!home) {
        const std::string pw = passwdHome();
        home = openBase(pw.c_str(), &problem);
        if (!home) {
            *error = "no private folder for the simulated box: XDG_RUNTIME_DIR is not set to a "
                     "folder of this user, and the home folder " +
                     (pw.empty() ? std::string("is unknown")
                                 : pw + (problem.empty() ? " cannot be opened" : " " + problem));
            return std::nullopt;
        }
    }
    auto cache = openChild(*home, ".cache", error);
    if (!cache)
        return std::nullopt;
    problem = baseProblem(cache->fd.get());
    if (!problem.empty()) {
        *error = cache->path + " " + problem + "; refusing to use it";
        return std::nullopt;
    }
    return cache;
}

} // namespace

std::optional<StateDir> openStateDir(const Diag& diag, std::string* error)
{
    std::optional<Base> base;
    std::string name;
    std::string problem;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if ((base = openBase(runtime, &problem))) {
        name = "cidbox";
    } else {
        if (!problem.empty())
            diag(std::string("the runtime folder ") + runtime + " (XDG_RUNTIME_DIR) " + problem +
                 "; the simulated box is kept elsewhere");
        std::string tmpProblem;
        if ((base = openBase(std::getenv("TMPDIR"), &tmpProblem))) {
            name = "cidbox-" + std::to_string(::geteuid());
        } else {
            base = homeCache(error);
            if (!base)
                return std::nullopt;
            name = "cidbox";
        }
    }
    auto dir = openChild(*base, name.c_str(), error);
    if (!dir)
        return std::nullopt;
    struct stat st {};
    if (::fstat(dir->fd.get(), &st) != 0) {
        *error = "cannot examine the folder " + dir->path + ": " + errnoText(errno);
        return std::nullopt;
    }
    // Access to a folder is checked at every lookup, so taking the mode
    // back closes it to others for good (the files in it are checked
    // one by one when they are opened).
    if ((st.st_mode & 077) != 0) {
        if (::fchmod(dir->fd.get(), 0700) != 0) {
            *error = dir->path + " is open to other users (mode " + octal(st.st_mode) +
                     ") and cannot be made private: " + errnoText(errno);
            return std::nullopt;
        }
        diag(dir->path + " was open to other users (mode " + octal(st.st_mode) +
             "); it has been made private (0700)");
    }
    return StateDir{std::move(dir->fd), std::move(dir->path)};
}

std::string runtimeFolder()
{
    std::string error;
    auto dir = openStateDir([](const std::string&) {}, &error);
    if (!dir)
        return {};
    return dir->path; // the descriptor closes with dir
}

} // namespace cidbox
