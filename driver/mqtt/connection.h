// SPDX-License-Identifier: MIT
// One client connection to a broker, kept up by a thread of its own:
// it connects, runs libmosquitto's network loop, and after a loss or a
// refusal connects again with back-off (0.25 s, doubling up to 10 s).
// Nothing here blocks the thread that owns the Connection except stop(),
// which ends the thread (within about 50 ms once any DNS look-up is done).
#pragma once

#include "mqtt/client_settings.h"
#include "mqtt/mqtt_address.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

struct mosquitto;
struct mosquitto_message;

namespace cidbox::mqtt {

// What the connection reports, on its own thread.
class ConnectionEvents {
public:
    virtual ~ConnectionEvents() = default;
    // rc 0: connected; else the broker refused (reason in `why`).
    virtual void onConnect(int rc, const std::string& why) = 0;
    // The connection is gone (`why` says how), or could not be made.
    virtual void onDisconnect(const std::string& why) = 0;
    virtual void onMessage(const mosquitto_message&) {}
    // One granted QoS (or 0x80 and up for a refusal) per topic asked.
    virtual void onSubscribe(int, int, const int*) {}
    virtual void onPublish(int, int) {} // mid, reason code (0x80 and up: refused)
};

struct ConnectionOptions {
    BrokerAddress broker;
    ClientSettings settings;
    std::string clientId;
    bool cleanSession = true;
    bool mqtt5 = false;
    std::string willTopic; // empty: no last will
    std::string willPayload;
};

class Connection {
public:
    Connection(ConnectionOptions options, ConnectionEvents& events);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Sets the client up and starts the thread. False (with *why) when the
    // client cannot be made, e.g. an unreadable CA file.
    bool start(std::string* why);
    // Sends DISCONNECT (the last will is then not sent), ends the thread.
    void stop();

    // For publishing and subscribing from any thread; with a clean session
    // only while connected (the client is made afresh for each connection).
    mosquitto* handle() { return mosq_; }

private:
    bool configure(std::string* why); // options, TLS, last will, callbacks
    int connectAgain();
    void run();

    ConnectionOptions options_;
    ConnectionEvents& events_;
    mosquitto* mosq_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> connected_{false};
    std::mutex m_;
    std::condition_variable cv_;
};

// A fresh client id: PREFIX, the host name and random letters.
std::string randomClientId(const std::string& prefix);

// "the broker mqtt://HOST:PORT refused the connection: not authorised"-style
// text for a CONNACK code (MQTT 3.1.1) or a reason code (MQTT 5).
std::string refusalText(int rc, bool mqtt5);

} // namespace cidbox::mqtt
