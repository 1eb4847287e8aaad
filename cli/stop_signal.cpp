// SPDX-License-Identifier: MIT
#include "stop_signal.h"

#include <cerrno>
#include <csignal>
#include <ctime>

namespace cidbox::cli {
namespace {

volatile std::sig_atomic_t g_stop = 0;

extern "C" void onStopSignal(int)
{
    g_stop = 1;
}

} // namespace

void installStopHandlers()
{
    struct sigaction sa {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0; // no SA_RESTART: a signal cuts the sleep short
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
}

bool stopRequested()
{
    return g_stop != 0;
}

void sleepUnlessSignalled(double seconds)
{
    timespec left{};
    left.tv_sec = static_cast<time_t>(seconds);
    left.tv_nsec = static_cast<long>((seconds - static_cast<double>(left.tv_sec)) * 1e9);
    // Short steps, so that a signal arriving just before the sleep still
    // ends it soon.
    while (!stopRequested() && (left.tv_sec > 0 || left.tv_nsec > 0)) {
        timespec step = left;
        if (step.tv_sec > 0 || step.tv_nsec > 50'000'000) {
            step.tv_sec = 0;
            step.tv_nsec = 50'000'000;
        }
        ::nanosleep(&step, nullptr);
        left.tv_nsec -= step.tv_nsec;
        if (left.tv_nsec < 0) {
            left.tv_nsec += 1'000'000'000;
            left.tv_sec -= 1;
        }
    }
}

} // namespace cidbox::cli
