// SPDX-License-Identifier: MIT
// The publisher's outbox: every call read from the box is written here
// before it is sent, and stays until the broker has acknowledged it, so a
// call read while the broker is down, or sent but not acknowledged when
// the publisher ends, goes out at the next chance, in order. The file also
// carries the box's sequence counter over a restart.
//
// The file is append-only text, one record per write(2):
//   next N          the next sequence number is at least N
//   call {JSON}     a call, as it is published
//   sent N          the broker acknowledged call N
// A new file starts at the clock's microseconds, so that the numbers of a
// box go on growing when its outbox is replaced. A torn last line (the
// publisher killed in mid-write) is ignored. The file
// is rewritten with only the waiting calls when it grows large. One
// publisher at a time: an flock on FILE.lock.
#pragma once

#include "core/unique_fd.h"
#include "mqtt/messages.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace cidbox::cli {

class Outbox {
public:
    // At most this many calls wait; beyond it the oldest waiting call is
    // given up (and counted), as the box's own queues do.
    static constexpr size_t kBound = 10000;

    // Opens or creates the file (and its folder, mode 0700). Nothing, with
    // *why, when it cannot, or when another publisher holds it.
    static std::unique_ptr<Outbox> open(const std::string& path, std::string* why);
    ~Outbox();
    Outbox(const Outbox&) = delete;
    Outbox& operator=(const Outbox&) = delete;

    // Gives the call the next sequence number and writes it down.
    mqtt::CallMessage add(int line, const std::string& number, const std::string& time);
    void acknowledge(uint64_t seq);
    std::vector<mqtt::CallMessage> pending() const; // oldest first
    size_t waiting() const;
    uint64_t givenUp() const; // calls dropped because kBound were waiting
    const std::string& path() const { return path_; }

private:
    Outbox(std::string path, UniqueFd fd, UniqueFd lockFd);
    void load();
    void append(const std::string& record);
    void compactIfLarge();

    std::string path_;
    // Held with an exclusive flock while the outbox is open; declared first,
    // so that it is closed (the lock given up) after the outbox file.
    UniqueFd lockFd_;
    UniqueFd fd_;
    mutable std::mutex m_;
    std::map<uint64_t, mqtt::CallMessage> pending_;
    uint64_t next_ = 1;
    uint64_t givenUp_ = 0;
    size_t records_ = 0;
};

// $XDG_STATE_HOME/cidbox/outbox-PREFIX-NAME (default ~/.local/state/...),
// with each '/' of the prefix as '_'.
std::string defaultOutboxPath(const std::string& prefix, const std::string& name);

} // namespace cidbox::cli
