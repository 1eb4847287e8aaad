// SPDX-License-Identifier: MIT
// Start-up work of Test that need not hold up its window: each part runs on
// a thread of its own beside the application object's and the window's
// construction, and is ready, or nearly, when Qt first asks for it.
#pragma once

#include <thread>

namespace tester {

// fontconfig's set-up: reading its configuration (some seventy files) and
// its font caches, the largest part of the first use of a font. Started on
// a thread at once, it runs while the application object connects to the
// display, which uses no font. fontconfig's set-up is safe from any thread,
// but a second thread that finds it unfinished loads one of its own, so
// wait() before the first font is used.
class FontConfigLoader {
public:
    FontConfigLoader();
    ~FontConfigLoader();
    FontConfigLoader(const FontConfigLoader&) = delete;
    FontConfigLoader& operator=(const FontConfigLoader&) = delete;

    void wait();

private:
    std::thread thread_;
};

// The session-bus connection of Qt's accessibility bridge. The bridge
// starts when the first control reports a change to it (a group box's
// title, before the window is shown) and waits there for its connection,
// which without a session bus also starts dbus-launch. Made on a thread
// from the moment the application object exists, the connection is ready
// when the bridge asks for it: the bridge then connects to the
// accessibility bus as before, and a screen reader finds the same window.
// Only on the desktop platforms whose bridge asks for the bus, and when the
// environment names no accessibility bus of its own.
class SessionBusConnector {
public:
    SessionBusConnector(); // after the application object
    ~SessionBusConnector();
    SessionBusConnector(const SessionBusConnector&) = delete;
    SessionBusConnector& operator=(const SessionBusConnector&) = delete;

private:
    std::thread thread_;
};

} // namespace tester
