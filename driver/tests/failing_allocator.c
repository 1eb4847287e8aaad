/* SPDX-License-Identifier: MIT */
/* Preloaded into a probe (LD_PRELOAD), it makes memory allocations fail
 * on demand, as when memory runs out: after cidbox_test_fail_allocations(n)
 * the first n allocations are made and every later one fails, until it is
 * called with -1. cidbox_test_allocations() tells how many were asked for
 * since it was last called. free() is glibc's own. */
#include <errno.h>
#include <stddef.h>

void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);

#define EXPORT __attribute__((visibility("default")))

static long g_allowed = -1; /* -1: every allocation is made */
static long g_asked = 0;

static int refused(void)
{
    const long allowed = __atomic_load_n(&g_allowed, __ATOMIC_RELAXED);
    if (allowed < 0)
        return 0;
    if (__atomic_fetch_add(&g_asked, 1, __ATOMIC_RELAXED) < allowed)
        return 0;
    errno = ENOMEM;
    return 1;
}

EXPORT void cidbox_test_fail_allocations(long allowed)
{
    __atomic_store_n(&g_asked, 0, __ATOMIC_RELAXED);
    __atomic_store_n(&g_allowed, allowed, __ATOMIC_RELAXED);
}

EXPORT long cidbox_test_allocations(void)
{
    return __atomic_load_n(&g_asked, __ATOMIC_RELAXED);
}

EXPORT void* malloc(size_t size)
{
    return refused() ? NULL : __libc_malloc(size);
}

EXPORT void* calloc(size_t count, size_t size)
{
    return refused() ? NULL : __libc_calloc(count, size);
}

EXPORT void* realloc(void* p, size_t size)
{
    return refused() ? NULL : __libc_realloc(p, size);
}

EXPORT void* memalign(size_t alignment, size_t size)
{
    return refused() ? NULL : __libc_memalign(alignment, size);
}

EXPORT void* aligned_alloc(size_t alignment, size_t size)
{
    return refused() ? NULL : __libc_memalign(alignment, size);
}

EXPORT int posix_memalign(void** out, size_t alignment, size_t size)
{
    if (refused())
        return ENOMEM;
    void* p = __libc_memalign(alignment, size);
    if (p == NULL)
        return ENOMEM;
    *out = p;
    return 0;
}
