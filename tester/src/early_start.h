// SPDX-License-Identifier: MIT
// Start-up work of Test that need not hold up its window: each part runs on
// a thread of its own beside the application object's and the window's
// construction, and is ready, or nearly, when Qt first asks for it. What
// they fill is Qt's and fontconfig's own, safe from any thread; the window
// asks for it as before and, where a part is not yet done, waits for it.
// The threads read the environment (fontconfig, libdbus) while the main
// thread only reads it too: nothing at start-up sets a variable.
#pragma once

#include <atomic>
#include <functional>
#include <future>
#include <thread>

namespace tester {

// The fonts: fontconfig's set-up (its configuration, some seventy files, and
// its font caches) from before the application object, which connects to
// the display and uses no font meanwhile; then, once the application
// object exists, Test's built-in Song face and Qt's font database, which
// lists every installed face.
class FontLoader {
public:
    FontLoader(); // before the application object
    ~FontLoader();
    FontLoader(const FontLoader&) = delete;
    FontLoader& operator=(const FontLoader&) = delete;

    // The application object exists: the built-in Song face is registered
    // and Qt's font database filled next, on the thread. Returns once
    // fontconfig is set up: a thread that used it before then would set up
    // a second one of its own.
    void applicationReady();
    // Before the application object ends.
    void wait();

private:
    std::promise<bool> ready_;
    std::promise<void> configured_;
    std::future<void> configuredFuture_ = configured_.get_future();
    std::thread thread_;
};

// Whether the platform Qt is going to choose speaks AT-SPI on the session
// bus, from the environment alone, before the application object exists:
// QT_QPA_PLATFORM's first platform (Qt takes a list separated by ";", each
// name with its ":" options) is xcb or a Wayland one, or, without one, a
// display is named for Qt's default desktop platform; and no accessibility
// bus is named (AT_SPI_BUS_ADDRESS), which the bridge then uses without the
// session bus. A "-platform" argument is not looked at: with one that
// names another platform the connection is made and goes unused.
bool bridgeWillUseSessionBus(const char* qpaPlatform, const char* display,
                             const char* waylandDisplay, const char* atSpiBusAddress);

// The session-bus connection of Qt's accessibility bridge, made on a thread
// from the top of main, beside the application object's connection to the
// display. The bridge starts when the first control reports a change to it
// (or at startBridge()) and waits there for its connection, which without a
// session bus also starts dbus-launch (some 10 ms). Made early, it is ready
// when the bridge asks for it: the bridge then connects to the
// accessibility bus as before, and a screen reader finds the same window.
class SessionBusConnector {
public:
    SessionBusConnector(); // before the application object; decides from the environment
    // With the step that makes the connection (tests give their own), or
    // none: done at once.
    explicit SessionBusConnector(std::function<void()> connect);
    ~SessionBusConnector();
    SessionBusConnector(const SessionBusConnector&) = delete;
    SessionBusConnector& operator=(const SessionBusConnector&) = delete;

    // Whether the connection is made (or failed) by now; never waits.
    bool done() const { return done_.load(std::memory_order_acquire); }

private:
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// Starts Qt's accessibility bridge now, as the first control's change would
// (Qt makes its platform's bridge when it is first asked whether
// accessibility is on): its calls on the session bus then run while the
// font database is filled on its thread, instead of holding up the first
// control that reports a change.
void startBridge();

} // namespace tester
