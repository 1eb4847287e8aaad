/*
 * cidbox.h - the call contract of the caller-ID receiver box driver.
 *
 * Five operations, 32-bit signed integers in and out. On 32-bit Windows they
 * use the stdcall convention (the callee removes its arguments) and are
 * exported from cidbox.dll by the ordinals in cidbox.def; elsewhere they are
 * plain C functions of libcidbox.so.1.
 *
 * Call order: BX_Init, BX_SetType, BX_GetCount; then, at every poll,
 * BX_GetCount and BX_ReceiveCID for line 0 upwards below the count, stopping
 * at the first -1. BX_Free releases the box.
 *
 * Threads: any thread may call any of the five operations at any time, also
 * several threads at once. Each call is done whole before another thread's
 * call reaches the box. A process has one set of read positions, so each
 * number is given once per process, to whichever thread asks its line
 * first. While BX_Init or BX_Free runs in one thread, the others get the
 * answers of no box (BX_GetCount 0, BX_ReceiveCID -1); no call waits for a
 * device.
 */
#ifndef CIDBOX_H
#define CIDBOX_H

#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#  define CIDBOX_CALL __stdcall
#else
#  define CIDBOX_CALL
#endif

/* Only the driver itself defines CIDBOX_BUILDING: it exports these five
 * functions and nothing else. */
#if defined(CIDBOX_BUILDING) && defined(__GNUC__) && !defined(_WIN32)
#  define CIDBOX_API __attribute__((visibility("default")))
#else
#  define CIDBOX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Device types for BX_SetType: one family of box models each. */
enum {
    CIDBOX_TYPE_KA1_LX1 = 1,            /* "KA1/LX1" */
    CIDBOX_TYPE_KA2_LX2 = 2,            /* "KA2/LX2" */
    CIDBOX_TYPE_BX1_BX4 = 3,            /* "BX1/BX4" */
    CIDBOX_TYPE_LX4_KA4_LX16_KA16 = 4   /* "LX4/KA4/LX16/KA16", the default */
};

/* A calling number has at most 15 single-byte characters; the caller's
 * buffer must hold them and the zero byte behind them. */
#define CIDBOX_NUMBER_MAX 15
#define CIDBOX_BUFFER_SIZE 16

/* Opens the box. Result not examined by callers. Export ordinal 1. */
CIDBOX_API int32_t CIDBOX_CALL BX_Init(void);

/* Selects the device type (1 to 4). Result not examined. Ordinal 66. */
CIDBOX_API int32_t CIDBOX_CALL BX_SetType(int32_t type);

/* Number of lines the box serves. Ordinal 3. */
CIDBOX_API int32_t CIDBOX_CALL BX_GetCount(void);

/* Asks line `line` (zero-based) for a new calling number. Returns at once:
 * -1 when the box is missing or does not answer, 0 when the line has
 * nothing new, n > 0 for a new number written to `buffer` as n characters
 * and a zero byte (never more than CIDBOX_BUFFER_SIZE bytes). Ordinal 23. */
CIDBOX_API int32_t CIDBOX_CALL BX_ReceiveCID(int32_t line, char *buffer);

/* Releases the box. Result not examined. Exported by name only. */
CIDBOX_API int32_t CIDBOX_CALL BX_Free(void);

#ifdef __cplusplus
}
#endif

#endif /* CIDBOX_H */
