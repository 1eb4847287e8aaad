// SPDX-License-Identifier: MIT
// Loads a libcidbox.so.1 with dlopen and makes the calls named on its
// command line, one output line per call:
//   probe LIB count | init | settype N | recv LINE | free | sym NAME
//               | append TEXT (to $CIDBOX_SCRIPT) | threads N M (N threads, M recv 0 each)
//               | atexit (calls count, recv 0 and free again after exit() began)
// "recv" prints the bytes written into a 64-byte buffer filled with 0xAA,
// up to the last byte that changed ("-" when none did).
#include <cidbox.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

void* lib = nullptr;
bool callAtExit = false;

// Registered before dlopen, so it runs after the library's own static
// destructors: a program's late BX_Free meets a library being torn down.
void lateCalls()
{
    if (!callAtExit)
        return;
    auto count = reinterpret_cast<int32_t (*)()>(dlsym(lib, "BX_GetCount"));
    auto recv = reinterpret_cast<int32_t (*)(int32_t, char*)>(dlsym(lib, "BX_ReceiveCID"));
    auto release = reinterpret_cast<int32_t (*)()>(dlsym(lib, "BX_Free"));
    char buf[16];
    const int32_t c = count();
    const int32_t r = recv(0, buf);
    const int32_t f = release();
    std::printf("late %d %d %d\n", c, r, f);
    std::fflush(stdout);
}

template <typename F> F bind(const char* name)
{
    return reinterpret_cast<F>(dlsym(lib, name));
}

void recv(int32_t line)
{
    auto f = bind<int32_t (*)(int32_t, char*)>("BX_ReceiveCID");
    if (!f) {
        std::printf("missing BX_ReceiveCID\n");
        return;
    }
    unsigned char buf[64];
    std::memset(buf, 0xAA, sizeof buf);
    int32_t r = f(line, reinterpret_cast<char*>(buf));
    int last = -1;
    for (int i = 0; i < 64; ++i)
        if (buf[i] != 0xAA)
            last = i;
    std::string hex;
    for (int i = 0; i <= last; ++i) {
        char h[3];
        std::snprintf(h, sizeof h, "%02x", buf[i]);
        hex += h;
    }
    std::printf("BX_ReceiveCID %d -> %d %s\n", line, r, hex.empty() ? "-" : hex.c_str());
}

void plain(const char* name)
{
    auto f = bind<int32_t (*)()>(name);
    if (!f)
        std::printf("missing %s\n", name);
    else
        std::printf("%s -> %d\n", name, f());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    std::atexit(lateCalls);
    lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        std::printf("dlopen failed: %s\n", dlerror());
        return 1;
    }
    for (int i = 2; i < argc; ++i) {
        std::string cmd = argv[i];
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : ""; };
        if (cmd == "init") {
            plain("BX_Init");
        } else if (cmd == "count") {
            plain("BX_GetCount");
        } else if (cmd == "free") {
            plain("BX_Free");
        } else if (cmd == "settype") {
            auto f = bind<int32_t (*)(int32_t)>("BX_SetType");
            int32_t t = std::atoi(next());
            if (!f)
                std::printf("missing BX_SetType\n");
            else
                std::printf("BX_SetType %d -> %d\n", t, f(t));
        } else if (cmd == "recv") {
            recv(static_cast<int32_t>(std::strtol(next(), nullptr, 0)));
        } else if (cmd == "atexit") {
            callAtExit = true;
        } else if (cmd == "sym") {
            const char* name = next();
            std::printf("%s %s\n", name, dlsym(lib, name) ? "present" : "absent");
        } else if (cmd == "append") {
            std::string text = std::string(next()) + "\n";
            const char* script = std::getenv("CIDBOX_SCRIPT");
            if (!script)
                return 3;
            int fd = open(script, O_WRONLY | O_APPEND | O_CREAT, 0600);
            if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
                return 3;
            close(fd);
        } else if (cmd == "threads") {
            int n = std::atoi(next()), m = std::atoi(next());
            auto f = bind<int32_t (*)(int32_t, char*)>("BX_ReceiveCID");
            std::vector<std::thread> ts;
            ts.reserve(static_cast<size_t>(n > 0 ? n : 0));
            for (int t = 0; t < n; ++t)
                ts.emplace_back([f, m] {
                    char buf[16];
                    for (int k = 0; k < m; ++k)
                        f(0, buf);
                });
            for (auto& t : ts)
                t.join();
            std::printf("threads done\n");
        } else {
            std::printf("unknown command %s\n", cmd.c_str());
            return 2;
        }
        std::fflush(stdout);
    }
    return 0;
}
