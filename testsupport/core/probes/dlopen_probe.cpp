// SPDX-License-Identifier: MIT
// cidbox_dlopen_probe LIBRARY: loads a libcidbox.so.1 (ours or a stand-in)
// with dlopen, as a program that binds late would, and makes the calls read
// from stdin, one command a line. Each command answers one line on stdout:
//   init | count | free  -> the function's result
//   type N               -> the result of BX_SetType(N)
//   recv LINE            -> the result, then, when the call changed any byte
//                           of its 16-byte buffer or the 48 guard bytes after
//                           it, a space and the bytes from the buffer's start
//                           up to the last one that changed, escaped as in a
//                           script ("7 5551234\x00"); " !BEFORE" when one of
//                           the 16 guard bytes before the buffer changed
//   recvnull LINE        -> the result for a null buffer
//   drain                -> "LINE TEXT" for every new number, then "end"
//                           ("error LINE" and "end" when a line answers -1)
//   watch MS             -> like drain, every millisecond for MS milliseconds
//   maps                 -> every file mapped into the process, one a line,
//                           then "end"
//   threads N M          -> N threads ask line 0 M times each; 0 when all end
//   sym NAME             -> "present" or "absent": whether the library
//                           exports NAME
//   chdir DIR            -> 0, or -1 when the current folder cannot change
//   append TEXT          -> appends the line TEXT to the file $CIDBOX_SCRIPT
//                           with one write: 0, or -1
//   starved N CMD        -> "RESULT ASKED": CMD (init, count, free, type T or
//                           recv LINE) with every allocation after the first
//                           N failing, as when memory runs out, and the
//                           allocations asked for meanwhile; needs the
//                           failing allocator preloaded ("no failing
//                           allocator" without it)
//   atexit               -> 0; when the program exits, after the library's
//                           own static destructors ran, it calls BX_GetCount,
//                           BX_ReceiveCID 0 and BX_Free and prints
//                           "late COUNT RESULT FREE"
// The end of its input ends the program.
// A call of a function the library lacks answers "missing BX_NAME"; an
// unknown command answers "? COMMAND". LINE and N are decimal or 0x hex,
// taken as 32 bits (4294967295 and -1 are the same argument).
#include "cidbox.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using IntFn = int32_t (*)();
using TypeFn = int32_t (*)(int32_t);
using RecvFn = int32_t (*)(int32_t, char*);

void* g_lib = nullptr;
bool g_callAtExit = false;

template <typename F> F bind(const char* name)
{
    return reinterpret_cast<F>(::dlsym(g_lib, name));
}

void answer(const std::string& text)
{
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

// Registered before dlopen, so it runs after the library's own static
// destructors: a program's late BX_Free meets a library being torn down.
void lateCalls()
{
    if (!g_callAtExit)
        return;
    auto count = bind<IntFn>("BX_GetCount");
    auto recv = bind<RecvFn>("BX_ReceiveCID");
    auto release = bind<IntFn>("BX_Free");
    if (!count || !recv || !release) {
        answer("late missing");
        return;
    }
    char buf[CIDBOX_BUFFER_SIZE];
    const int32_t c = count();
    const int32_t r = recv(0, buf);
    const int32_t f = release();
    answer("late " + std::to_string(c) + " " + std::to_string(r) + " " + std::to_string(f));
}

// A command's number: decimal, or hex after 0x; as the 32 bits a caller passes.
int32_t number(const std::string& text)
{
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const long long v = std::strtoll(text.c_str(), nullptr, hex ? 16 : 10);
    return static_cast<int32_t>(static_cast<uint32_t>(v));
}

// One byte as the script language writes it: printable ASCII as itself,
// a backslash doubled, anything else (the space too) as \xNN.
std::string escaped(unsigned char c)
{
    if (c == '\\')
        return "\\\\";
    if (c > 0x20 && c < 0x7f)
        return std::string(1, static_cast<char>(c));
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02x", c);
    return hex;
}

std::string receive(int32_t line)
{
    auto recv = bind<RecvFn>("BX_ReceiveCID");
    if (!recv)
        return "missing BX_ReceiveCID";
    constexpr unsigned char kGuard = 0xA5;
    constexpr int kBefore = 16;   // guard bytes before the buffer
    constexpr int kWritable = 64; // the buffer's 16 bytes and the guard after them
    unsigned char mem[kBefore + kWritable];
    std::memset(mem, kGuard, sizeof mem);
    unsigned char* buf = mem + kBefore;
    const int32_t r = recv(line, reinterpret_cast<char*>(buf));
    std::string out = std::to_string(r);
    int last = -1;
    for (int i = 0; i < kWritable; ++i)
        if (buf[i] != kGuard)
            last = i;
    if (last >= 0) {
        out += ' ';
        for (int i = 0; i <= last; ++i)
            out += escaped(buf[i]);
    }
    for (int i = 0; i < kBefore; ++i)
        if (mem[i] != kGuard) {
            out += " !BEFORE";
            break;
        }
    return out;
}

std::string starved(const std::string& args)
{
    using ArmFn = void (*)(long);
    using AskedFn = long (*)();
    auto arm = reinterpret_cast<ArmFn>(::dlsym(RTLD_DEFAULT, "cidbox_test_fail_allocations"));
    auto asked = reinterpret_cast<AskedFn>(::dlsym(RTLD_DEFAULT, "cidbox_test_allocations"));
    if (!arm || !asked)
        return "no failing allocator";
    long allowed = 0;
    char what[16] = {};
    long value = 0;
    if (std::sscanf(args.c_str(), "%ld %15s %ld", &allowed, what, &value) < 2)
        return "? starved " + args;
    const std::string cmd = what;
    if (cmd != "init" && cmd != "count" && cmd != "free" && cmd != "type" && cmd != "recv")
        return "? starved " + args;
    auto intFn = bind<IntFn>(cmd == "init"    ? "BX_Init"
                             : cmd == "count" ? "BX_GetCount"
                                              : "BX_Free");
    auto typeFn = bind<TypeFn>("BX_SetType");
    auto recvFn = bind<RecvFn>("BX_ReceiveCID");
    if (!intFn || !typeFn || !recvFn)
        return "missing a function";
    char buf[CIDBOX_BUFFER_SIZE];
    arm(allowed);
    const int32_t r = cmd == "type"   ? typeFn(static_cast<int32_t>(value))
                      : cmd == "recv" ? recvFn(static_cast<int32_t>(value), buf)
                                      : intFn();
    const long n = asked();
    arm(-1);
    return std::to_string(r) + " " + std::to_string(n);
}

std::string plain(const char* name)
{
    auto f = bind<IntFn>(name);
    return f ? std::to_string(f()) : std::string("missing ") + name;
}

// One pass over all lines, printing each number; false at a box error.
bool pass(IntFn count, RecvFn recv, bool& any)
{
    const int32_t n = count();
    for (int32_t line = 0; line < n; ++line) {
        char buf[CIDBOX_BUFFER_SIZE];
        const int32_t r = recv(line, buf);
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

// drain (watchMs < 0) or watch.
void poll(long long watchMs)
{
    auto count = bind<IntFn>("BX_GetCount");
    auto recv = bind<RecvFn>("BX_ReceiveCID");
    if (count && recv) {
        if (watchMs < 0) {
            for (bool any = true; any;) {
                any = false;
                if (!pass(count, recv, any))
                    break;
            }
        } else {
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(watchMs);
            bool any = false;
            while (std::chrono::steady_clock::now() < end && pass(count, recv, any))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    } else {
        std::printf("missing %s\n", count ? "BX_ReceiveCID" : "BX_GetCount");
    }
    answer("end");
}

void maps()
{
    std::ifstream in("/proc/self/maps");
    std::set<std::string> files;
    for (std::string m; std::getline(in, m);) {
        const size_t slash = m.find('/');
        if (slash != std::string::npos)
            files.insert(m.substr(slash));
    }
    for (const auto& f : files)
        std::printf("%s\n", f.c_str());
    answer("end");
}

std::string threads(const std::string& args)
{
    auto recv = bind<RecvFn>("BX_ReceiveCID");
    if (!recv)
        return "missing BX_ReceiveCID";
    const size_t sp = args.find(' ');
    const int n = number(args.substr(0, sp));
    const int m = sp == std::string::npos ? 0 : number(args.substr(sp + 1));
    std::vector<std::thread> ts;
    ts.reserve(static_cast<size_t>(n > 0 ? n : 0));
    for (int t = 0; t < n; ++t)
        ts.emplace_back([recv, m] {
            char buf[CIDBOX_BUFFER_SIZE];
            for (int k = 0; k < m; ++k)
                recv(0, buf);
        });
    for (auto& t : ts)
        t.join();
    return "0";
}

std::string append(const std::string& text)
{
    const char* script = std::getenv("CIDBOX_SCRIPT"); // NOLINT(concurrency-mt-unsafe): one thread
    if (script == nullptr)
        return "-1";
    const std::string line = text + "\n";
    const int fd = ::open(script, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return "-1";
    const bool whole = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ::close(fd);
    return whole ? "0" : "-1";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: cidbox_dlopen_probe LIBRARY\n");
        return 2;
    }
    std::atexit(lateCalls);
    g_lib = ::dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (g_lib == nullptr) {
        std::fprintf(stderr, "dlopen: %s\n", ::dlerror());
        return 3;
    }
    for (std::string text; std::getline(std::cin, text);) {
        const size_t sp = text.find(' ');
        const std::string cmd = text.substr(0, sp);
        const std::string arg = sp == std::string::npos ? "" : text.substr(sp + 1);
        if (cmd == "init") {
            answer(plain("BX_Init"));
        } else if (cmd == "count") {
            answer(plain("BX_GetCount"));
        } else if (cmd == "free") {
            answer(plain("BX_Free"));
        } else if (cmd == "type") {
            auto f = bind<TypeFn>("BX_SetType");
            answer(f ? std::to_string(f(number(arg))) : "missing BX_SetType");
        } else if (cmd == "recv") {
            answer(receive(number(arg)));
        } else if (cmd == "recvnull") {
            auto f = bind<RecvFn>("BX_ReceiveCID");
            answer(f ? std::to_string(f(number(arg), nullptr)) : "missing BX_ReceiveCID");
        } else if (cmd == "drain") {
            poll(-1);
        } else if (cmd == "watch") {
            poll(number(arg));
        } else if (cmd == "maps") {
            maps();
        } else if (cmd == "threads") {
            answer(threads(arg));
        } else if (cmd == "sym") {
            answer(::dlsym(g_lib, arg.c_str()) ? "present" : "absent");
        } else if (cmd == "chdir") {
            answer(std::to_string(::chdir(arg.c_str())));
        } else if (cmd == "append") {
            answer(append(arg));
        } else if (cmd == "starved") {
            answer(starved(arg));
        } else if (cmd == "atexit") {
            g_callAtExit = true;
            answer("0");
        } else {
            answer("? " + text);
        }
    }
    return 0;
}
