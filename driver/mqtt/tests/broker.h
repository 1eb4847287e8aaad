// SPDX-License-Identifier: MIT
// A real mosquitto broker for one test: its own folder, a generated config,
// a free loopback port, started and stopped by its PID. restart() brings it
// back on the same port (and with its saved sessions when it persists).
#pragma once

#include <cidbox_test/process.h>
#include <cidbox_test/temp_dir.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>

namespace cidbox::mqtt::testkit {

struct BrokerConfig {
    std::map<std::string, std::string> users; // empty: anonymous clients allowed
    std::string acl;                          // the ACL file's text; empty: none
    // Sessions, their queued calls and retained messages kept over a
    // restart, as the README recommends: saved on a clean stop and every
    // 5 s.
    bool persistence = false;
    std::string caFile, certFile, keyFile; // all set: the listener speaks TLS
};

class Broker {
public:
    static bool available(); // mosquitto and mosquitto_sub installed

    explicit Broker(BrokerConfig config = {});
    ~Broker();
    Broker(const Broker&) = delete;
    Broker& operator=(const Broker&) = delete;

    int port() const { return port_; }
    std::string url(const std::string& scheme = "mqtt") const; // scheme://127.0.0.1:PORT
    int pid() const { return server_ ? server_->pid() : -1; }
    // Still running, and still the one listening on port().
    bool alive();

    void stop();    // SIGTERM and wait: a clean stop that saves its state
    void kill();    // SIGKILL
    void restart(); // starts again on the same port; waits until it accepts
    std::string log() const;
    // The broker's saved state as it is on disk ("" before its first save).
    std::string savedState() const;

private:
    void start();

    BrokerConfig config_;
    cidbox::test::TempDir dir_;
    int port_ = 0;
    std::optional<cidbox::test::Process> server_;
};

// Runs mosquitto_sub against the broker and answers what it printed
// (`-v`: "TOPIC PAYLOAD" lines): waits for `count` messages or `timeout`.
std::string subscribe(const Broker& broker, const std::string& topic, int count,
                      std::chrono::milliseconds timeout,
                      const std::vector<std::string>& extra = {});
// mosquitto_pub of one message; true when it was sent.
bool publish(const Broker& broker, const std::string& topic, const std::string& payload,
             bool retain = false);

} // namespace cidbox::mqtt::testkit
