#include "diag.h"

#include <cstdio>
#include <mutex>
#include <set>

namespace cidbox {

void reportOnce(const std::string& message)
{
    static std::mutex mutex;
    static std::set<std::string> printed;
    std::lock_guard<std::mutex> lock(mutex);
    if (!printed.insert(message).second)
        return;
    reportAlways(message);
}

void reportAlways(const std::string& message)
{
    std::fprintf(stderr, "cidbox: %s\n", message.c_str());
    std::fflush(stderr);
}

} // namespace cidbox
