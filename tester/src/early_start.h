// SPDX-License-Identifier: MIT
// Start-up work of Test that need not hold up its window: each part runs on
// a thread of its own beside the application object's and the window's
// construction, and is ready, or nearly, when Qt first asks for it. What
// they fill is Qt's and fontconfig's own, safe from any thread; the window
// asks for it as before and, where a part is not yet done, waits for it.
// The threads read the environment (fontconfig, libdbus) while the main
// thread only reads it too: nothing at start-up sets a variable.
#pragma once

#include <future>
#include <thread>

namespace tester {

// The fonts: fontconfig's set-up (its configuration, some seventy files, and
// its font caches) from before the application object, which connects to
// the display and uses no font meanwhile; then, once the application
// object exists, Qt's font database, which lists every installed face.
class FontLoader {
public:
    FontLoader(); // before the application object
    ~FontLoader();
    FontLoader(const FontLoader&) = delete;
    FontLoader& operator=(const FontLoader&) = delete;

    // The application object exists: once fontconfig is set up (a thread
    // that used it before then would set up a second one of its own), the
    // built-in Song face is registered here, and Qt's font database is
    // filled next on the thread.
    void applicationReady();
    // Before the application object ends.
    void wait();

private:
    std::promise<bool> ready_;
    std::promise<void> configured_;
    std::future<void> configuredFuture_ = configured_.get_future();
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
