// SPDX-License-Identifier: MIT
#include "mqtt/connection.h"

#include "core/errno_text.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <random>
#include <unistd.h>

namespace cidbox::mqtt {
namespace {

// Keeps one MQTT client connected from a thread of its own and passes what happens to the owner's
// event object. Starting creates and configures the libmosquitto client, then launches the thread,
// which connects, turns the network loop and, after a failure, waits and tries again. The
// library's callbacks run inside that loop, so events arrive on this thread, not the owner's. An
// atomic connected flag links the callbacks to the loop, and stopping sets another flag, wakes the
// thread and joins it.
constexpr int kKeepAliveSeconds = 30;
// The wait doubles after each failed try: 250 ms, 500 ms, 1 s, 2 s, 4 s, 8 s, then 10 s from there
// on.
constexpr auto kFirstBackOff = std::chrono::milliseconds(250);
constexpr auto kMaxBackOff = std::chrono::seconds(10);
// The stop flag is looked at between turns, so this also bounds how long an idle connection takes
// to notice it.
constexpr int kLoopTimeoutMs = 50;

void libInit()
{
    // The library's set-up is global, so it runs once per process even when several connections
    // start together.
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

// The pointer is the one given to mosquitto_new and again to mosquitto_reinitialise; both must
// pass the Connection itself.
Connection* self(void* obj)
{
    return static_cast<Connection*>(obj);
}

std::string errorText(int rc)
{
    // This code means that the cause is in errno, so call this before anything else can change
    // errno.
    if (rc == MOSQ_ERR_ERRNO)
        return errnoText(errno);
    return mosquitto_strerror(rc);
}

} // namespace

// A host name "till_1.local" contributes "till1local": other characters are dropped and at most 20
// kept. The 12 random characters keep apart clients on one host, which matters because a broker
// drops the older of two connections with the same id.
std::string randomClientId(const std::string& prefix)
{
    char host[64] = {};
    ::gethostname(host, sizeof host - 1);
    std::string h;
    for (char* p = host; *p != '\0' && h.size() < 20; ++p)
        if ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') ||
            *p == '-')
            h += *p;
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device rd;
    std::string r;
    // The array's size counts its closing NUL, hence the minus one: 36 characters to pick from.
    for (int i = 0; i < 12; ++i)
        r += letters[rd() % (sizeof letters - 1)];
    return prefix + "-" + h + "-" + r;
}

// The two protocol versions number their refusals differently: before MQTT 5 they are small
// CONNACK codes, such as 5 for not authorised, while MQTT 5 reason codes for failure start at 128.
std::string refusalText(int rc, bool mqtt5)
{
    if (!mqtt5 && rc > 0 && rc < 128)
        return mosquitto_connack_string(rc);
    return mosquitto_reason_string(rc);
}

// The events object is held by reference and must outlive the connection's thread.
Connection::Connection(ConnectionOptions options, ConnectionEvents& events)
    : options_(std::move(options)), events_(events)
{}

Connection::~Connection()
{
    // The thread uses mosq_, so it has to end before the client is destroyed. After a failed start
    // there is no thread, and the client is still freed.
    stop();
    if (mosq_ != nullptr)
        mosquitto_destroy(mosq_);
}

// False means that the local set-up failed. A broker that cannot be reached still gives true and
// is reported later through onDisconnect.
bool Connection::start(std::string* why)
{
    libInit();
    mosq_ = mosquitto_new(options_.clientId.c_str(), options_.cleanSession, this);
    if (mosq_ == nullptr) {
        *why = std::string("cannot make an MQTT client: ") + errnoText(errno);
        return false;
    }
    if (!configure(why))
        return false;
    thread_ = std::thread([this] { run(); });
    return true;
}

// Runs at the start and again after each reinitialise, which wipes the client's options and
// callbacks; a setting made anywhere else would be lost on a reconnect with a clean session.
bool Connection::configure(std::string* why)
{
    // Tells the library that the application runs its own thread around mosquitto_loop, so calls
    // from other threads need its locking.
    mosquitto_threaded_set(mosq_, true);
    // Each call is a small message of its own: Nagle's algorithm would hold
    // it back for the acknowledgement of the one before (tens of ms).
    mosquitto_int_option(mosq_, MOSQ_OPT_TCP_NODELAY, 1);
    if (options_.mqtt5)
        mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    if (!options_.settings.username.empty())
        mosquitto_username_pw_set(mosq_, options_.settings.username.c_str(),
                                  options_.settings.password.c_str());
    if (options_.broker.tls) {
        const std::string& ca = options_.settings.caFile;
        // Checked first so that the message can name the file and the variable.
        if (!ca.empty() && ::access(ca.c_str(), R_OK) != 0) {
            *why =
                "the CA file " + ca + " (CIDBOX_MQTT_CAFILE) cannot be read: " + errnoText(errno);
            return false;
        }
        const int rc =
            mosquitto_tls_set(mosq_, ca.empty() ? nullptr : ca.c_str(),
                              ca.empty() ? "/etc/ssl/certs" : nullptr, nullptr, nullptr, nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            *why = "cannot set up TLS: " + errorText(rc);
            return false;
        }
        mosquitto_tls_opts_set(mosq_, 1, nullptr, nullptr); // verify the broker's certificate
    }
    // The will is part of the CONNECT message, so it must be set before connecting. It goes out
    // with QoS 1 and retained, so later subscribers see it too.
    if (!options_.willTopic.empty())
        mosquitto_will_set(mosq_, options_.willTopic.c_str(),
                           static_cast<int>(options_.willPayload.size()),
                           options_.willPayload.data(), 1, true);

    mosquitto_connect_v5_callback_set(
        mosq_, [](mosquitto*, void* obj, int rc, int, const mosquitto_property*) {
            Connection* c = self(obj);
            // Set before the event, so the flag already holds the new state while the owner's
            // handler runs.
            c->connected_ = rc == 0;
            c->events_.onConnect(rc, rc == 0 ? std::string() : refusalText(rc, c->options_.mqtt5));
        });
    mosquitto_disconnect_v5_callback_set(
        mosq_, [](mosquitto*, void* obj, int rc, const mosquitto_property*) {
            Connection* c = self(obj);
            // The old value tells a lost connection from one that was never made, and so picks the
            // message.
            const bool was = c->connected_.exchange(false);
            if (rc == 0)
                c->events_.onDisconnect("disconnected");
            else if (was)
                c->events_.onDisconnect("the connection was lost (" + errorText(rc) + ")");
            else
                c->events_.onDisconnect("cannot reach the broker " + c->options_.broker.url() +
                                        " (" + errorText(rc) + ")");
        });
    mosquitto_message_v5_callback_set(
        mosq_, [](mosquitto*, void* obj, const mosquitto_message* msg, const mosquitto_property*) {
            // The library frees the message when the callback returns, so a handler must copy what
            // it wants to keep.
            self(obj)->events_.onMessage(*msg);
        });
    mosquitto_subscribe_v5_callback_set(mosq_, [](mosquitto*, void* obj, int mid, int count,
                                                  const int* granted, const mosquitto_property*) {
        self(obj)->events_.onSubscribe(mid, count, granted);
    });
    mosquitto_publish_v5_callback_set(
        mosq_, [](mosquitto*, void* obj, int mid, int reason, const mosquitto_property*) {
            self(obj)->events_.onPublish(mid, reason);
        });
    return true;
}

int Connection::connectAgain()
{
    // A persistent session keeps the same client, with the messages it still holds for delivery.
    if (!options_.cleanSession)
        return mosquitto_reconnect_async(mosq_);
    // A client with a clean session starts each connection afresh: the
    // messages libmosquitto still holds from the last one would otherwise
    // go out first, ahead of what the owner sends again in its own order.
    std::string why;
    if (mosquitto_reinitialise(mosq_, options_.clientId.c_str(), true, this) != MOSQ_ERR_SUCCESS ||
        !configure(&why))
        return MOSQ_ERR_NOMEM;
    const BrokerAddress& b = options_.broker;
    return mosquitto_connect_async(mosq_, b.host.c_str(), b.port, kKeepAliveSeconds);
}

// Does nothing when the thread never started or was already joined, so the destructor may call it
// again. It must not be called from an event handler, since the thread would then join itself.
void Connection::stop()
{
    if (!thread_.joinable())
        return;
    {
        // Taking the lock keeps the flag from changing between the waiter's test and its sleep,
        // where the wake-up would be missed and the full back-off served.
        std::lock_guard lock(m_);
        stopping_ = true;
    }
    cv_.notify_all();
    thread_.join();
}

void Connection::run()
{
    const BrokerAddress& b = options_.broker;
    // The look-up of the host name happens here, never in the caller's thread.
    int rc = mosquitto_connect_async(mosq_, b.host.c_str(), b.port, kKeepAliveSeconds);
    if (rc != MOSQ_ERR_SUCCESS)
        events_.onDisconnect("cannot reach the broker " + b.url() + " (" + errorText(rc) + ")");
    auto delay = std::chrono::duration_cast<std::chrono::milliseconds>(kFirstBackOff);
    bool wasConnected = false;
    while (!stopping_) {
        if (rc == MOSQ_ERR_SUCCESS) {
            rc = mosquitto_loop(mosq_, kLoopTimeoutMs, 1);
            // The connect callback sets the flag during a loop turn. A connection that was made
            // resets the back-off, so the next loss is retried after 250 ms.
            if (connected_) {
                wasConnected = true;
                delay = kFirstBackOff;
            }
            if (rc == MOSQ_ERR_SUCCESS)
                continue;
            // Reports a failure only where no connection had been made. A refusal is left out
            // because onConnect has already given its reason.
            if (!wasConnected && rc != MOSQ_ERR_CONN_REFUSED)
                events_.onDisconnect("cannot reach the broker " + b.url() + " (" + errorText(rc) +
                                     ")");
            wasConnected = false;
            connected_ = false;
        }
        {
            std::unique_lock lock(m_);
            // Sleeps for the back-off but wakes at once when stop is called.
            cv_.wait_for(lock, delay, [this] { return stopping_.load(); });
        }
        if (stopping_)
            break;
        delay = std::min<std::chrono::milliseconds>(delay * 2, kMaxBackOff);
        // If this fails, rc keeps the error, so the next pass skips the loop turn and waits again,
        // for longer.
        rc = connectAgain();
        if (rc != MOSQ_ERR_SUCCESS)
            events_.onDisconnect("cannot reach the broker " + b.url() + " (" + errorText(rc) + ")");
    }
    if (connected_) {
        // After a proper DISCONNECT the broker discards the will instead of publishing it.
        mosquitto_disconnect(mosq_);
        // One more turn sends the DISCONNECT before the socket closes.
        mosquitto_loop(mosq_, 10, 1);
    }
    connected_ = false;
}

} // namespace cidbox::mqtt
