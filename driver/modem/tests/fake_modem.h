// SPDX-License-Identifier: MIT
// A voice modem on a pseudo-terminal, for tests: it answers AT commands as a
// real one does (echo, OK/ERROR, a configurable caller-ID command) and
// prints whatever call transcript the test hands it. Unplugging closes the
// pty, which the backend sees exactly like a USB modem pulled out.
//
// Its device is a symbolic link of its own to the pty, removed before the
// pty is closed: a closed pty's number soon belongs to another test's modem,
// and a backend still opening the old path must not reach that one.
#pragma once

#include <cidbox_test/temp_dir.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace cidbox::modem::testkit {

// The stored profile is what ATZ brings back: echo (E), numeric result
// codes (V0: "0" for OK, "4" for ERROR) and quiet (Q1: no result codes).
struct FakeModemConfig {
    std::set<std::string> acceptedCallerId = {"AT+VCID=1"}; // commands that answer OK
    bool echo = true;
    std::string eol = "\r\n"; // what the modem ends its result lines with
    bool numeric = false;
    bool quiet = false;
    std::string afterCallerIdOn; // printed right after the caller-ID command's answer
};

inline FakeModemConfig modemConfig(std::set<std::string> callerId, bool echo, std::string eol,
                                   bool numeric = false, bool quiet = false)
{
    FakeModemConfig c;
    c.acceptedCallerId = std::move(callerId);
    c.echo = echo;
    c.eol = std::move(eol);
    c.numeric = numeric;
    c.quiet = quiet;
    return c;
}

class FakeModem {
public:
    explicit FakeModem(FakeModemConfig config = {});
    ~FakeModem();
    FakeModem(const FakeModem&) = delete;
    FakeModem& operator=(const FakeModem&) = delete;

    // The device to configure: a link to the pty's slave, gone once unplugged.
    const std::string& path() const { return path_; }

    // Writes raw bytes to the line, as the modem would print them.
    void send(const std::string& bytes);
    // Stops answering commands (a hung modem), or starts again.
    void setAnswering(bool on) { answering_ = on; }
    // Closes the pty: the device is gone.
    void unplug();

    // Waits until caller-ID has been switched on (and how often it was).
    bool waitCallerIdOn(std::chrono::milliseconds timeout, int times = 1);
    std::vector<std::string> commands() const;

private:
    void run();
    void answer(const std::string& command);
    void writeRaw(const std::string& bytes);

    FakeModemConfig config_;
    bool echoOn_, numericOn_, quietOn_; // the modem's current settings (reader thread)
    int master_ = -1;
    int slave_ = -1;
    int wake_[2] = {-1, -1};
    std::string folder_; // private, holds only the link
    std::string path_;
    std::atomic<bool> answering_{true};
    std::atomic<bool> stop_{false};
    mutable std::mutex m_;
    std::vector<std::string> commands_;
    int callerIdOn_ = 0;
    std::mutex writeMutex_;
    std::thread thread_;
};

// A symbolic link used as the configured device, re-pointed to a new pty
// to plug a modem back in at the same path.
class DeviceLink {
public:
    explicit DeviceLink(const std::string& linkPath) : link_(linkPath) {}
    ~DeviceLink();
    void pointTo(const std::string& target);
    // The node went away with its link, as udev removes /dev/serial/by-id
    // links (a closed pty's number may soon belong to another program).
    void remove();
    const std::string& path() const { return link_; }

private:
    std::string link_;
};

// A private temporary folder, set as XDG_RUNTIME_DIR for the test.
class TempRuntimeDir {
public:
    TempRuntimeDir();
    const std::string& path() const { return path_; }

private:
    cidbox::test::TempDir dir_{"modem-test"};
    std::string path_;
};

} // namespace cidbox::modem::testkit
