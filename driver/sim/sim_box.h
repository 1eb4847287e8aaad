// SPDX-License-Identifier: MIT
// One process's view of the simulated box: the mapped state file, and the
// writer operations of the cidbox command. Every writer holds the file's
// flock while it changes the state; readers (SimReader) never lock.
#pragma once

#include "core/diag.h"
#include "core/unique_fd.h"
#include "guarded_mapping.h"
#include "sim_layout.h"

#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace cidbox::sim {

// How long to wait for another writer's lock. Writers hold it for
// microseconds; a waiter gives up after kLockPatienceMs all the same (a
// program's BX_Init after kBriefLockPatienceMs), so that a stuck or
// hostile holder cannot hang anything.
enum class LockPatience { Full, Brief, None };
inline constexpr int kLockPatienceMs = 2000;
inline constexpr int kBriefLockPatienceMs = 100;

// NoSuchLine: a call on a line the box lacks; BadLineCount: a model with a
// line count no box has.
enum class Outcome { Ok, Unplugged, NoSuchLine, BadLineCount, Busy, Failed };

struct Status {
    std::string path;
    uint32_t lines = 0;
    bool plugged = false;
    int type = 0;     // last BX_SetType (0: never)
    long typePid = 0; // the process that set it
    uint64_t placed[kMaxLines] = {};
};

class SimBox {
public:
    // Opens the user's box, creating it or resetting a damaged state file
    // (with a message through diag). Nothing on failure, with *error set.
    static std::unique_ptr<SimBox> open(const Diag& diag, std::string* error,
                                        LockPatience patience = LockPatience::Full);
    ~SimBox();
    SimBox(const SimBox&) = delete;
    SimBox& operator=(const SimBox&) = delete;

    State& state() { return *state_; }
    // True once the file was cut short under the mapping: the state read
    // since may be zeros, so the box must be opened afresh.
    bool faulted() const { return map_->faulted(); }
    const std::string& path() const { return path_; }

    Outcome placeCall(uint32_t line, std::string_view number, const Diag& diag);
    Outcome setLines(uint32_t lines, const Diag& diag);
    Outcome setPlugged(bool plugged, const Diag& diag);
    void recordType(int type);
    // A consistent snapshot, taken under the lock (the state is checked
    // first); every count is within the arrays.
    Status status(const Diag& diag);

    // Takes the lock without waiting and resets the state if it is damaged.
    // True when the state is sound afterwards.
    bool repairIfDamaged(const Diag& diag);

    // True when the path now names another file than the one mapped
    // (the state file was deleted and made anew, or replaced).
    bool replacedOnDisk() const;

private:
    SimBox(UniqueFd fd, std::unique_ptr<GuardedMapping> map, std::string path, dev_t dev,
           ino_t ino);
    bool lock(LockPatience patience) { return lockFile(fd_.get(), patience); }
    void unlock();
    static bool lockFile(int fd, LockPatience patience);
    // Under the lock: resets the state when it is not sound, saying why.
    void checkLocked(const Diag& diag);
    template <class F> Outcome change(const Diag& diag, F&& f);

    UniqueFd fd_;
    std::unique_ptr<GuardedMapping> map_;
    State* state_;
    std::string path_;
    dev_t dev_;
    ino_t ino_;
};

// Why a mapped state is not sound (empty when it is).
std::string damageReason(State& s);
// Fills the state with an empty plugged-in box of kDefaultLines lines.
void resetState(State& s);
// Packs a number (at most 15 bytes are kept) into the two text words.
void packText(std::string_view number, uint64_t out[2]);

} // namespace cidbox::sim
