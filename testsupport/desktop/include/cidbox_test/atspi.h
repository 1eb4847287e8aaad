// SPDX-License-Identifier: MIT
// Reading and pressing the controls of a running program through the
// accessibility bus (AT-SPI), as a screen reader does.
#pragma once

#include <cidbox_test/environment.h>
#include <cidbox_test/process.h>
#include <cidbox_test/program_env.h>
#include <cidbox_test/temp_dir.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cidbox::test {

std::filesystem::path atspiScript(); // testsupport/atspi/atspi_dump.py
std::filesystem::path python3();     // the python3 that has pyatspi

// One node of a dumped accessible tree (see atspi_dump.py).
struct AccessibleNode {
    std::string role; // "push button", "label", "list item", "frame" ...
    std::string name; // the visible text of labels, buttons, list items, window titles
    std::string id;   // accessible id when the toolkit gives one, else ""
    std::optional<std::string> text;  // contents of text objects (line edits)
    std::vector<std::string> states;  // "enabled", "selected", "focused", "showing" ...
    std::vector<std::string> actions; // "Press", "Toggle", "ShowMenu" ...
    std::vector<AccessibleNode> children;

    bool hasState(std::string_view state) const;
    // Depth-first, this node included.
    const AccessibleNode* find(const std::function<bool(const AccessibleNode&)>& match) const;
    const AccessibleNode* findByName(std::string_view name, std::string_view role = {}) const;
    std::vector<const AccessibleNode*>
    findAll(const std::function<bool(const AccessibleNode&)>& match) const;
    std::vector<const AccessibleNode*> findAllByRole(std::string_view role) const;

    // nullopt when `json` is not a tree as atspi_dump.py prints it.
    static std::optional<AccessibleNode> fromJson(const std::string& json);
};

// A private session bus (dbus-run-session) whose AT-SPI bus starts on
// demand. Programs started through it are visible to the dump script.
class AtSpiSession {
public:
    // dbus-run-session, the AT-SPI bus launcher and python3 with pyatspi.
    static bool available();

    AtSpiSession();  // throws std::runtime_error when the bus does not start
    ~AtSpiSession(); // ends the bus and everything it started
    AtSpiSession(const AtSpiSession&) = delete;
    AtSpiSession& operator=(const AtSpiSession&) = delete;

    const std::string& busAddress() const { return address_; }

    // `env` joined to the session: its bus, QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1,
    // never AT_SPI_BUS_ADDRESS (with it Qt keeps its bridge off).
    Environment join(Environment env) const;
    Process start(const ProgramEnv& env, const std::filesystem::path& program,
                  std::vector<std::string> args = {}) const;

    // The application's tree (its name is Qt's application name, by default
    // the program's file name); waits up to `timeout` for it to appear.
    std::optional<AccessibleNode>
    dump(const std::string& app,
         std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    std::string dumpJson(const std::string& app,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // Dumps until `match` holds for the tree; the last tree, or nullopt on timeout.
    std::optional<AccessibleNode>
    waitForTree(const std::string& app, const std::function<bool(const AccessibleNode&)>& match,
                std::chrono::milliseconds timeout) const;

    struct PressResult {
        bool found = false;   // a node with that name (and role) and an action was there
        bool replied = false; // false when its handler runs a modal dialog
    };
    // Presses the first node named `name` (menu items without their "&":
    // "初始化(I)"), optionally of `role`. Does not wait for a modal
    // handler; a button's click arrives about 100 ms later.
    PressResult press(const std::string& app, const std::string& name, const std::string& role = {},
                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    // A listener for events of `types` ("object:state-changed", "focus:" ...),
    // registered on the accessibility bus before this returns, as a screen
    // reader's: programs started after it send those events. Its stdout has
    // one JSON line an event (type, detail1, role and name of the source).
    // Throws std::runtime_error when it does not register in time.
    Process watch(const std::vector<std::string>& types,
                  std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;

private:
    Process runScript(const std::vector<std::string>& args) const;

    TempDir dir_;
    std::optional<Process> bus_;
    std::string address_;
    int holderPid_ = -1; // the process whose end ends the session
};

#define CIDBOX_REQUIRE_ATSPI()                                                               \
    do {                                                                                     \
        if (!::cidbox::test::AtSpiSession::available())                                      \
            GTEST_SKIP() << "AT-SPI is not installed (dbus, at-spi2-core, python3-pyatspi)"; \
    } while (0)

} // namespace cidbox::test
