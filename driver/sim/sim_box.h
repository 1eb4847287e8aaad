// One process's view of the simulated box: the mapped state file, and the
// writer operations of the cidbox command. Every writer holds the file's
// flock while it changes the state; readers (SimReader) never lock.
#pragma once

#include "core/diag.h"
#include "sim_layout.h"

#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace cidbox::sim {

// Whether to wait for another writer's lock. Writers hold it for
// microseconds; a waiter gives up after kLockPatienceMs all the same, so
// that a stuck or hostile holder cannot hang a program's BX_Init.
enum class Wait { Yes, No };
inline constexpr int kLockPatienceMs = 2000;

enum class Outcome { Ok, Unplugged, NoSuchLine, Busy, Failed };

struct Status {
    std::string path;
    uint32_t lines = 0;
    bool plugged = false;
    int type = 0;       // last BX_SetType (0: never)
    long typePid = 0;   // the process that set it
    uint64_t placed[kMaxLines] = {};
};

class SimBox {
public:
    // Opens the user's box, creating it or resetting a damaged state file
    // (with a message through diag). Nothing on failure, with *error set.
    static std::unique_ptr<SimBox> open(const Diag& diag, std::string* error, Wait wait = Wait::Yes);
    ~SimBox();
    SimBox(const SimBox&) = delete;
    SimBox& operator=(const SimBox&) = delete;

    State& state() { return *state_; }
    const std::string& path() const { return path_; }

    Outcome placeCall(uint32_t line, std::string_view number, const Diag& diag);
    Outcome setLines(uint32_t lines, const Diag& diag);
    Outcome setPlugged(bool plugged, const Diag& diag);
    void recordType(int type);
    Status status();

    // Takes the lock without waiting and resets the state if it is damaged.
    // True when the state is sound afterwards.
    bool repairIfDamaged(const Diag& diag);

    // True when the path now names another file than the one mapped
    // (the state file was deleted and made anew, or replaced).
    bool replacedOnDisk() const;

private:
    SimBox(int fd, State* state, std::string path, dev_t dev, ino_t ino);
    bool lock(Wait wait) { return lockFile(fd_, wait); }
    void unlock();
    static bool lockFile(int fd, Wait wait);
    // Under the lock: resets the state when it is not sound, saying why.
    void checkLocked(const Diag& diag);
    template <class F> Outcome change(const Diag& diag, F&& f);

    int fd_;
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
