// SPDX-License-Identifier: MIT
// The single-instance lock "RunOnlyOneInstance": held by the first running
// copy of Test for the user's session until its process ends. The kernel
// drops it with the process, also after kill -9, so it never goes stale.
#pragma once

#include <string>

namespace tester {

class InstanceLock {
public:
    enum class Result { Acquired, AlreadyHeld, Failed };
    virtual ~InstanceLock() = default;
    // Takes the lock; once acquired it is kept until the process ends.
    virtual Result acquire() = 0;
};

// The lock of the user's session: flock(2) on a file of that name in
// $XDG_RUNTIME_DIR (private to the user and the session). Without a usable
// XDG_RUNTIME_DIR, an abstract Unix socket named after the lock and the
// user id, which the kernel also frees with the process.
class SessionInstanceLock final : public InstanceLock {
public:
    explicit SessionInstanceLock(std::string name = "RunOnlyOneInstance");
    ~SessionInstanceLock() override = default; // the descriptor stays open on purpose
    SessionInstanceLock(const SessionInstanceLock&) = delete;
    SessionInstanceLock& operator=(const SessionInstanceLock&) = delete;

    Result acquire() override;

private:
    Result lockFile(const std::string& dir);
    Result bindAbstractSocket();

    std::string name_;
    int fd_ = -1;
};

} // namespace tester
