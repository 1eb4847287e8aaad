// SPDX-License-Identifier: MIT
#include "sim_backend.h"

#include "core/diag.h"
#include "core/missing_backend.h"
#include "sim_reader.h"

#include <ctime>
#include <optional>

namespace cidbox {
namespace {

// How often BX_GetCount checks that the state file on disk is still the
// one mapped (it may have been deleted and made anew), or tries again to
// open a box that could not be opened.
constexpr long kRecheckSeconds = 1;

long coarseSeconds()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<long>(ts.tv_sec);
}

class SimBackend final : public Backend {
public:
    void init() override
    {
        release();
        // A program must not hang in BX_Init: a box locked by another
        // process for longer than a writer ever needs is missing for now,
        // and tried again at later calls.
        tryOpen(sim::LockPatience::Brief);
        lastCheck_ = coarseSeconds();
    }

    void setType(int32_t type) override
    {
        if (box_)
            box_->recordType(type);
    }

    int32_t lineCount() override
    {
        const long now = coarseSeconds();
        if (now - lastCheck_ >= kRecheckSeconds) {
            lastCheck_ = now;
            if (!reader_ || box_->faulted())
                tryOpen(sim::LockPatience::None);
            else
                followReplacedFile();
        }
        if (!reader_ || box_->faulted())
            return kMissingBoxLines;
        return static_cast<int32_t>(reader_->lineCount());
    }

    int32_t receive(int32_t line, char* out) override
    {
        if (!reader_ || box_->faulted())
            return -1;
        return reader_->receive(static_cast<uint32_t>(line), out);
    }

    void release() override
    {
        reader_.reset();
        box_.reset();
    }

private:
    // Opens the box, or opens it afresh after its file was cut short under
    // the mapping; a failure leaves the box missing until the next try.
    void tryOpen(sim::LockPatience patience)
    {
        std::string error;
        auto fresh = sim::SimBox::open(reportOnce, &error, patience);
        if (!fresh) {
            reportOnce(error + "; the simulated box is missing");
            return;
        }
        if (reader_)
            reader_->rebind(*fresh);
        else
            reader_.emplace(*fresh);
        box_ = std::move(fresh);
    }

    void followReplacedFile()
    {
        if (!box_->replacedOnDisk())
            return;
        std::string error;
        auto fresh = sim::SimBox::open(reportOnce, &error, sim::LockPatience::None);
        if (!fresh)
            return; // try again at a later check
        reader_->rebind(*fresh);
        box_ = std::move(fresh);
    }

    std::unique_ptr<sim::SimBox> box_;
    std::optional<sim::SimReader> reader_;
    long lastCheck_ = 0;
};

} // namespace

std::unique_ptr<Backend> makeSimBackend()
{
    return std::make_unique<SimBackend>();
}

} // namespace cidbox
