// SPDX-License-Identifier: MIT
// The wake-up of a reader thread that waits in poll(2) beside its device:
// an eventfd that the stopping thread signals. Once signalled it stays
// readable (nothing drains it): the reader is on its way out.
#pragma once

#include "core/unique_fd.h"

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace cidbox {

class WakeEvent {
public:
    // A fresh eventfd. Without one (no descriptors left) fd() is -1, which
    // poll(2) passes over: the reader then sees its stop flag at its next
    // timeout.
    void open() { fd_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)); }
    void signal() const
    {
        const uint64_t one = 1;
        if (fd_)
            (void)!::write(fd_.get(), &one, sizeof one);
    }
    void close() { fd_.reset(); }
    int fd() const { return fd_.get(); }

private:
    UniqueFd fd_;
};

} // namespace cidbox
