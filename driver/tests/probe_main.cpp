// SPDX-License-Identifier: MIT
// cidbox_probe LIBRARY: loads the driver library with dlopen, as a program
// would, and runs the box operations read line by line from stdin, one
// answer line each on stdout:
//   init | type N | count | free          -> the result
//   recv LINE      -> "R" or "R TEXT"; then " !WROTE" when a 0 or -1 answer
//                     touched the buffer, " !NOZERO" when no zero byte
//                     follows the text, " !OVERFLOW" when bytes outside
//                     the 16-byte buffer changed
//   recvnull LINE  -> the result for a null buffer
//   drain          -> "LINE TEXT" for every new number, then "end"
//                     ("error LINE" when a line answers -1)
//   watch MS       -> like drain, polling every millisecond for MS ms
//   maps           -> every file mapped into the process, one a line, then
//                     "end"
//   chdir DIR      -> 0, or -1 when the current folder cannot be changed
//   quit
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using IntFn = int32_t (*)();
using TypeFn = int32_t (*)(int32_t);
using RecvFn = int32_t (*)(int32_t, char*);

IntFn bxInit, bxGetCount, bxFree;
TypeFn bxSetType;
RecvFn bxReceive;

constexpr unsigned char kGuard = 0xA5;

std::string recvOnce(int32_t line)
{
    unsigned char mem[64];
    std::memset(mem, kGuard, sizeof mem);
    char* buf = reinterpret_cast<char*>(mem + 16);
    const int32_t r = bxReceive(line, buf);
    std::string out = std::to_string(r);
    if (r > 0 && r <= 15) {
        out += " " + std::string(buf, static_cast<size_t>(r));
        if (mem[16 + r] != 0)
            out += " !NOZERO";
    } else {
        for (int i = 0; i < 16; ++i)
            if (mem[16 + i] != kGuard) {
                out += " !WROTE";
                break;
            }
    }
    for (int i = 0; i < 64; ++i)
        if ((i < 16 || i >= 32) && mem[i] != kGuard) {
            out += " !OVERFLOW";
            break;
        }
    return out;
}

// One pass over all lines; returns false at a box error.
bool pass(bool& any)
{
    const int32_t n = bxGetCount();
    for (int32_t line = 0; line < n; ++line) {
        char buf[16];
        const int32_t r = bxReceive(line, buf);
        if (r < 0) {
            std::printf("error %d\n", line);
            return false;
        }
        if (r > 0) {
            any = true;
            std::printf("%d %.*s\n", line, r, buf);
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: cidbox_probe LIBRARY\n");
        return 2;
    }
    void* lib = ::dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
        std::fprintf(stderr, "dlopen: %s\n", ::dlerror());
        return 3;
    }
    bxInit = reinterpret_cast<IntFn>(::dlsym(lib, "BX_Init"));
    bxGetCount = reinterpret_cast<IntFn>(::dlsym(lib, "BX_GetCount"));
    bxFree = reinterpret_cast<IntFn>(::dlsym(lib, "BX_Free"));
    bxSetType = reinterpret_cast<TypeFn>(::dlsym(lib, "BX_SetType"));
    bxReceive = reinterpret_cast<RecvFn>(::dlsym(lib, "BX_ReceiveCID"));
    if (!bxInit || !bxGetCount || !bxFree || !bxSetType || !bxReceive) {
        std::fprintf(stderr, "dlsym: an operation is missing\n");
        return 3;
    }
    std::string text;
    while (std::getline(std::cin, text)) {
        std::istringstream in(text);
        std::string cmd;
        long long arg = 0;
        in >> cmd >> arg;
        if (cmd == "init") {
            std::printf("%d\n", bxInit());
        } else if (cmd == "type") {
            std::printf("%d\n", bxSetType(static_cast<int32_t>(arg)));
        } else if (cmd == "count") {
            std::printf("%d\n", bxGetCount());
        } else if (cmd == "free") {
            std::printf("%d\n", bxFree());
        } else if (cmd == "recv") {
            std::printf("%s\n", recvOnce(static_cast<int32_t>(static_cast<uint32_t>(arg))).c_str());
        } else if (cmd == "recvnull") {
            std::printf("%d\n", bxReceive(static_cast<int32_t>(arg), nullptr));
        } else if (cmd == "drain") {
            bool any = true;
            while (any) {
                any = false;
                if (!pass(any))
                    break;
            }
            std::printf("end\n");
        } else if (cmd == "watch") {
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(arg);
            bool any = false;
            while (std::chrono::steady_clock::now() < end && pass(any))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::printf("end\n");
        } else if (cmd == "maps") {
            std::ifstream maps("/proc/self/maps");
            std::set<std::string> files;
            for (std::string m; std::getline(maps, m);) {
                const size_t slash = m.find('/');
                if (slash != std::string::npos)
                    files.insert(m.substr(slash));
            }
            for (const auto& f : files)
                std::printf("%s\n", f.c_str());
            std::printf("end\n");
        } else if (cmd == "chdir") {
            std::string dir;
            std::istringstream(text.substr(5)) >> dir;
            std::printf("%d\n", ::chdir(dir.c_str()));
        } else if (cmd == "quit") {
            break;
        } else {
            std::printf("? %s\n", text.c_str());
        }
        std::fflush(stdout);
    }
    return 0;
}
