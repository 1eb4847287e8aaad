// SPDX-License-Identifier: MIT
// Runs one windowed program and measures it from outside:
//   run_program SETTLE_S CPU_S -- PROGRAM [ARGS...]
// prints one line "mapped_us=N rss_kib=N anon_kib=N cpu_ms=F":
//   mapped_us  from just before exec to the MapNotify of its first top-level
//              window on $DISPLAY;
//   rss_kib, anon_kib  VmRSS and RssAnon, SETTLE_S seconds after the map;
//   cpu_ms     time on a CPU over the CPU_S seconds after that
//              (/proc/PID/schedstat).
// Then it ends the program with SIGTERM.
#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace {

long long nowUs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000LL + ts.tv_nsec / 1000;
}

long statusField(pid_t pid, const char* key)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::strtol(line.c_str() + std::strlen(key), nullptr, 10);
    return -1;
}

// Nanoseconds on a CPU of every thread of the process.
long long cpuNs(pid_t pid)
{
    long long total = 0;
    std::error_code error;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream in(task.path() / "schedstat");
        long long ns = 0;
        if (in >> ns)
            total += ns;
    }
    return total;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5 || std::strcmp(argv[3], "--") != 0) {
        std::fprintf(stderr, "usage: run_program SETTLE_S CPU_S -- PROGRAM [ARGS...]\n");
        return 2;
    }
    const double settle = std::atof(argv[1]);
    const double cpuSeconds = std::atof(argv[2]);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "run_program: no display\n");
        return 2;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    const long long start = nowUs();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[4], argv + 4);
        _exit(127);
    }
    long long mapped = -1;
    while (mapped < 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify && !event.xmap.override_redirect)
            mapped = nowUs() - start;
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(settle));
    const long rss = statusField(child, "VmRSS:");
    const long anon = statusField(child, "RssAnon:");
    const long long cpu0 = cpuNs(child);
    std::this_thread::sleep_for(std::chrono::duration<double>(cpuSeconds));
    const long long cpu1 = cpuNs(child);
    std::printf("mapped_us=%lld rss_kib=%ld anon_kib=%ld cpu_ms=%.3f\n", mapped, rss, anon,
                static_cast<double>(cpu1 - cpu0) / 1e6);
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    XCloseDisplay(display);
    return 0;
}
