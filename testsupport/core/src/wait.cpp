// SPDX-License-Identifier: MIT
#include <cidbox_test/wait.h>

#include <thread>

namespace cidbox::test {

// Polls a condition every step until it holds or the time is up, with a last check at the end, so
// a zero timeout still checks it once.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
               std::chrono::milliseconds step)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition())
            return true;
        std::this_thread::sleep_for(step);
    }
    return condition();
}

} // namespace cidbox::test
