// SPDX-License-Identifier: MIT
// The scripted stand-in for libcidbox.so.1: the five operations answer from
// the script file named by CIDBOX_SCRIPT and every call is appended to the
// log named by CIDBOX_SCRIPT_LOG. See testsupport/README.md.
//
// The state lives in one heap object that is never destroyed, so calls made
// while the program runs its static destructors still work.
#include <cidbox.h>

#include "script.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using cidbox::scripted::Function;

namespace {

constexpr off_t kMaxScriptBytes = 1 << 20;

struct FileKey {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    timespec mtime{};
    bool operator==(const FileKey& o) const
    {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec;
    }
};

struct State {
    std::mutex mutex;
    bool started = false;
    std::string scriptPath;
    int logFd = -1;
    FileKey seen;
    cidbox::scripted::Script script;
    int64_t round = 0;
};

State& state()
{
    static State* s = new State(); // never destroyed, on purpose
    return *s;
}

int64_t nowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void start(State& s)
{
    if (s.started)
        return;
    s.started = true;
    if (const char* p = std::getenv("CIDBOX_SCRIPT"); p && *p)
        s.scriptPath = p;
    if (const char* p = std::getenv("CIDBOX_SCRIPT_LOG"); p && *p) {
        s.logFd = ::open(p, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (s.logFd < 0) {
            char why[256];
            std::fprintf(stderr, "cidbox scripted driver: cannot open call log %s: %s\n", p,
                         strerror_r(errno, why, sizeof why));
        }
    }
}

// Re-reads the script when its identity, size or mtime changed. A missing
// file is an empty script (a test may create it later).
void reload(State& s)
{
    if (s.scriptPath.empty())
        return;
    struct stat st {};
    if (::stat(s.scriptPath.c_str(), &st) != 0)
        return;
    FileKey key{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
    if (key == s.seen)
        return;
    int fd = ::open(s.scriptPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    std::string text;
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buf, static_cast<size_t>(n));
        if (text.size() > static_cast<size_t>(kMaxScriptBytes)) {
            std::fprintf(stderr, "cidbox scripted driver: %s is larger than 1 MiB; rest ignored\n",
                         s.scriptPath.c_str());
            text.resize(static_cast<size_t>(kMaxScriptBytes));
            break;
        }
    }
    ::close(fd);
    s.seen = key;
    s.script.update(text, s.round, s.scriptPath);
}

void logCall(const State& s, int64_t ns, Function f, const int32_t* arg, int32_t result)
{
    if (s.logFd < 0)
        return;
    char line[160];
    int n =
        arg ? std::snprintf(line, sizeof line, "%lld %d %s %d -> %d\n", static_cast<long long>(ns),
                            static_cast<int>(getpid()), cidbox::scripted::functionName(f), *arg,
                            result)
            : std::snprintf(line, sizeof line, "%lld %d %s -> %d\n", static_cast<long long>(ns),
                            static_cast<int>(getpid()), cidbox::scripted::functionName(f), result);
    if (n > 0) {
        // One write on an O_APPEND descriptor: lines of several threads and
        // processes never interleave.
        ssize_t ignored = ::write(s.logFd, line, static_cast<size_t>(n));
        (void)ignored;
    }
}

void sleepMs(int32_t ms)
{
    if (ms <= 0)
        return;
    timespec left{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

// Slow-driver delay, taken outside the lock so other threads go on.
void delayFor(Function f)
{
    State& s = state();
    int32_t ms = 0;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        start(s);
        reload(s);
        ms = s.script.delayMs(f);
    }
    sleepMs(ms);
}

int32_t simpleCall(Function f, const int32_t* arg)
{
    const int64_t ns = nowNs();
    delayFor(f);
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    logCall(s, ns, f, arg, 0);
    return 0;
}

} // namespace

extern "C" {

#ifndef CIDBOX_WITHOUT_BX_Init
CIDBOX_API int32_t CIDBOX_CALL BX_Init(void)
{
    return simpleCall(Function::Init, nullptr);
}
#endif

#ifndef CIDBOX_WITHOUT_BX_SetType
CIDBOX_API int32_t CIDBOX_CALL BX_SetType(int32_t type)
{
    return simpleCall(Function::SetType, &type);
}
#endif

#ifndef CIDBOX_WITHOUT_BX_GetCount
CIDBOX_API int32_t CIDBOX_CALL BX_GetCount(void)
{
    const int64_t ns = nowNs();
    delayFor(Function::GetCount);
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    reload(s);
    ++s.round;
    const int32_t count = s.script.countFor(s.round);
    logCall(s, ns, Function::GetCount, nullptr, count);
    return count;
}
#endif

#ifndef CIDBOX_WITHOUT_BX_ReceiveCID
CIDBOX_API int32_t CIDBOX_CALL BX_ReceiveCID(int32_t line, char* buffer)
{
    const int64_t ns = nowNs();
    delayFor(Function::ReceiveCID);
    // The index is taken from the low 16 bits, as callers may set only those.
    const int32_t index = static_cast<int32_t>(static_cast<uint32_t>(line) & 0xFFFFu);
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    reload(s);
    const cidbox::scripted::Answer a = s.script.ask(index, s.round);
    if (a.write && buffer) {
        // The script's bytes as they are: a driver that leaves out the
        // terminator is one of the things the programs are tested against.
        // NOLINTNEXTLINE(bugprone-not-null-terminated-result)
        std::memcpy(buffer, a.bytes.data(), a.bytes.size());
    }
    logCall(s, ns, Function::ReceiveCID, &index, a.result);
    return a.result;
}
#endif

#ifndef CIDBOX_WITHOUT_BX_Free
CIDBOX_API int32_t CIDBOX_CALL BX_Free(void)
{
    return simpleCall(Function::Free, nullptr);
}
#endif

} // extern "C"
