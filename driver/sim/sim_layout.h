// SPDX-License-Identifier: MIT
// The state file of the simulated box, shared by every process of the user
// through mmap. Writers (the cidbox command, BX_SetType) serialise on an
// flock of the file; readers (the programs polling the box) never lock and
// read each call through a per-slot sequence word, so a call being written
// is never seen half-done, and a per-slot check word, so a slot damaged by
// anything else is dropped instead of given as a number.
#pragma once

#include "cidbox.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace cidbox::sim {

inline constexpr uint64_t kMagic = 0x31584f4244494343ULL; // "CCIDBOX1", little-endian
inline constexpr uint32_t kVersion = 2;
inline constexpr int kMaxLines = 16;
// Each line remembers its last kRingSize numbers; a reader that falls
// further behind loses the oldest ones.
inline constexpr int kRingSize = 32;
inline constexpr int kDefaultLines = 4;

struct Slot {
    uint64_t seq;     // call index + 1 once written; 0 while empty or being written
    uint64_t text[2]; // the number, zero-padded (at most CIDBOX_NUMBER_MAX characters are used)
    uint64_t check;   // slotCheck() of the above, the line and the box identity
};

static_assert(sizeof(Slot::text) == CIDBOX_BUFFER_SIZE, "a slot holds one caller's buffer");

struct LineState {
    uint64_t head; // calls ever placed on this line
    uint64_t base; // head when the box last changed (plug, model, reset)
    uint64_t reserved[2];
    Slot ring[kRingSize];
};

struct Header {
    uint64_t magic;
    uint64_t format;   // kVersion << 32 | kFileSize
    uint64_t config;   // see packConfig: epoch, plugged, lines in one word
    uint64_t boxId;    // random, new at every reset
    uint64_t typeInfo; // last BX_SetType: pid << 8 | type (0 = never set)
    uint64_t reserved[3];
};

struct State {
    Header header;
    LineState lines[kMaxLines];
};

static_assert(sizeof(Header) == 64);
static_assert(sizeof(Slot) == 32); // slots never straddle a page
static_assert(sizeof(State) == 64 + kMaxLines * (32 + kRingSize * 32));
inline constexpr size_t kFileSize = sizeof(State);
inline constexpr uint64_t kFormat = (uint64_t{kVersion} << 32) | kFileSize;

// One word so that a reader sees line count, plug state and epoch together.
inline constexpr uint64_t packConfig(uint32_t epoch, bool plugged, uint32_t lines)
{
    return (uint64_t{epoch} << 32) | (uint64_t{plugged ? 1u : 0u} << 8) | (lines & 0xffu);
}
inline constexpr uint32_t configEpoch(uint64_t c)
{
    return static_cast<uint32_t>(c >> 32);
}
inline constexpr bool configPlugged(uint64_t c)
{
    return ((c >> 8) & 1u) != 0;
}
inline constexpr uint32_t configLines(uint64_t c)
{
    return static_cast<uint32_t>(c & 0xffu);
}

// A 64-bit mix (MurmurHash3's finaliser) over everything a slot stands
// for: random damage passes it once in 2^64.
inline constexpr uint64_t mix64(uint64_t h)
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}
inline constexpr uint64_t slotCheck(uint64_t boxId, uint32_t line, uint64_t seq, uint64_t text0,
                                    uint64_t text1)
{
    uint64_t h = mix64(boxId ^ 0x9e3779b97f4a7c15ULL);
    h = mix64(h ^ seq);
    h = mix64(h ^ text0);
    h = mix64(h ^ text1);
    return mix64(h ^ line);
}

inline constexpr bool validLineCount(uint32_t n)
{
    return n == 1 || n == 2 || n == 4 || n == 16;
}

// Shared words are only ever touched atomically.
inline uint64_t load(uint64_t& w, std::memory_order o = std::memory_order_acquire)
{
    return std::atomic_ref<uint64_t>(w).load(o);
}
inline void store(uint64_t& w, uint64_t v, std::memory_order o = std::memory_order_release)
{
    std::atomic_ref<uint64_t>(w).store(v, o);
}
static_assert(std::atomic_ref<uint64_t>::is_always_lock_free);

} // namespace cidbox::sim
