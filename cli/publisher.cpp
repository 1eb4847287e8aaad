// SPDX-License-Identifier: MIT
#include "publisher.h"

#include "ha_discovery.h"

#include <mosquitto.h>

#include <algorithm>
#include <cstdio>

namespace cidbox::cli {

// Sends the box's state and calls to the broker and matches each acknowledgement to what was sent.
// A call goes into the outbox first and is sent at once only while connected; otherwise onConnect
// sends it later with the rest of the backlog. inFlight_ links the message id of each send to its
// call, and onPublish uses it to take the call out of the outbox. m_ guards the state shared by
// the polling side and the connection's callbacks.
Publisher::Publisher(PublisherOptions options, Outbox& outbox, int lines)
    : options_(std::move(options)), outbox_(outbox)
{
    state_.lines = lines;
    state_.online = true;
    state_.errors.assign(static_cast<size_t>(lines), false);
}

// Members declared after connection_, such as m_ and inFlight_, are destroyed before it, so the
// callbacks have to end here first.
Publisher::~Publisher()
{
    if (connection_)
        connection_->stop();
}

bool Publisher::start(std::string* why)
{
    mqtt::ConnectionOptions o;
    o.broker = options_.box.broker;
    o.settings = options_.settings;
    o.clientId = mqtt::randomClientId("cidbox-publish");
    // The broker need not remember a session, because onConnect sends the unacknowledged calls
    // again from the outbox.
    o.cleanSession = true;
    o.mqtt5 = true; // a refused publish is told in its acknowledgement
    o.willTopic = options_.box.stateTopic();
    mqtt::StateMessage offline = state_;
    offline.online = false;
    o.willPayload = mqtt::encodeState(offline);
    connection_ =
        std::make_unique<mqtt::Connection>(o, static_cast<mqtt::ConnectionEvents&>(*this));
    return connection_->start(why);
}

// Drops a text equal to the one just before, so that repeated failed attempts print one line.
void Publisher::say(const std::string& text)
{
    if (text == lastSaid_)
        return;
    lastSaid_ = text;
    std::fprintf(stderr, "cidbox publish: %s\n", text.c_str());
    std::fflush(stderr);
}

// Answers the message id, or 0 when the library did not take the message; libmosquitto's ids start
// at 1. A call that fails here is still in the outbox.
int Publisher::send(const std::string& topic, const std::string& payload, bool retain)
{
    int mid = 0;
    const int rc = mosquitto_publish(connection_->handle(), &mid, topic.c_str(),
                                     static_cast<int>(payload.size()), payload.data(), 1, retain);
    return rc == MOSQ_ERR_SUCCESS ? mid : 0;
}

void Publisher::sendState()
{
    // The empty call has sequence number 0: stop() can wait for its acknowledgement, but onPublish
    // leaves the outbox alone.
    if (const int mid = send(options_.box.stateTopic(), mqtt::encodeState(state_), true))
        inFlight_[mid] = mqtt::CallMessage{};
}

void Publisher::sendDiscovery()
{
    if (!options_.haDiscovery)
        return;
    // Both counts are passed on, the present one and that of the previous run: a box going from 4
    // lines to 2 gives 2 and 4.
    for (const auto& [topic, payload] :
         discoveryConfigs(options_.box, state_.lines, discoveredLines_))
        if (const int mid = send(topic, payload, true))
            inFlight_[mid] = mqtt::CallMessage{};
    discoveredLines_ = state_.lines;
}

void Publisher::sendCall(const mqtt::CallMessage& c)
{
    // The caller holds m_ from the send until the id is entered. An acknowledgement that comes at
    // once waits for m_ in onPublish; otherwise it would find no entry and the call would stay in
    // the outbox.
    if (const int mid = send(options_.box.callTopic(c.line), mqtt::encodeCall(c), false))
        inFlight_[mid] = c;
}

void Publisher::setState(int lines, const std::vector<bool>& errors)
{
    std::lock_guard lock(m_);
    if (lines == state_.lines && errors == state_.errors)
        return;
    state_.lines = lines;
    state_.errors = errors;
    // While disconnected the new state is only stored; onConnect sends it.
    if (connected_) {
        sendState();
        sendDiscovery();
    }
}

void Publisher::addCall(int line, const std::string& number, const std::string& time)
{
    std::lock_guard lock(m_);
    const mqtt::CallMessage c = outbox_.add(line, number, time);
    if (connected_)
        sendCall(c);
}

void Publisher::onConnect(int rc, const std::string& why)
{
    if (rc != 0) {
        say("the broker " + options_.box.broker.url() + " refused the connection: " + why +
            "; trying again (calls wait in the outbox)");
        return;
    }
    // Held until the backlog is sent, so a call from addCall cannot overtake the older ones.
    std::lock_guard lock(m_);
    connected_ = true;
    const size_t waiting = outbox_.waiting();
    say("connected to " + options_.box.broker.url() + " as " + options_.box.prefix + "/" +
        options_.box.name +
        (waiting != 0 ? "; sending " + std::to_string(waiting) + " waiting calls" : ""));
    // Ids from the earlier connection are void: left here, they could match new messages or keep
    // stop() waiting.
    inFlight_.clear();
    sendState();
    sendDiscovery();
    // Every call not yet acknowledged goes out again, and so do those the
    // broker took shortly before the connection was lost (it may have died
    // before it saved them), all in sequence order; readers know a call
    // they already have by its sequence number.
    std::vector<mqtt::CallMessage> calls = outbox_.pending();
    if (lostAt_) {
        // With a loss at second 100, a call acknowledged at 92 goes out again (92 + 10 >= 100),
        // one from 89 does not.
        for (const auto& [at, c] : ackedCalls_)
            if (at + kReplayWindow >= *lostAt_)
                calls.push_back(c);
        // Acknowledged calls can lie between waiting ones: 5 and 7 with 6 and 8 must go out as 5,
        // 6, 7, 8.
        std::sort(calls.begin(), calls.end(),
                  [](const auto& a, const auto& b) { return a.seq < b.seq; });
    }
    ackedCalls_.clear();
    lostAt_.reset();
    for (const auto& c : calls)
        sendCall(c);
}

void Publisher::onDisconnect(const std::string& why)
{
    std::lock_guard lock(m_);
    if (stopping_) {
    } else if (connected_)
        say("lost the broker: " + why + "; calls wait in the outbox");
    else if (lastSaid_.find("refused") == std::string::npos)
        say(why + "; trying again (calls wait in the outbox)");
    // Only the loss of a working connection sets the time; failed attempts after it do not move
    // it.
    if (connected_ && !lostAt_)
        lostAt_ = std::chrono::steady_clock::now();
    connected_ = false;
    acked_.notify_all();
}

void Publisher::onPublish(int mid, int reason)
{
    std::lock_guard lock(m_);
    const auto it = inFlight_.find(mid);
    if (it == inFlight_.end())
        return;
    mqtt::CallMessage call = std::move(it->second);
    inFlight_.erase(it);
    // In MQTT 5, reason codes from 0x80 are failures. The call leaves inFlight_ but not the
    // outbox, so it is tried again at the next connection.
    if (reason >= 0x80) {
        say("the broker does not let this publisher write to " + options_.box.prefix + "/" +
            options_.box.name + "/... (" + mosquitto_reason_string(reason) + "); check its ACL");
    } else if (call.seq != 0) {
        outbox_.acknowledge(call.seq);
        const auto now = std::chrono::steady_clock::now();
        // Trims from the oldest end before adding, so the list never holds more than kReplayBound
        // calls.
        while (!ackedCalls_.empty() && (ackedCalls_.size() >= kReplayBound ||
                                        ackedCalls_.front().first + kReplayWindow < now))
            ackedCalls_.pop_front();
        ackedCalls_.emplace_back(now, std::move(call));
    }
    acked_.notify_all();
}

void Publisher::stop(std::chrono::milliseconds patience)
{
    if (!connection_)
        return;
    {
        std::unique_lock lock(m_);
        stopping_ = true;
        if (connected_) {
            // Sent explicitly because a normal disconnect makes the broker discard the last will.
            state_.online = false;
            sendState();
            // The wait releases m_, so onPublish can empty inFlight_; a lost connection ends it
            // early.
            acked_.wait_for(lock, patience, [this] { return inFlight_.empty() || !connected_; });
        }
    }
    // Called without m_, which onDisconnect needs.
    connection_->stop();
}

} // namespace cidbox::cli
