// SPDX-License-Identifier: MIT
/*
 * cidbox.h - the call contract of the caller-ID receiver box driver.
 *
 * This header is the whole contract: every rule a driver keeps and a program
 * may rely on is written here.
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
 * Rules for every operation:
 * - No box is open before the first BX_Init and after BX_Free. Then
 *   BX_GetCount answers 0, BX_ReceiveCID and BX_SetType answer -1 and write
 *   nothing, and BX_Free answers 0. Any operation may be called then.
 * - Every result lies within -1 to 32767.
 * - No operation blocks: none waits on a device or the network. A box that
 *   is slow or gone answers -1 (or 0, while it is being set up) at once.
 * - Threads: any thread may call any of the five operations at any time,
 *   also several threads at once. Each call is done whole before another
 *   thread's call reaches the box. A process has one set of read positions,
 *   so each number is given once per process, to whichever thread asks its
 *   line first. While BX_Init or BX_Free runs in one thread, the others get
 *   the answers of no box (BX_GetCount 0, BX_ReceiveCID -1); no call waits
 *   for a device.
 * - No C++ exception leaves the library.
 */
#ifndef CIDBOX_H
#define CIDBOX_H

#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define CIDBOX_CALL __stdcall
#else
#define CIDBOX_CALL
#endif

/* Only the driver itself defines CIDBOX_BUILDING: it exports these five
 * functions and nothing else. */
#if defined(CIDBOX_BUILDING) && defined(__GNUC__) && !defined(_WIN32)
#define CIDBOX_API __attribute__((visibility("default")))
#else
#define CIDBOX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Device types for BX_SetType: one family of box models each. */
enum {
    CIDBOX_TYPE_KA1_LX1 = 1,          /* "KA1/LX1" */
    CIDBOX_TYPE_KA2_LX2 = 2,          /* "KA2/LX2" */
    CIDBOX_TYPE_BX1_BX4 = 3,          /* "BX1/BX4" */
    CIDBOX_TYPE_LX4_KA4_LX16_KA16 = 4 /* "LX4/KA4/LX16/KA16", the default */
};

/* A calling number has at most 15 single-byte characters; the caller's
 * buffer must hold them and the zero byte behind them. */
#define CIDBOX_NUMBER_MAX 15
#define CIDBOX_BUFFER_SIZE 16

/* Opens the box, export ordinal 1. Reads the driver's device setting afresh
 * and starts a new session: numbers that arrived before it are not given.
 * A repeated BX_Init does the same (it releases the open box first).
 * Returns 0 when a box is open, also when the setting names no usable box:
 * that box is missing, BX_GetCount answers 1 and every BX_ReceiveCID -1.
 * Returns -1 when no session could be started at all; the box then behaves
 * as a missing box. Programs may ignore the result: the answers of the other
 * operations tell the same. */
CIDBOX_API int32_t CIDBOX_CALL BX_Init(void);

/* Selects the device type, ordinal 66. Returns 0 for a type from
 * CIDBOX_TYPE_KA1_LX1 to CIDBOX_TYPE_LX4_KA4_LX16_KA16 (1 to 4), -1 for any
 * other value and when no box is open. Programs may ignore the result. */
CIDBOX_API int32_t CIDBOX_CALL BX_SetType(int32_t type);

/* Number of lines the box serves, ordinal 3: 0 to 32767 (0 when no box is
 * open). The count may change while the box is open (another model); a
 * program that reads it at every poll follows. */
CIDBOX_API int32_t CIDBOX_CALL BX_GetCount(void);

/* Asks line `line` (zero-based) for a new calling number, ordinal 23.
 * - Only the low 16 bits of `line` are read, as an unsigned index (0 to
 *   65535): line 65536 is line 0.
 * - Returns -1 when no box is open, the box is missing or does not answer,
 *   the line lies outside the box, or `buffer` is null; nothing is written
 *   and no number is consumed.
 * - Returns 0 when the line has nothing new; `buffer` is left untouched.
 * - Returns n (1 to CIDBOX_NUMBER_MAX) for a new number: n single-byte
 *   characters and a zero byte are written to `buffer`, never more than
 *   CIDBOX_BUFFER_SIZE bytes. Each number is given once, in the order the
 *   calls came in on that line.
 * Returns at once; it never waits on a device. */
CIDBOX_API int32_t CIDBOX_CALL BX_ReceiveCID(int32_t line, char* buffer);

/* Releases the box, exported by name only. Returns 0, also when no box is
 * open; calling it twice is harmless. After it, the answers are those of no
 * open box until the next BX_Init. */
CIDBOX_API int32_t CIDBOX_CALL BX_Free(void);

#ifdef __cplusplus
}
#endif

#endif /* CIDBOX_H */
