// SPDX-License-Identifier: MIT
#include "source_reader.h"

#include <algorithm>
#include <cstring>
#include <poll.h>

namespace cidbox::audio {
namespace {

// Runs one audio source on its own thread and turns what is heard on each channel into numbers
// that other threads fetch without blocking on audio. The reader loop opens the source, splits the
// interleaved samples per line, feeds one decoder per line and puts accepted numbers into that
// line's queue; receive() takes them out. Queues, line count and status are shared under one
// mutex, while the source and the decoders are used by the reader thread alone. Failures lead to a
// growing wait and a new open; stop() cuts any wait short through the wake descriptor.
constexpr std::size_t kMaxNumberChars = CIDBOX_NUMBER_MAX; // and a zero byte behind

} // namespace

const char* stateName(SourceState s)
{
    switch (s) {
    case SourceState::Starting:
        return "starting";
    case SourceState::Open:
        return "open";
    case SourceState::Down:
        return "down";
    case SourceState::Ended:
        return "ended";
    case SourceState::Stopped:
        return "stopped";
    }
    // Reached only by a value outside the enumeration, since each state returns above.
    return "?";
}

SourceReader::SourceReader(SourceSpec spec, std::unique_ptr<SampleSource> source,
                           DecoderFactory decoders, ReaderTimings timings,
                           std::function<void()> statusChanged)
    : spec_(std::move(spec)),
      source_(std::move(source)),
      decoders_(std::move(decoders)),
      timings_(timings),
      statusChanged_(std::move(statusChanged))
{
    status_.source = describe(spec_);
    // A configured count is fixed at once; with 0, the first open attempt or settleLineCount()
    // decides.
    if (spec_.channels > 0)
        fixLineCount(spec_.channels);
}

// The thread's lambda holds this, so it has to be joined before the members go.
SourceReader::~SourceReader()
{
    stop();
}

void SourceReader::start()
{
    if (thread_.joinable())
        return;
    // Opened before the thread exists, because the loop waits on this descriptor from its first
    // read or pause.
    wake_.open();
    stop_ = false;
    thread_ = std::thread([this] { run(); });
}

void SourceReader::stop()
{
    if (!thread_.joinable())
        return;
    // The flag goes first: a reader woken by the signal then finds it set.
    stop_ = true;
    wake_.signal();
    thread_.join();
    wake_.close();
    // Locked only after the join, as the reader itself needs this mutex to finish.
    std::lock_guard lock(m_);
    status_.state = SourceState::Stopped;
}

// Sizes queues and levels together, so any line below lines_ is a valid index into both. Once
// fixed, the count holds across reopens.
void SourceReader::fixLineCount(int n)
{
    // Called with m_ held, or from the constructor.
    countFixed_ = true;
    lines_ = n;
    queues_.resize(static_cast<std::size_t>(n));
    status_.lines = n;
    status_.levels.resize(static_cast<std::size_t>(n));
}

// Waits for the first open attempt, successful or not, but no longer than the deadline. A timeout
// settles on one line for good: if a stereo device opens later, only its first channel is decoded.
int SourceReader::settleLineCount(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock lock(m_);
    cv_.wait_until(lock, deadline, [this] { return triedOpen_; });
    if (!countFixed_)
        fixLineCount(1);
    return lines_;
}

int32_t SourceReader::receive(int line, char out[CIDBOX_BUFFER_SIZE])
{
    std::lock_guard lock(m_);
    if (line < 0 || line >= lines_)
        return -1;
    auto& q = queues_[static_cast<std::size_t>(line)];
    // Queued numbers come before the state check, so calls already heard can still be fetched
    // after the source went down or stopped.
    if (!q.empty()) {
        const std::string& s = q.front();
        const std::size_t n = std::min(s.size(), kMaxNumberChars);
        std::memcpy(out, s.data(), n);
        out[n] = '\0';
        q.pop_front();
        return static_cast<int32_t>(n);
    }
    switch (status_.state) {
    case SourceState::Starting:
    case SourceState::Ended:
        return 0;
    case SourceState::Open:
        return line < channelsOpen_ ? 0 : -1;
    case SourceState::Down:
    case SourceState::Stopped:
        break;
    }
    return -1;
}

SourceStatus SourceReader::status() const
{
    std::lock_guard lock(m_);
    return status_;
}

// Returns true when the full time has passed, false when stopping. The end time is set once, so a
// poll that returns early does not lengthen the wait.
bool SourceReader::pause(milliseconds d)
{
    pollfd p{wake_.fd(), POLLIN, 0};
    const auto until = std::chrono::steady_clock::now() + d;
    for (;;) {
        if (stop_)
            return false;
        const auto left =
            std::chrono::duration_cast<milliseconds>(until - std::chrono::steady_clock::now())
                .count();
        if (left <= 0)
            return true;
        // The cast above drops fractions of a millisecond; one more makes poll sleep past the end
        // instead of spinning just before it.
        if (::poll(&p, 1, static_cast<int>(left) + 1) > 0)
            return false;
    }
}

void SourceReader::setState(SourceState s, const std::string& error, const SourceFormat* format)
{
    {
        std::lock_guard lock(m_);
        status_.state = s;
        triedOpen_ = true;
        if (s == SourceState::Open) {
            status_.lastError.clear();
            // Opening requires a non-null format; the other states may pass none.
            channelsOpen_ = format->channels;
        } else if (!error.empty()) {
            status_.lastError = error;
        }
        if (format != nullptr)
            status_.format = *format;
        if (!countFixed_)
            fixLineCount(format != nullptr ? std::min(format->channels, kMaxChannels) : 1);
        cv_.notify_all();
    }
    // Called without the mutex, so the callback can call status() without deadlock.
    if (statusChanged_)
        statusChanged_();
}

void SourceReader::deliver(int line, const std::vector<Message>& messages)
{
    std::lock_guard lock(m_);
    auto& q = queues_[static_cast<std::size_t>(line)];
    auto& level = status_.levels[static_cast<std::size_t>(line)];
    for (const Message& msg : messages) {
        // Only a message whose checks passed gives a number; a name alone
        // or a rejected message gives none. Each is a call of its own: the
        // decoder gives a message repeated in one transmission once.
        if (!msg.accepted || msg.number.empty())
            continue;
        const std::string number = msg.number.substr(0, kMaxNumberChars);
        // Nobody is reading: the newest calls matter most, so the oldest goes.
        if (q.size() >= kQueueLimit) {
            q.pop_front();
            ++level.overflowed;
        }
        q.push_back(number);
        ++level.calls;
    }
}

void SourceReader::publishLevels(const std::vector<std::unique_ptr<ChannelDecoder>>& decoders)
{
    {
        std::lock_guard lock(m_);
        for (std::size_t i = 0; i < decoders.size(); ++i)
            status_.levels[i].levelDbfs = decoders[i]->levelDbfs();
    }
    if (statusChanged_)
        statusChanged_();
}

void SourceReader::run()
{
    milliseconds backoff = timings_.backoffFirst;
    std::vector<float> samples;
    std::vector<float> perLine;
    std::vector<Message> messages;
    while (!stop_) {
        std::string why;
        if (!source_->open(why)) {
            setState(SourceState::Down, why, nullptr);
            if (!pause(backoff))
                break;
            // Doubles up to the cap: a first wait of 1 s and a cap of 5 s would give 1, 2, 4, 5,
            // 5.
            backoff = std::min(backoff * 2, timings_.backoffMax);
            continue;
        }
        const SourceFormat format = source_->format();
        setState(SourceState::Open, {}, &format);
        int lines = 0;
        {
            std::lock_guard lock(m_);
            lines = std::min(lines_, format.channels);
        }
        // New decoders for every open, since the rate may have changed and a half-heard burst
        // cannot continue across the gap.
        std::vector<std::unique_ptr<ChannelDecoder>> decoders;
        decoders.reserve(static_cast<std::size_t>(lines));
        for (int i = 0; i < lines; ++i)
            decoders.push_back(decoders_(format.rate));

        const auto channels = static_cast<std::size_t>(format.channels);
        // At 48000 frames per second this is 480 frames, and the quiet piece 1920.
        const auto shortPiece = static_cast<std::size_t>(format.rate) * kPieceMilliseconds / 1000;
        const auto quietPiece =
            static_cast<std::size_t>(format.rate) * kQuietPieceMilliseconds / 1000;
        std::size_t maxFrames = shortPiece;
        auto nextLevels = std::chrono::steady_clock::now() + timings_.statusEvery;
        SampleSource::Read r = SampleSource::Read::Data;
        while (!stop_) {
            r = source_->read(samples, maxFrames, wake_.fd(), why);
            if (r != SampleSource::Read::Data)
                break;
            // Reset by data, not by a successful open: a device that opens and fails at once keeps
            // backing off.
            backoff = timings_.backoffFirst;
            const std::size_t frames = samples.size() / channels;
            // Each line's samples gathered into one small buffer that stays
            // in the cache while its decoder takes them.
            perLine.resize(frames);
            for (int line = 0; line < lines; ++line) {
                const float* in = samples.data() + line;
                for (std::size_t f = 0; f < frames; ++f)
                    perLine[f] = in[f * channels];
                messages.clear();
                decoders[static_cast<std::size_t>(line)]->feed(perLine.data(), frames, messages);
                if (!messages.empty())
                    deliver(line, messages);
            }
            const bool quiet = std::all_of(decoders.begin(), decoders.end(),
                                           [](const auto& d) { return d->idle(); });
            maxFrames = quiet ? quietPiece : shortPiece;
            if (std::chrono::steady_clock::now() >= nextLevels) {
                publishLevels(decoders);
                nextLevels += timings_.statusEvery;
                // After a delay longer than a period, restart from now rather than publish several
                // times in a row to catch up.
                if (nextLevels < std::chrono::steady_clock::now())
                    nextLevels = std::chrono::steady_clock::now() + timings_.statusEvery;
            }
        }
        if (r == SampleSource::Read::Ended) {
            // The whole recording is heard: what the decoders still hold counts.
            for (int line = 0; line < lines; ++line) {
                messages.clear();
                decoders[static_cast<std::size_t>(line)]->flush(messages);
                deliver(line, messages);
            }
            source_->close();
            publishLevels(decoders);
            // Set after the flushed messages are queued, so whoever sees this state can already
            // fetch the last numbers.
            setState(SourceState::Ended, {}, nullptr);
            while (pause(std::chrono::hours(1))) {
            } // quiet until stopped
            break;
        }
        source_->close();
        if (r == SampleSource::Read::Stopped || stop_)
            break;
        setState(SourceState::Down, why, nullptr);
        if (!pause(backoff))
            break;
        backoff = std::min(backoff * 2, timings_.backoffMax);
    }
    // Can follow an earlier close or a failed open, so a source's close() has to accept both.
    source_->close();
}

} // namespace cidbox::audio
