// SPDX-License-Identifier: MIT
// Polling with a deadline, for conditions another process makes true.
#pragma once

#include <chrono>
#include <functional>

namespace cidbox::test {

using namespace std::chrono_literals;

// Calls `condition` every `step` until it holds (true) or `timeout` passes
// (false; the condition is tried once more at the end).
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
               std::chrono::milliseconds step = std::chrono::milliseconds(10));

} // namespace cidbox::test
