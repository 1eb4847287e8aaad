// SPDX-License-Identifier: MIT
// Waits for a device node to (re)appear: inotify on the folders whose change
// can bring the path back (its own folder, the nearest existing one above it
// when that is gone too, as /dev/serial/by-id is while no USB modem is
// plugged in, and the folder of a symbolic link's target). A replugged modem
// is then reopened at once instead of at the next back-off step.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace cidbox::modem {

class DeviceWatch {
public:
    explicit DeviceWatch(std::string path);
    ~DeviceWatch();
    DeviceWatch(const DeviceWatch&) = delete;
    DeviceWatch& operator=(const DeviceWatch&) = delete;

    // The device node is there (a symbolic link is followed).
    bool present() const;

    enum class Outcome { Changed, Timeout, Stopped };
    // Waits until something that may concern the path happens (a node or link
    // of a watched name created, removed, moved, or its attributes changed:
    // udev sets the group after creating the node), until TIMEOUT, or until
    // WAKE_FD is readable. Without inotify it only waits for the time-out.
    Outcome wait(std::chrono::milliseconds timeout, int wakeFd);

private:
    void arm();
    bool armOnce(); // false when the paths changed while it looked
    void disarm();

    struct Watch {
        int wd;
        std::string name; // the entry of that folder we wait for
    };
    std::string path_;
    int fd_ = -1;
    std::vector<Watch> watches_;
};

} // namespace cidbox::modem
