// SPDX-License-Identifier: MIT
// cidbox monitor: watches the configured box through the five operations of
// libcidbox.so.1, polling like the programs do.
#include "commands.h"
#include "monitor_output.h"
#include "stop_signal.h"

#include "cidbox.h"
#include "core/diag.h"
#include "core/errno_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace cidbox::cli {
namespace {

struct MonitorOptions {
    bool json = false;
    CLI::Option* count = nullptr;
    CLI::Option* seconds = nullptr;
};

constexpr double kPollSeconds = 0.2;

double monotonicSeconds()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Prints one line at once. False, with the error kept, when it could not
// be written (output closed, its reader gone, disk full): the monitor stops
// rather than take calls off the box that no one sees.
int g_writeError = 0;

bool emit(const std::string& line)
{
    if (std::fputs(line.c_str(), stdout) >= 0 && std::fputc('\n', stdout) != EOF &&
        std::fflush(stdout) == 0)
        return true;
    g_writeError = errno;
    return false;
}

bool stdoutOpen()
{
    return ::fcntl(STDOUT_FILENO, F_GETFD) != -1;
}

int monitor(const MonitorOptions& o)
{
    const bool json = o.json;
    uint64_t count = 0;
    double seconds = 0;
    if (*o.count) {
        const std::string c = o.count->as<std::string>();
        auto n = parseUnsigned(c, 1'000'000'000);
        if (!n || *n == 0)
            throw UsageError("--count needs a positive whole number, not \"" + c + "\"");
        count = *n;
    }
    if (*o.seconds) {
        const std::string s = o.seconds->as<std::string>();
        auto v = parseSeconds(s, 1e7);
        if (!v)
            throw UsageError("--seconds needs a positive number of seconds, not \"" + s + "\"");
        seconds = *v;
    }

    if (!stdoutOpen()) {
        reportAlways("cannot print the calls: standard output is closed");
        return kExitFailed;
    }
    installStopHandlers();
    BX_Init();
    BX_SetType(CIDBOX_TYPE_LX4_KA4_LX16_KA16);
    const int32_t lines = BX_GetCount();
    std::fprintf(stderr, "cidbox monitor: %d line%s, polling every 200 ms\n", lines,
                 lines == 1 ? "" : "s");
    std::fflush(stderr);

    const double start = monotonicSeconds();
    uint64_t calls = 0;
    int failingLine = -1; // where the last tick stopped at a box error; -1: none
    bool writeOk = true;
    while (!stopRequested()) {
        const int32_t n = BX_GetCount();
        int errorAt = -1;
        for (int32_t line = 0; line < n && !stopRequested(); ++line) {
            char buffer[CIDBOX_BUFFER_SIZE] = {};
            const int32_t r = BX_ReceiveCID(line, buffer);
            if (r < 0) {
                errorAt = line;
                break; // the tick ends at the first box error, as in the programs
            }
            if (r > 0) {
                // The failing line (or one behind it) answers again: say so
                // before its calls. Calls of lines before it change nothing.
                if (failingLine >= 0 && line >= failingLine) {
                    writeOk = writeOk && emit(recoveredLine(monitorNow(), json));
                    failingLine = -1;
                }
                const size_t len = static_cast<size_t>(r) < sizeof buffer ? static_cast<size_t>(r)
                                                                          : sizeof buffer - 1;
                buffer[len] = '\0';
                writeOk = writeOk &&
                          emit(callLine(monitorNow(), line, std::string_view(buffer, len), json));
                if (!writeOk || (count != 0 && ++calls >= count))
                    break;
            }
        }
        if (!writeOk || (count != 0 && calls >= count))
            break;
        // A failing box is reported when it starts failing (or fails on
        // another line) and when it answers again, not at every poll.
        if (errorAt >= 0 && errorAt != failingLine)
            writeOk = emit(errorLine(monitorNow(), errorAt, json));
        else if (errorAt < 0 && failingLine >= 0)
            writeOk = emit(recoveredLine(monitorNow(), json));
        if (!writeOk)
            break;
        failingLine = errorAt;
        if (seconds > 0 && monotonicSeconds() - start >= seconds)
            break;
        sleepUnlessSignalled(kPollSeconds);
        if (seconds > 0 && monotonicSeconds() - start >= seconds)
            break;
    }
    BX_Free();
    if (!writeOk) {
        reportAlways(std::string("cannot print the calls: ") + errnoText(g_writeError) +
                     "; stopped");
        return kExitFailed;
    }
    return kExitOk;
}

} // namespace

void addMonitorCommand(CLI::App& app, Action& action)
{
    auto o = std::make_shared<MonitorOptions>();
    CLI::App* cmd = app.add_subcommand("monitor", "prints the calls the configured box reports");
    cmd->add_flag("--json", o->json,
                  "one JSON object per line instead:\n"
                  "{\"time\":...,\"event\":\"call\",\"line\":N,\"number\":\"...\"},\n"
                  "{\"time\":...,\"event\":\"error\",\"line\":N}, {\"time\":...,\"event\":\"ok\"}");
    o->count = cmd->add_option("--count", "stop after N calls")->type_name("N");
    o->seconds = cmd->add_option("--seconds", "stop after S seconds")->type_name("S");
    cmd->footer(
        "Opens the configured box (BX_Init, BX_SetType 4, BX_GetCount) and asks every\n"
        "line for a new number about every 200 ms, as the programs do. Prints one line\n"
        "per call, \"TIME line N NUMBER\", and one when the box starts failing (\"TIME box\n"
        "error on line N\") or answers again (\"TIME box answering again\").\n"
        "Stops on Ctrl-C or SIGTERM.");
    cmd->callback(then(action, [o] { return monitor(*o); }));
}

} // namespace cidbox::cli
