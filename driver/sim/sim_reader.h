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
    int32_t deliver(LineState& l, uint32_t line, uint64_t& pos, char* out);

    SimBox* box_;
    uint64_t config_ = 0; // the config word the positions belong to
    uint64_t boxId_ = 0;
    uint32_t lines_ = 0;
    uint64_t pos_[kMaxLines] = {};
};

} // namespace cidbox::sim
