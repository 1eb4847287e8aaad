// SPDX-License-Identifier: MIT
#include "instance_lock.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace tester {

SessionInstanceLock::SessionInstanceLock(std::string name) : name_(std::move(name)) {}

InstanceLock::Result SessionInstanceLock::acquire()
{
    if (fd_ >= 0)
        return Result::Acquired;
    // The XDG rules: a relative XDG_RUNTIME_DIR is to be ignored.
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    if (dir && dir[0] == '/')
        return lockFile(dir);
    return bindAbstractSocket();
}

InstanceLock::Result SessionInstanceLock::lockFile(const std::string& dir)
{
    const std::string path = dir + "/" + name_ + ".lock";
    // O_NOFOLLOW: never lock (or create) through a planted symbolic link.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return Result::Failed;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        return error == EWOULDBLOCK ? Result::AlreadyHeld : Result::Failed;
    }
    fd_ = fd; // kept open until the process ends, like the mutex handle
    return Result::Acquired;
}

InstanceLock::Result SessionInstanceLock::bindAbstractSocket()
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Result::Failed;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Abstract names start with a zero byte and are not files; the uid keeps
    // users apart.
    const std::string abstractName = name_ + "." + std::to_string(::getuid());
    const size_t length = std::min(abstractName.size(), sizeof(address.sun_path) - 1);
    std::memcpy(address.sun_path + 1, abstractName.data(), length);
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), size) != 0) {
        const int error = errno;
        ::close(fd);
        return error == EADDRINUSE ? Result::AlreadyHeld : Result::Failed;
    }
    fd_ = fd;
    return Result::Acquired;
}

} // namespace tester
