// SPDX-License-Identifier: MIT
// One audio source, its lines: a reader thread that keeps the source open,
// decodes every channel that is a line, and queues each line's numbers,
// which BX_ReceiveCID takes without ever waiting for the source. A source
// that cannot be opened or fails is opened again after 0.5 s, 1, 2, 4, 8
// and then every 10 s, as modems are.
#pragma once

#include "audio_setting.h"
#include "channel_decoder.h"
#include "cidbox.h"
#include "sample_source.h"

#include "core/wake_event.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace cidbox::audio {

using std::chrono::milliseconds;

struct ReaderTimings {
    milliseconds backoffFirst{500};
    milliseconds backoffMax{10000};
    milliseconds statusEvery{1000}; // signal levels are refreshed this often
};

enum class SourceState { Starting, Open, Down, Ended, Stopped };
const char* stateName(SourceState);

struct LineLevel {
    double levelDbfs = -200; // the decoder's view of the line's signal
    uint64_t calls = 0;      // numbers delivered to the queue
    uint64_t overflowed = 0; // numbers dropped because nobody read them
};

struct SourceStatus {
    std::string source; // as in the setting
    SourceState state = SourceState::Starting;
    SourceFormat format;   // while open (rate 0 before the first open)
    int lines = 0;         // lines this source serves
    std::string lastError; // "" when none
    std::vector<LineLevel> levels;
};

class SourceReader {
public:
    static constexpr std::size_t kQueueLimit = 32;

    SourceReader(SourceSpec spec, std::unique_ptr<SampleSource> source, DecoderFactory decoders,
                 ReaderTimings timings, std::function<void()> statusChanged);
    ~SourceReader();
    SourceReader(const SourceReader&) = delete;
    SourceReader& operator=(const SourceReader&) = delete;

    void start();
    void stop(); // wakes the reader and joins it; idempotent
    // Waits (bounded) for the first try to open the source, so that the
    // first poll already answers -1 for a missing one. The number of lines:
    // the count in the setting, else the channels of the first open, else
    // (the source cannot be opened by the deadline) 1. Fixed from then on.
    int settleLineCount(std::chrono::steady_clock::time_point deadline);

    // -1, 0 or n: a queued number first, then 0 while the source runs (or a
    // file has ended), -1 while it is down or has fewer channels than lines.
    int32_t receive(int line, char out[CIDBOX_BUFFER_SIZE]);
    SourceStatus status() const;

private:
    void run();
    bool pause(milliseconds d); // false when stopping
    void setState(SourceState s, const std::string& error, const SourceFormat* format);
    void fixLineCount(int n);
    void deliver(int line, const std::vector<Message>& messages);
    void publishLevels(const std::vector<std::unique_ptr<ChannelDecoder>>& decoders);

    const SourceSpec spec_;
    const std::unique_ptr<SampleSource> source_;
    const DecoderFactory decoders_;
    const ReaderTimings timings_;
    const std::function<void()> statusChanged_;

    mutable std::mutex m_;
    std::condition_variable cv_;
    bool countFixed_ = false;
    bool triedOpen_ = false;
    int lines_ = 0;
    int channelsOpen_ = 0;
    std::vector<std::deque<std::string>> queues_;
    SourceStatus status_;

    std::thread thread_;
    std::atomic<bool> stop_{false};
    WakeEvent wake_;
};

} // namespace cidbox::audio
