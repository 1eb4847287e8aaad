// SPDX-License-Identifier: MIT
// The reader keeps a session of its own on the broker (a fresh client id at
// every BX_Init, clean session off), so calls published while it is
// reconnecting wait for it there. Every call carries the box's sequence
// number: one sent twice after a reconnect is recognised and given once.
// BX_ReceiveCID only takes from a per-line queue under a lock; the network
// is the connection thread's business.
#include "mqtt/mqtt_backend.h"

#include "core/diag.h"
#include "core/missing_backend.h"
#include "core/status_files.h"
#include "mqtt/connection.h"
#include "mqtt/messages.h"
#include "mqtt/reader_status.h"

#include <mosquitto.h>

#include <array>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>

namespace cidbox {
namespace mqtt {
namespace {

// The status file is written at most this often.
constexpr auto kStatusInterval = std::chrono::milliseconds(200);

// A box's publisher numbers its calls in the order it sends them, and the
// broker keeps that order on each topic: a call whose number is not above
// the last one taken on its line has been taken before (a call sent again
// after a reconnect, or a broker's saved copy), and is never given twice.
struct LineQueue {
    std::deque<std::string> numbers;
    uint64_t lastSeq = 0;

    bool firstTime(uint64_t seq)
    {
        if (seq <= lastSeq)
            return false;
        lastSeq = seq;
        return true;
    }
};

class MqttBackend final : public Backend, private ConnectionEvents {
public:
    MqttBackend(BoxAddress box, const std::string& runtimeFolder)
        : box_(std::move(box)), statusFile_(runtimeFolder, kStatusKind)
    {
        status_.url = box_.url();
    }
    ~MqttBackend() override { release(); }

    void init() override
    {
        release();
        {
            std::lock_guard lock(m_);
            for (auto& q : queues_)
                q = LineQueue{};
            ReaderStatus fresh;
            fresh.url = box_.url();
            status_ = fresh;
            refused_ = false;
            unreachable_ = false;
        }
        std::string why;
        auto settings = readClientSettings(&why);
        if (!settings) {
            fail(why);
            return;
        }
        ConnectionOptions o;
        o.broker = box_.broker;
        o.settings = *settings;
        o.clientId = randomClientId("cidbox-read");
        o.cleanSession = false;
        connection_ = std::make_unique<Connection>(o, static_cast<ConnectionEvents&>(*this));
        if (!connection_->start(&why)) {
            connection_.reset();
            fail(why);
            return;
        }
        startStatusThread();
        // Wait a little for the broker and the retained state, so that the
        // programs' first BX_GetCount already has the box's line count; not
        // when the broker cannot be reached or refuses us.
        std::unique_lock lock(m_);
        initWaiting_ = true;
        ready_.wait_for(lock, kInitWait, [this] {
            return (status_.subscribed && status_.stateKnown) || refused_ || unreachable_;
        });
        initWaiting_ = false;
        if (status_.subscribed && !status_.stateKnown) {
            // Brokers grant a subscription their ACL forbids and then send nothing.
            status_.error =
                "the broker has no state of the box " + box_.prefix + "/" + box_.name +
                " (no cidbox publish has put it there, or the broker's ACL does not let this "
                "reader read it)";
            reportOnce(status_.error + "; the lines answer -1 until it comes");
            changed();
        }
    }

    void setType(int32_t) override {} // the publisher's box has its own model

    int32_t lineCount() override
    {
        std::lock_guard lock(m_);
        return status_.stateKnown ? status_.lines : kMissingBoxLines;
    }

    int32_t receive(int32_t line, char out[CIDBOX_BUFFER_SIZE]) override
    {
        std::lock_guard lock(m_);
        if (line < 0 || line >= kMaxLines ||
            line >= (status_.stateKnown ? status_.lines : kMissingBoxLines))
            return -1;
        auto& q = queues_[static_cast<size_t>(line)].numbers;
        if (!q.empty()) {
            const std::string n = std::move(q.front());
            q.pop_front();
            const size_t len =
                std::min(n.size(), kMaxNumber); // checked on arrival; kept safe here too
            std::memcpy(out, n.data(), len);
            out[len] = '\0';
            return static_cast<int32_t>(len);
        }
        if (!status_.connected || !status_.subscribed || !status_.stateKnown || !status_.online ||
            (static_cast<size_t>(line) < status_.lineErrors.size() &&
             status_.lineErrors[static_cast<size_t>(line)]))
            return -1;
        return 0;
    }

    void release() override
    {
        if (connection_) {
            // Leave no subscription behind in the session the broker keeps.
            if (mosquitto* h = connection_->handle()) {
                const char* topics[] = {nullptr, nullptr};
                const std::string state = box_.stateTopic(), calls = box_.callFilter();
                topics[0] = state.c_str();
                topics[1] = calls.c_str();
                mosquitto_unsubscribe_multiple(h, nullptr, 2, const_cast<char* const*>(topics),
                                               nullptr);
            }
            connection_->stop();
            connection_.reset();
        }
        stopStatusThread();
        statusFile_.remove();
    }

private:
    void fail(const std::string& why)
    {
        reportOnce(why + "; the box " + box_.url() + " is missing");
        std::lock_guard lock(m_);
        status_.error = why;
        refused_ = true;
        dirty_ = true;
        ready_.notify_all();
    }

    // ConnectionEvents, on the connection thread.
    void onConnect(int rc, const std::string& why) override
    {
        if (rc != 0) {
            const std::string text =
                "the broker " + box_.broker.url() + " refused the connection: " + why;
            reportOnce(text + "; the lines answer -1");
            std::lock_guard lock(m_);
            status_.connected = false;
            status_.error = text;
            refused_ = true;
            changed();
            return;
        }
        {
            std::lock_guard lock(m_);
            status_.connected = true;
            status_.error.clear();
            changed();
        }
        const std::string state = box_.stateTopic(), calls = box_.callFilter();
        char* topics[] = {const_cast<char*>(state.c_str()), const_cast<char*>(calls.c_str())};
        mosquitto_subscribe_multiple(connection_->handle(), nullptr, 2, topics, 1, 0, nullptr);
    }

    void onDisconnect(const std::string& why) override
    {
        std::lock_guard lock(m_);
        if (!status_.connected)
            unreachable_ = true; // no broker answered this attempt
        status_.connected = false;
        status_.subscribed = false;
        if (!refused_ || status_.error.empty())
            status_.error = why;
        changed();
    }

    void onSubscribe(int, int count, const int* granted) override
    {
        bool ok = count == 2;
        for (int i = 0; i < count; ++i)
            ok = ok && granted[i] < 0x80;
        std::lock_guard lock(m_);
        status_.subscribed = ok;
        if (!ok) {
            status_.error = "the broker does not let this reader subscribe to " + box_.prefix +
                            "/" + box_.name + "/# (not authorised by its ACL)";
            reportOnce(status_.error + "; the lines answer -1");
            refused_ = true;
        }
        changed();
    }

    void onMessage(const mosquitto_message& msg) override
    {
        const std::string_view topic = msg.topic != nullptr ? msg.topic : "";
        const std::string_view payload(static_cast<const char*>(msg.payload),
                                       msg.payloadlen > 0 ? static_cast<size_t>(msg.payloadlen)
                                                          : 0);
        std::lock_guard lock(m_);
        if (topic == box_.stateTopic()) {
            StateMessage s;
            if (count(decodeState(payload, s))) {
                if (!status_.stateKnown && status_.error.starts_with("the broker has no state"))
                    status_.error.clear();
                status_.stateKnown = true;
                status_.online = s.online;
                status_.lines = s.lines;
                status_.lineErrors = s.errors;
            }
        } else if (auto line = lineOfCallTopic(box_, topic)) {
            CallMessage c;
            // A retained call is an old one someone kept on the broker.
            if (count(msg.retain ? Drop::WrongFields : decodeCall(payload, *line, c))) {
                LineQueue& q = queues_[static_cast<size_t>(*line)];
                if (!q.firstTime(c.seq)) {
                    ++status_.duplicates;
                } else {
                    ++status_.received;
                    q.numbers.push_back(std::move(c.number));
                    if (q.numbers.size() > kQueueDepth) {
                        q.numbers.pop_front();
                        ++status_.overflowed;
                    }
                }
            }
        }
        changed();
    }

    // Under m_: counts a dropped payload; true for a sound one.
    bool count(Drop d)
    {
        switch (d) {
        case Drop::None:
            return true;
        case Drop::Oversized:
            ++status_.droppedOversized;
            break;
        case Drop::NotJson:
            ++status_.droppedNotJson;
            break;
        case Drop::WrongFields:
            ++status_.droppedWrongFields;
            break;
        }
        return false;
    }

    // Under m_. Wakes the threads that wait for it, and only those: a
    // reader takes many calls a second.
    void changed()
    {
        if (initWaiting_)
            ready_.notify_all();
        if (!dirty_) {
            dirty_ = true;
            statusCv_.notify_all();
        }
    }

    void startStatusThread()
    {
        {
            std::lock_guard lock(m_);
            statusStop_ = false;
            dirty_ = true;
        }
        statusThread_ = std::thread([this] {
            std::unique_lock lock(m_);
            for (;;) {
                statusCv_.wait(lock, [this] { return dirty_ || statusStop_; });
                if (statusStop_)
                    return;
                dirty_ = false;
                const ReaderStatus copy = status_;
                lock.unlock();
                statusFile_.write(formatReaderStatus(::getpid(), copy));
                lock.lock();
                statusCv_.wait_for(lock, kStatusInterval, [this] { return statusStop_; });
            }
        });
    }

    void stopStatusThread()
    {
        if (!statusThread_.joinable())
            return;
        {
            std::lock_guard lock(m_);
            statusStop_ = true;
        }
        statusCv_.notify_all();
        statusThread_.join();
    }

    BoxAddress box_;
    std::unique_ptr<Connection> connection_;
    std::mutex m_;
    std::condition_variable ready_;
    std::condition_variable statusCv_;
    ReaderStatus status_;
    bool refused_ = false;
    bool unreachable_ = false; // a connection attempt failed
    bool initWaiting_ = false; // init() waits on ready_
    bool dirty_ = false;
    bool statusStop_ = false;
    std::array<LineQueue, kMaxLines> queues_;
    StatusFile statusFile_;
    std::thread statusThread_;
};

} // namespace
} // namespace mqtt

std::unique_ptr<Backend> makeMqttBackend(const mqtt::BoxAddress& box,
                                         const std::string& runtimeFolder)
{
    return std::make_unique<mqtt::MqttBackend>(box, runtimeFolder);
}

} // namespace cidbox
