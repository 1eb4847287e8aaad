#include "poll_tick.h"

namespace tester {

PollTick::PollTick(Box& box, MessageLog& log, std::function<QString()> timeText)
    : box_(box), log_(log), timeText_(std::move(timeText))
{
}

void PollTick::run(int32_t&) noexcept
{
    // Filled in with the polling logic.
}

} // namespace tester
