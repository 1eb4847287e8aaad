// SPDX-License-Identifier: MIT
#include "sim_reader.h"

#include <cstring>

namespace cidbox::sim {

SimReader::SimReader(SimBox& box) : box_(&box)
{
    resync();
}

void SimReader::rebind(SimBox& box)
{
    remember(boxId_);
    box_ = &box;
    config_ = 0;
    boxId_ = 0;
    for (auto& p : pos_)
        p = 0;
    resync();
}

// The box changed (plug, model, reset, damage): take over its new
// settings. Unread calls from before the change are dropped.
bool SimReader::resync()
{
    State& s = box_->state();
    if (!damageReason(s).empty() && !box_->repairIfDamaged(reportOnce))
        return false;
    const uint64_t c = load(s.header.config);
    if (!validLineCount(configLines(c)))
        return false;
    const uint64_t id = load(s.header.boxId);
    if (id != boxId_)
        adopt(s, id);
    for (int i = 0; i < kMaxLines; ++i) {
        const uint64_t base = load(s.lines[i].base);
        if (pos_[i] < base)
            pos_[i] = base;
    }
    config_ = c;
    lines_ = configLines(c);
    return true;
}

// Positions for another box identity: a reset, damage, or damage undone.
// A position never goes back while its line's counter has not: a counter
// below it means a new box (a reset), read from its start. An identity
// left before resumes where it stood then.
void SimReader::adopt(State& s, uint64_t id)
{
    uint64_t resume[kMaxLines] = {};
    for (const Left& l : left_)
        if (l.boxId == id)
            std::memcpy(resume, l.pos, sizeof resume);
    remember(boxId_);
    for (int i = 0; i < kMaxLines; ++i) {
        const uint64_t head = load(s.lines[i].head);
        if (fromHead_) {
            pos_[i] = head;
            continue;
        }
        if (head < pos_[i])
            pos_[i] = 0;
        if (resume[i] > pos_[i])
            pos_[i] = resume[i];
    }
    fromHead_ = false;
    boxId_ = id;
}

void SimReader::remember(uint64_t id)
{
    if (id == 0)
        return;
    Left* slot = &left_[nextLeft_];
    bool known = false;
    for (Left& l : left_)
        if (l.boxId == id) {
            slot = &l;
            known = true;
        }
    if (!known)
        nextLeft_ = (nextLeft_ + 1) % kRemembered;
    slot->boxId = id;
    for (int i = 0; i < kMaxLines; ++i)
        slot->pos[i] = pos_[i];
}

uint32_t SimReader::lineCount()
{
    if (load(box_->state().header.config) != config_)
        resync();
    return lines_;
}

int32_t SimReader::receive(uint32_t line, char* out)
{
    State& s = box_->state();
    if (load(s.header.config) != config_ && !resync())
        return -1;
    if (!configPlugged(config_) || line >= lines_ || out == nullptr)
        return -1;
    LineState& l = s.lines[line];
    if (load(l.head) == pos_[line])
        return 0;
    // Slots are checked against the box identity the positions belong to;
    // a new identity (a reset, or damage) is taken over first, so that no
    // slot is ever given under two identities.
    if (load(s.header.boxId) != boxId_) {
        if (!resync())
            return -1;
        if (!configPlugged(config_) || line >= lines_)
            return -1;
        if (load(l.head) == pos_[line])
            return 0;
    }
    const int32_t n = deliver(l, line, pos_[line], out);
    // Cut short under the mapping: what was read may be zeros. The slot
    // check drops those, and the owner opens the box afresh.
    return box_->faulted() ? -1 : n;
}

int32_t SimReader::deliver(LineState& l, uint32_t line, uint64_t& pos, char* out)
{
    const uint64_t head = load(l.head);
    uint64_t p = pos;
    // Counters never go back but at a reset, which comes with a new box
    // identity (and a resync); anything else is damage, and going back
    // would give numbers twice.
    if (head < p)
        return 0;
    if (head - p > static_cast<uint64_t>(kRingSize))
        p = head - kRingSize; // overflow: the oldest unread numbers are gone
    while (p < head) {
        Slot& slot = l.ring[p % kRingSize];
        const uint64_t seq = load(slot.seq);
        if (seq != p + 1) { // overwritten meanwhile, or damaged
            ++p;
            continue;
        }
        uint64_t words[2] = {load(slot.text[0], std::memory_order_relaxed),
                             load(slot.text[1], std::memory_order_relaxed)};
        const uint64_t check = load(slot.check, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        const uint64_t again = load(slot.seq, std::memory_order_relaxed);
        ++p;
        if (again != seq || check != slotCheck(boxId_, line, seq, words[0], words[1]))
            continue; // rewritten meanwhile, or damaged: never a wrong number
        char text[CIDBOX_BUFFER_SIZE];
        std::memcpy(text, words, sizeof text);
        const size_t n = ::strnlen(text, CIDBOX_NUMBER_MAX);
        if (n == 0)
            continue;
        pos = p;
        std::memcpy(out, text, n);
        out[n] = '\0';
        return static_cast<int32_t>(n);
    }
    pos = p;
    return 0;
}

} // namespace cidbox::sim
