// SPDX-License-Identifier: MIT
// Each configured serial device is one line of the box, served by its own
// reader thread (see modem_line.h). The threads start at BX_Init and stop at
// BX_Free or when the library is unloaded; stopping wakes them through an
// eventfd, so it never waits for a device.
#include "modem_backend_impl.h"

#include "status_file.h"

#include "core/status_files.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unistd.h>

namespace cidbox {
namespace modem {
namespace {

bool debugSetting()
{
    const char* v = std::getenv("CIDBOX_DEBUG");
    return v && *v && std::strcmp(v, "0") != 0;
}

class ModemBackend final : public Backend {
public:
    ModemBackend(const std::vector<std::string>& devices, const Timings& timings)
    {
        const bool debug = debugSetting();
        for (const auto& d : devices)
            lines_.push_back(std::make_unique<ModemLine>(d, timings, debug, [this] { publish(); }));
    }

    ~ModemBackend() override { release(); }

    // A repeated BX_Init starts every line afresh (reopen, reset, caller-ID
    // on) and keeps the numbers not yet read.
    void init() override
    {
        for (auto& l : lines_)
            l->stop();
        {
            std::lock_guard lock(publishMutex_);
            running_ = true;
        }
        for (auto& l : lines_)
            l->start();
        // A missing or refused device is known at once: wait for the first
        // open so that the first poll already answers -1 for it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        for (auto& l : lines_)
            l->waitFirstOpen(deadline);
        publish();
    }

    void setType(int32_t) override {} // every modem is a line of its own; no models

    int32_t lineCount() override
    {
        return lines_.empty() ? 1 : static_cast<int32_t>(lines_.size());
    }

    int32_t receive(int32_t line, char out[CIDBOX_BUFFER_SIZE]) override
    {
        if (line < 0 || static_cast<std::size_t>(line) >= lines_.size())
            return -1;
        return lines_[static_cast<std::size_t>(line)]->receive(out);
    }

    void release() override
    {
        for (auto& l : lines_)
            l->stop();
        std::lock_guard lock(publishMutex_);
        running_ = false;
        status_.remove();
    }

private:
    void publish()
    {
        std::lock_guard lock(publishMutex_);
        if (!running_)
            return;
        std::vector<LineStatus> all;
        for (auto& l : lines_)
            all.push_back(l->status());
        status_.write(formatStatus(::getpid(), all));
    }

    std::vector<std::unique_ptr<ModemLine>> lines_;
    std::mutex publishMutex_;
    bool running_ = false;
    StatusFile status_{privateRuntimeDir().value_or(""), kStatusKind};
};

} // namespace

std::unique_ptr<Backend> makeModemBackendWith(const std::vector<std::string>& devices,
                                              const Timings& timings)
{
    return std::make_unique<ModemBackend>(devices, timings);
}

} // namespace modem

std::unique_ptr<Backend> makeModemBackend(const std::vector<std::string>& devices)
{
    return modem::makeModemBackendWith(devices, modem::Timings{});
}

std::string modemStatusReport(const std::vector<std::string>& devices)
{
    return modem::statusReport(devices);
}

} // namespace cidbox
