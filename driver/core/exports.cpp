// SPDX-License-Identifier: MIT
// The five operations of the box contract, forwarding to the backend that
// the device setting names. Nothing but these five leaves the library, and
// no exception crosses it. Their rules are those of cidbox.h.
#include "cidbox.h"

#include "backend_select.h"
#include "device_setting.h"
#include "missing_backend.h"

#include <cstring>
#include <memory>
#include <mutex>

namespace {

// Any thread may call any of the five operations at any time. One lock
// guards the backend for the length of each call; BX_Init and BX_Free
// build and tear a backend down outside it (in turn, under a lock of their
// own), so that a slow device set-up never holds up another thread's
// BX_ReceiveCID: meanwhile it gets the answers of no box.
std::mutex g_mutex;
std::unique_ptr<cidbox::Backend> g_backend; // guarded by g_mutex
std::mutex g_lifecycle;                     // one BX_Init or BX_Free at a time

std::unique_ptr<cidbox::Backend> takeBackend()
{
    std::lock_guard<std::mutex> lock(g_mutex);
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

} // namespace

extern "C" {

int32_t CIDBOX_CALL BX_Init(void)
{
    // Every BX_Init reads the device setting afresh and starts a new
    // session with the box: numbers that arrived before it are not given.
    std::lock_guard<std::mutex> life(g_lifecycle);
    dropBackend(takeBackend());
    std::unique_ptr<cidbox::Backend> backend;
    int32_t result = 0;
    try {
        backend = cidbox::makeBackend(cidbox::readDeviceSetting());
        backend->init();
    } catch (...) {
        backend = cidbox::makeMissingBackend();
        result = -1;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    g_backend = std::move(backend);
    return result;
}

int32_t CIDBOX_CALL BX_SetType(int32_t type)
{
    if (type < CIDBOX_TYPE_KA1_LX1 || type > CIDBOX_TYPE_LX4_KA4_LX16_KA16)
        return -1;
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_backend)
        return -1;
    try {
        g_backend->setType(type);
        return 0;
    } catch (...) {
        return -1;
    }
}

int32_t CIDBOX_CALL BX_GetCount(void)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_backend)
        return 0;
    try {
        const int32_t n = g_backend->lineCount();
        return n < 0 ? 0 : (n > 32767 ? 32767 : n);
    } catch (...) {
        return 0;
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
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!g_backend)
            return -1;
        try {
            r = g_backend->receive(index, scratch);
        } catch (...) {
            return -1;
        }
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
    std::lock_guard<std::mutex> life(g_lifecycle);
    dropBackend(takeBackend());
    return 0;
}

} // extern "C"
