// SPDX-License-Identifier: MIT
// cidbox_mqtt_follow LIBRARY [--time]: a program reading the box as the
// programs do (dlopen, BX_Init, BX_SetType 4, BX_GetCount), only every
// millisecond. Prints, flushed at once:
//   init MS          how long BX_Init took, in milliseconds
//   count N          the line count, at the start and when it changes
//   LINE NUMBER      a call (with --time: then CLOCK_MONOTONIC nanoseconds)
//   error LINE       the poll began to stop at LINE (it answers -1)
//   ok               no line answers -1 any more
// Ends on SIGTERM or SIGINT (with BX_Free).
#include <cidbox_test/bound_driver.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

volatile std::sig_atomic_t g_stop = 0;
extern "C" void onStop(int)
{
    g_stop = 1;
}

long long nowNs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1'000'000'000LL + ts.tv_nsec;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: cidbox_mqtt_follow LIBRARY [--time]\n");
        return 2;
    }
    const bool withTime = argc > 2 && std::strcmp(argv[2], "--time") == 0;
    cidbox::test::BoundDriver lib(argv[1]);
    if (!lib.ok()) {
        std::fprintf(stderr, "%s\n", lib.error().c_str());
        return 3;
    }
    struct sigaction sa {};
    sa.sa_handler = onStop;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);

    const long long initStart = nowNs();
    lib.init();
    std::printf("init %lld\n", (nowNs() - initStart) / 1'000'000);
    lib.setType(4);
    int32_t lines = lib.getCount();
    std::printf("count %d\n", lines);
    std::fflush(stdout);
    int failingAt = -2; // nothing printed yet
    while (g_stop == 0) {
        const int32_t n = lib.getCount();
        if (n != lines) {
            lines = n;
            std::printf("count %d\n", lines);
        }
        int errorAt = -1;
        for (int32_t line = 0; line < n; ++line) {
            char buf[64];
            std::memset(buf, 0x5a, sizeof buf);
            const int32_t r = lib.receiveCID(line, buf);
            if (r < 0) {
                errorAt = line;
                break;
            }
            if (r > 0) {
                if (r > 15 || buf[r] != '\0' || buf[16] != 0x5a)
                    std::printf("OVERFLOW %d\n", line);
                if (withTime)
                    std::printf("%d %.*s %lld\n", line, r, buf, nowNs());
                else
                    std::printf("%d %.*s\n", line, r, buf);
            }
        }
        if (errorAt != failingAt) {
            if (errorAt >= 0)
                std::printf("error %d\n", errorAt);
            else if (failingAt != -2)
                std::printf("ok\n");
            failingAt = errorAt;
        }
        std::fflush(stdout);
        timespec step{0, 1'000'000};
        ::nanosleep(&step, nullptr);
    }
    lib.release();
    return 0;
}
