// SPDX-License-Identifier: MIT
// The five operations of the box contract, forwarding to the backend that
// the device setting names. Nothing but these five leaves the library, and
// no exception crosses it: each operation catches everything and gives the
// answer of a failure (out of memory too). Their rules are those of cidbox.h.
#include "cidbox.h"

#include "backend_select.h"
#include "device_setting.h"
#include "diag.h"
#include "missing_backend.h"

#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <string>

namespace {

// Any thread may call any of the five operations at any time. One lock
// guards the backend for the length of each call; BX_Init and BX_Free
// build and tear a backend down outside it (in turn, under a lock of their
// own), so that a slow device set-up never holds up another thread's
// BX_ReceiveCID: meanwhile it gets the answers of no box.
std::mutex g_mutex;
std::unique_ptr<cidbox::Backend> g_backend; // guarded by g_mutex
// BX_Init could not start a session (building the box threw): the missing
// box answers, one that needs no memory.
bool g_noSession = false; // guarded by g_mutex
std::mutex g_lifecycle;   // one BX_Init or BX_Free at a time

// The box the calls reach; null when none is open. Under g_mutex.
cidbox::Backend* openBox()
{
    if (g_backend)
        return g_backend.get();
    return g_noSession ? &cidbox::missingBox() : nullptr;
}

std::unique_ptr<cidbox::Backend> takeBackend()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_noSession = false;
    return std::move(g_backend);
}

void dropBackend(std::unique_ptr<cidbox::Backend> backend) noexcept
{
    if (!backend)
        return;
    try {
        backend->release();
    } catch (...) {
    }
}

// Says once why BX_Init gives the missing box; saying it may fail as well.
void reportNoSession(const std::exception_ptr& why) noexcept
{
    try {
        std::string reason = "an unknown error";
        try {
            std::rethrow_exception(why);
        } catch (const std::bad_alloc&) {
            reason = "out of memory";
        } catch (const std::exception& e) {
            reason = e.what();
        } catch (...) {
        }
        cidbox::reportOnce("the box cannot be set up (" + reason + "); the box is missing");
    } catch (...) {
    }
}

} // namespace

extern "C" {

int32_t CIDBOX_CALL BX_Init(void)
{
    try {
        // Every BX_Init reads the device setting afresh and starts a new
        // session with the box: numbers that arrived before it are not given.
        std::lock_guard<std::mutex> life(g_lifecycle);
        dropBackend(takeBackend());
        std::unique_ptr<cidbox::Backend> backend;
        try {
            backend = cidbox::makeBackend(cidbox::readDeviceSetting());
            backend->init();
        } catch (...) {
            backend.reset();
            reportNoSession(std::current_exception());
        }
        std::lock_guard<std::mutex> lock(g_mutex);
        g_noSession = backend == nullptr;
        g_backend = std::move(backend);
        return g_noSession ? -1 : 0;
    } catch (...) {
        return -1;
    }
}

int32_t CIDBOX_CALL BX_SetType(int32_t type)
{
    if (type < CIDBOX_TYPE_KA1_LX1 || type > CIDBOX_TYPE_LX4_KA4_LX16_KA16)
        return -1;
    try {
        std::lock_guard<std::mutex> lock(g_mutex);
        cidbox::Backend* box = openBox();
        if (box == nullptr)
            return -1;
        box->setType(type);
        return 0;
    } catch (...) {
        return -1;
    }
}

int32_t CIDBOX_CALL BX_GetCount(void)
{
    try {
        std::lock_guard<std::mutex> lock(g_mutex);
        cidbox::Backend* box = openBox();
        if (box == nullptr)
            return 0;
        const int32_t n = box->lineCount();
        return n < 0 ? 0 : (n > 32767 ? 32767 : n);
    } catch (...) {
        // A box whose count cannot be had answers as the missing box, so
        // that the program asks a line and shows its box error.
        return cidbox::kMissingBoxLines;
    }
}

int32_t CIDBOX_CALL BX_ReceiveCID(int32_t line, char* buffer)
{
    if (buffer == nullptr)
        return -1;
    const int32_t index = static_cast<int32_t>(static_cast<uint32_t>(line) & 0xffffu);
    // The backend writes into a scratch buffer of its own; the caller gets
    // at most 15 characters and the zero byte, whatever the backend did.
    char scratch[CIDBOX_BUFFER_SIZE] = {};
    int32_t r;
    try {
        std::lock_guard<std::mutex> lock(g_mutex);
        cidbox::Backend* box = openBox();
        if (box == nullptr)
            return -1;
        r = box->receive(index, scratch);
    } catch (...) {
        return -1;
    }
    if (r <= 0)
        return r < 0 ? -1 : 0;
    const size_t n =
        ::strnlen(scratch, static_cast<size_t>(r < CIDBOX_NUMBER_MAX ? r : CIDBOX_NUMBER_MAX));
    if (n == 0)
        return 0;
    std::memcpy(buffer, scratch, n);
    buffer[n] = '\0';
    return static_cast<int32_t>(n);
}

int32_t CIDBOX_CALL BX_Free(void)
{
    try {
        std::lock_guard<std::mutex> life(g_lifecycle);
        dropBackend(takeBackend());
    } catch (...) {
    }
    return 0;
}

} // extern "C"
