// SPDX-License-Identifier: MIT
#include "guarded_mapping.h"

#include "core/errno_text.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

namespace cidbox {
namespace {

// The mappings the handler knows, in a fixed table it can read without
// locks or allocation. A process holds a few: one per open box, two while
// a box moves to a state file made anew.
constexpr int kSlots = 64;

struct Slot {
    std::atomic<uintptr_t> begin{0};
    std::atomic<uintptr_t> end{0};
    std::atomic<bool> used{false};
    std::atomic<bool> faulted{false};
};

Slot g_slots[kSlots];
struct sigaction g_previous {};
std::once_flag g_installed;

void passOn(int sig, siginfo_t* info, void* context)
{
    if ((g_previous.sa_flags & SA_SIGINFO) != 0 && g_previous.sa_sigaction != nullptr) {
        g_previous.sa_sigaction(sig, info, context);
        return;
    }
    if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
        g_previous.sa_handler(sig);
        return;
    }
    // The default action: returning repeats the faulting access, which
    // now ends the process as it would have without us.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(SIGBUS, &dfl, nullptr);
}

extern "C" void onSigbus(int sig, siginfo_t* info, void* context)
{
    const int savedErrno = errno;
    const auto addr = reinterpret_cast<uintptr_t>(info->si_addr);
    for (auto& s : g_slots) {
        const uintptr_t b = s.begin.load(std::memory_order_acquire);
        if (b == 0 || addr < b || addr >= s.end.load(std::memory_order_acquire))
            continue;
        const auto pageSize = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
        // The start of the faulting page, as a pointer derived from the address.
        void* page = static_cast<char*>(info->si_addr) - (addr & (pageSize - 1));
        void* r = ::mmap(page, pageSize, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (r != MAP_FAILED) {
            s.faulted.store(true, std::memory_order_release);
            errno = savedErrno;
            return;
        }
        break;
    }
    errno = savedErrno;
    passOn(sig, info, context);
}

void install()
{
    struct sigaction sa {};
    sa.sa_sigaction = onSigbus;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
    ::sigaction(SIGBUS, &sa, &g_previous);
}

} // namespace

std::unique_ptr<GuardedMapping> GuardedMapping::map(int fd, size_t size, std::string* error)
{
    std::call_once(g_installed, install);
    // Made first, so that whatever fails later (out of memory too) gives
    // the slot and the mapping back through the destructor.
    std::unique_ptr<GuardedMapping> m(new GuardedMapping(nullptr, size, -1));
    for (int i = 0; i < kSlots && m->slot_ < 0; ++i) {
        bool expected = false;
        if (g_slots[i].used.compare_exchange_strong(expected, true))
            m->slot_ = i;
    }
    if (m->slot_ < 0) {
        *error = "too many state files mapped in this process";
        return nullptr;
    }
    void* data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) {
        *error = errnoText(errno);
        return nullptr;
    }
    m->data_ = data;
    Slot& s = g_slots[m->slot_];
    s.faulted.store(false);
    s.end.store(reinterpret_cast<uintptr_t>(data) + size, std::memory_order_release);
    s.begin.store(reinterpret_cast<uintptr_t>(data), std::memory_order_release);
    return m;
}

GuardedMapping::~GuardedMapping()
{
    if (slot_ < 0)
        return;
    Slot& s = g_slots[slot_];
    s.begin.store(0, std::memory_order_release);
    s.end.store(0, std::memory_order_release);
    if (data_ != nullptr)
        ::munmap(data_, size_);
    s.used.store(false, std::memory_order_release);
}

bool GuardedMapping::faulted() const
{
    return g_slots[slot_].faulted.load(std::memory_order_relaxed);
}

} // namespace cidbox
