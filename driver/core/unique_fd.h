// SPDX-License-Identifier: MIT
// An owned file descriptor: closed when its owner goes, on every path, so
// that no error branch has to remember to close it.
#pragma once

#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace cidbox {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

    // Gives up ownership without closing.
    int release() { return std::exchange(fd_, -1); }

    void reset(int fd = -1)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

    // Moves the descriptor above standard input, output and error: a file
    // of the library that lands on one of them (in a program started with
    // it closed) would get the program's output written into it.
    UniqueFd& aboveStdio()
    {
        if (fd_ >= 0 && fd_ <= 2) {
            const int moved = ::fcntl(fd_, F_DUPFD_CLOEXEC, 3);
            if (moved >= 0)
                reset(moved);
        }
        return *this;
    }

private:
    int fd_ = -1;
};

} // namespace cidbox
