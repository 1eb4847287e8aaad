// SPDX-License-Identifier: MIT
#include "timer_phase.h"

#include <time.h>

namespace tester {

bool pollStartsInStep()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Its timeouts fall at this fraction of a second, moved towards the
    // nearer of .000 and .500.
    const long ms = now.tv_nsec / 1'000'000;
    return ms < 250 || ms >= 750;
}

} // namespace tester
