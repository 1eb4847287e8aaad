// SPDX-License-Identifier: MIT
// Looking at and acting on the windows of a display from outside, as a user
// or a window manager would. Each call opens its own connection to
// `display` (":N"); X errors (e.g. a window that went away) never end the
// test, the call just fails.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace cidbox::test {

using WindowId = unsigned long; // an X11 Window

struct WindowClass {
    std::string instance;  // res_name
    std::string className; // res_class
    bool operator==(const WindowClass&) const = default;
};

struct Geometry {
    int x = 0, y = 0; // relative to the root window
    unsigned width = 0, height = 0;
};

struct WindowInfo {
    WindowId id = 0;
    std::string title; // _NET_WM_NAME (UTF-8), else WM_NAME
    WindowClass wmClass;
    bool mapped = false; // viewable
};

// Every window below the root that has a title or a WM_CLASS, top-down.
std::vector<WindowInfo> listWindows(const std::string& display);
// The first mapped window whose title is exactly `titleUtf8`.
std::optional<WindowId> findWindow(const std::string& display, const std::string& titleUtf8,
                                   std::chrono::milliseconds timeout);
// The first window for which `match` holds (mapped or not: check info.mapped).
std::optional<WindowId> findWindow(const std::string& display,
                                   const std::function<bool(const WindowInfo&)>& match,
                                   std::chrono::milliseconds timeout);

std::optional<std::string> windowTitle(const std::string& display, WindowId win);
std::optional<WindowClass> windowClass(const std::string& display, WindowId win);
std::optional<Geometry> geometry(const std::string& display, WindowId win);
bool isMapped(const std::string& display, WindowId win);
bool windowExists(const std::string& display, WindowId win);
// Waits until the window is unmapped or destroyed.
bool waitUntilGone(const std::string& display, WindowId win, std::chrono::milliseconds timeout);

// Asks the window to close as a title-bar close box does (WM_DELETE_WINDOW).
// False when the window does not exist.
bool closeWindow(const std::string& display, WindowId win);

// Gives `win` the keyboard focus and sends it key presses (xdotool key
// names: "Escape", "Return", "alt+s"). There is no window manager under
// Xvfb: after a dialog closes the focus is on the root window, so focus
// before sending keys is what a user's click would do.
bool sendKeys(const std::string& display, WindowId win, const std::vector<std::string>& keys);

// Saves the whole screen as PNG (ImageMagick `import -window root`).
bool screenshot(const std::string& display, const std::filesystem::path& pngPath);

} // namespace cidbox::test
