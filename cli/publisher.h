// SPDX-License-Identifier: MIT
// The network side of `cidbox publish`: keeps a connection to the broker,
// sends the box's state (retained, with a last will that marks it
// offline), each call from the outbox at QoS 1, and Home Assistant's
// discovery config. Calls go out in sequence order; a call leaves the
// outbox only when the broker has acknowledged it.
//
// A broker that dies (SIGKILL, power) loses what it acknowledged since it
// last saved its state. So calls the broker acknowledged in the
// kReplayWindow before a lost connection are sent once more, with the
// waiting ones, when it is back; readers know them by their sequence
// numbers and take each call once.
#pragma once

#include "mqtt/connection.h"
#include "mqtt/messages.h"
#include "outbox.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace cidbox::cli {

// Calls acknowledged this long before a lost connection go out again.
inline constexpr auto kReplayWindow = std::chrono::seconds(10);
// At most this many of them are kept.
inline constexpr size_t kReplayBound = 20000;

struct PublisherOptions {
    mqtt::BoxAddress box;
    mqtt::ClientSettings settings;
    bool haDiscovery = false;
};

class Publisher final : private mqtt::ConnectionEvents {
public:
    Publisher(PublisherOptions options, Outbox& outbox, int lines);
    ~Publisher() override;

    bool start(std::string* why);
    // The box's line count and which lines fail; sent when it changes.
    void setState(int lines, const std::vector<bool>& errors);
    // A call read from the box: into the outbox, then out.
    void addCall(int line, const std::string& number, const std::string& time);
    // Marks the box offline (retained), waits up to `patience` for the
    // broker to take it and everything sent before, and disconnects.
    void stop(std::chrono::milliseconds patience);

private:
    void onConnect(int rc, const std::string& why) override;
    void onDisconnect(const std::string& why) override;
    void onPublish(int mid, int reason) override;

    // Under m_, while connected.
    void sendState();
    void sendDiscovery();
    void sendCall(const mqtt::CallMessage& c);
    int send(const std::string& topic, const std::string& payload, bool retain);
    void say(const std::string& text);

    PublisherOptions options_;
    Outbox& outbox_;
    std::unique_ptr<mqtt::Connection> connection_;
    std::mutex m_;
    std::condition_variable acked_;
    bool connected_ = false;
    bool stopping_ = false;
    mqtt::StateMessage state_;
    int discoveredLines_ = 0;
    std::map<int, mqtt::CallMessage> inFlight_; // mid -> call (seq 0: not a call)
    // Calls the broker acknowledged, oldest first, with when it did.
    std::deque<std::pair<std::chrono::steady_clock::time_point, mqtt::CallMessage>> ackedCalls_;
    std::optional<std::chrono::steady_clock::time_point> lostAt_;
    std::string lastSaid_;
};

} // namespace cidbox::cli
