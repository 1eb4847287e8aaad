// SPDX-License-Identifier: MIT
#include "diag.h"

#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>

namespace cidbox {

void reportOnce(const std::string& message)
{
    // Kept as hashes of the most recent distinct messages: a message is
    // not repeated while it stays among them, and a process that meets
    // endless different messages (settings made up in a loop) keeps a
    // fixed few bytes.
    static std::mutex mutex;
    static std::deque<size_t> recent;
    const size_t h = std::hash<std::string>{}(message);
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (size_t r : recent)
            if (r == h)
                return;
        if (recent.size() >= kRememberedMessages)
            recent.pop_front();
        recent.push_back(h);
    }
    reportAlways(message);
}

void reportAlways(const std::string& message)
{
    std::fprintf(stderr, "cidbox: %s\n", message.c_str());
    std::fflush(stderr);
}

} // namespace cidbox
