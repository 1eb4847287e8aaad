#include "sim_backend.h"

#include "core/diag.h"
#include "core/missing_backend.h"
#include "sim_reader.h"

#include <ctime>
#include <optional>

namespace cidbox {
namespace {

// How often BX_GetCount checks that the state file on disk is still the
// one mapped (it may have been deleted and made anew).
constexpr long kReplaceCheckSeconds = 1;

long coarseSeconds()
{
    timespec ts {};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<long>(ts.tv_sec);
}

class SimBackend final : public Backend {
public:
    void init() override
    {
        std::string error;
        box_ = sim::SimBox::open(reportOnce, &error);
        if (!box_) {
            reportOnce(error + "; the simulated box is missing");
            return;
        }
        reader_.emplace(*box_);
        lastCheck_ = coarseSeconds();
    }

    void setType(int32_t type) override
    {
        if (box_)
            box_->recordType(type);
    }

    int32_t lineCount() override
    {
        if (!reader_)
            return kMissingBoxLines;
        const long now = coarseSeconds();
        if (now - lastCheck_ >= kReplaceCheckSeconds) {
            lastCheck_ = now;
            followReplacedFile();
        }
        return static_cast<int32_t>(reader_->lineCount());
    }

    int32_t receive(int32_t line, char* out) override
    {
        if (!reader_)
            return -1;
        return reader_->receive(static_cast<uint32_t>(line), out);
    }

    void release() override
    {
        reader_.reset();
        box_.reset();
    }

private:
    void followReplacedFile()
    {
        if (!box_->replacedOnDisk())
            return;
        std::string error;
        auto fresh = sim::SimBox::open(reportOnce, &error, sim::Wait::No);
        if (!fresh)
            return;  // try again at a later check
        reader_->rebind(*fresh);
        box_ = std::move(fresh);
    }

    std::unique_ptr<sim::SimBox> box_;
    std::optional<sim::SimReader> reader_;
    long lastCheck_ = 0;
};

} // namespace

std::unique_ptr<Backend> makeSimBackend() { return std::make_unique<SimBackend>(); }

} // namespace cidbox
