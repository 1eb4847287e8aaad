// SPDX-License-Identifier: MIT
// One process's read positions in the simulated box. Each process that
// calls BX_Init gets its own positions, so every poller sees each call
// exactly once. The common answer ("nothing new") costs two atomic loads.
#pragma once

#include "sim_box.h"

#include <cstdint>

namespace cidbox::sim {

class SimReader {
public:
    // Starts reading after the calls already placed.
    explicit SimReader(SimBox& box);

    // The BX_GetCount answer: the model's line count (also when unplugged).
    uint32_t lineCount();
    // The BX_ReceiveCID answer for line index `line`: -1 (unplugged, no
    // such line, null buffer, state being reset), 0 or n with n bytes and
    // a zero written to out (n <= CIDBOX_NUMBER_MAX).
    int32_t receive(uint32_t line, char* out);

    // Moves to another box (the state file was replaced): its calls are
    // read from its last change on.
    void rebind(SimBox& box);

private:
    bool resync();
    void adopt(State& s, uint64_t id);
    void remember(uint64_t id);
    int32_t deliver(LineState& l, uint32_t line, uint64_t& pos, char* out);

    // Where the positions stood under an identity this reader left. Damage
    // can change the identity and put it back, or a copy of the file can be
    // put back: that box goes on where it stopped, never from its last
    // change, which would give its calls again.
    struct Left {
        uint64_t boxId = 0;
        uint64_t pos[kMaxLines] = {};
    };
    static constexpr int kRemembered = 8;

    SimBox* box_;
    uint64_t config_ = 0; // the config word the positions belong to
    uint64_t boxId_ = 0;
    uint32_t lines_ = 0;
    // Until the box could first be read: then reading starts after the
    // calls placed so far, which arrived before BX_Init.
    bool fromHead_ = true;
    uint64_t pos_[kMaxLines] = {};
    Left left_[kRemembered];
    int nextLeft_ = 0;
};

} // namespace cidbox::sim
