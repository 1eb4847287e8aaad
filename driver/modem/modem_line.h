// SPDX-License-Identifier: MIT
// One modem, one line of the box: a reader thread that keeps the device
// open, set up and listened to, and a bounded queue of the numbers it heard,
// which BX_ReceiveCID takes from without ever waiting for the device.
#pragma once

#include "call_tracker.h"

#include "cidbox.h"
#include "core/wake_event.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace cidbox::modem {

using std::chrono::milliseconds;

struct Timings {
    milliseconds backoffFirst{500};    // first wait before reopening
    milliseconds backoffMax{10000};    // the wait doubles up to this
    milliseconds resetTimeout{3000};   // ATZ may take a while on real modems
    milliseconds commandTimeout{1500}; // any other command
    milliseconds probeEvery{30000};    // re-arm caller-ID after this much silence
    milliseconds probeTimeout{3000};   // no OK by then: the modem hangs
    milliseconds ringQuiet{10000};     // no probe this soon after a call
    milliseconds packetQuiet{150};     // an unterminated whole hex packet counts after this
    milliseconds lineSilence{3000};    // any other unterminated line only after this silence
    // A reader that polled since the last number (or this recently) keeps
    // up: a full queue waits this long for it to make room before the oldest
    // number goes (a loaded machine may hold a polling thread back for a
    // good part of a second).
    milliseconds keepingUp{1000};
};

// The caller-ID commands of the common chip families, tried in this order.
// Plain constants: reader threads may still read them while the program's
// static objects are being destroyed at exit.
inline constexpr std::array<std::string_view, 8> kCallerIdCommands = {
    // Formatted reports first (V.253/Conexant, Rockwell, Lucent/Agere,
    // others); the unformatted forms last, for modems that only have those.
    "AT+VCID=1", "AT#CID=1", "AT%CCID=1", "AT+CID=1", "AT*ID1", "AT#CC1", "AT+VCID=2", "AT#CID=2"};

// What `cidbox status` shows about one line.
struct LineStatus {
    std::string device;
    bool open = false;       // the device is open
    bool ready = false;      // and the modem took a caller-ID command
    std::string command;     // the one that worked ("" until one did)
    std::string lastError;   // "" when none
    uint64_t overflowed = 0; // numbers dropped because nobody read them
};

class ModemLine {
public:
    static constexpr std::size_t kQueueLimit = 32;

    ModemLine(std::string device, Timings timings, bool debug, std::function<void()> statusChanged);
    ~ModemLine();
    ModemLine(const ModemLine&) = delete;
    ModemLine& operator=(const ModemLine&) = delete;

    void start(); // idempotent
    void stop();  // wakes the reader and joins it; idempotent
    // Waits (bounded) until the reader has tried to open the device once.
    void waitFirstOpen(std::chrono::steady_clock::time_point deadline);

    // -1, 0 or n: a queued number first (also after the device went away),
    // then -1 while the device is missing, unplugged, hung or refused.
    int32_t receive(char out[CIDBOX_BUFFER_SIZE]);
    LineStatus status() const;

private:
    enum class Health { Stopped, Starting, Ready, Down };
    // What ended a wait: data to read, the deadline, a stop, the device gone.
    enum class WakeReason { Data, Timeout, Stop, Gone };
    enum class Answer { Ok, Error, Timeout, Stop, Gone };
    enum class End { Stop, Gone, Hung, Reset };

    void run();
    bool stopping() const;
    WakeReason waitFor(int fd, Clock::time_point deadline);
    bool sleepUnlessStopped(milliseconds d);
    // Waits before the next open: until the device node (re)appears when it
    // is missing, else the back-off (ended early by a change of the node).
    // JUST_GONE: the open device went away. False when stopped.
    bool waitToReopen(milliseconds& backoff, bool justGone);
    // Reads what is there, a chunk at a time, each chunk's lines parsed and
    // their numbers queued before the next read; SEEN gets every line. False
    // when the device is gone.
    bool readInput(int fd, const std::function<void(const ParsedLine&)>& seen);
    void handleEvents(const std::vector<CallerIdStream::Event>& events,
                      const std::function<void(const ParsedLine&)>& seen);
    Answer sendAndWait(int fd, const std::string& command, milliseconds timeout);
    bool configure(int fd, std::string& why);
    End listen(int fd, std::string& why);
    void deliver(const std::string& number);
    void setDown(const std::string& why, int error);
    void setOpen(bool open);
    void setReady(const std::string& command);
    void debugNote(const std::string& text) const;

    const std::string device_;
    const Timings timings_;
    const bool debug_;
    const std::function<void()> statusChanged_;

    mutable std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::string> queue_;
    Health health_ = Health::Stopped;
    bool triedOpen_ = false;
    bool open_ = false;
    std::string command_;
    std::string lastError_;
    uint64_t overflowed_ = 0;
    bool permissionReported_ = false;

    std::thread thread_;
    std::atomic<bool> stop_{false};
    WakeEvent wake_;
    uint64_t polls_ = 0;     // receive() calls: counting is all a poll may cost
    uint64_t pollsSeen_ = 0; // polls_ when the reader thread last looked
    Clock::time_point pollsSeenAt_{};
    int spaceWaiters_ = 0; // the reader thread waits for room in the queue

    CallerIdStream stream_;        // reader thread only
    Clock::time_point lastCall_{}; // reader thread only
    Clock::time_point lastRead_{}; // reader thread only (debug capture)
    struct stat openNode_ {};      // reader thread only: the node last opened
};

} // namespace cidbox::modem
