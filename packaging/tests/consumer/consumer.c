// SPDX-License-Identifier: MIT
/*
 * A tiny integrator's program built against an installed cidbox: it opens the
 * simulated box, checks its four lines, and, given the cidbox command, places
 * a call on line 2 and reads it back through BX_ReceiveCID.
 *
 * Usage: cidbox-consumer [CIDBOX_COMMAND]
 * Prints the file the library was loaded from, then "PASS", or one "FAIL"
 * line and exits 1.
 */
#define _GNU_SOURCE
#include <cidbox.h>

#include <dlfcn.h>
#include <spawn.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>

extern char** environ;

static int fail(const char* what)
{
    printf("FAIL: %s\n", what);
    return 1;
}

static int place_call(const char* command, const char* line, const char* number)
{
    char* argv[] = {(char*)command, "sim", "call", (char*)line, (char*)number, NULL};
    pid_t pid;
    int status;
    if (posix_spawn(&pid, command, NULL, NULL, argv, environ) != 0)
        return -1;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int main(int argc, char** argv)
{
    /* Which libcidbox.so.1 the loader chose: the caller checks it is the
     * installed one, not a stray copy. */
    Dl_info info;
    void* sym = dlsym(RTLD_DEFAULT, "BX_Init");
    if (sym == NULL || dladdr(sym, &info) == 0 || info.dli_fname == NULL)
        return fail("cannot tell where BX_Init comes from");
    printf("library %s\n", info.dli_fname);

    BX_Init();
    BX_SetType(CIDBOX_TYPE_LX4_KA4_LX16_KA16);
    int32_t count = BX_GetCount();
    if (count != 4) {
        printf("FAIL: BX_GetCount gave %d, not 4\n", (int)count);
        return 1;
    }

    /* The buffer is larger than the contract's 16 bytes so that a write
     * past them shows. */
    char buffer[32];
    for (int32_t line = 0; line < count; ++line) {
        memset(buffer, 'Z', sizeof buffer);
        int32_t r = BX_ReceiveCID(line, buffer);
        if (r != 0) {
            printf("FAIL: line %d of a fresh box answered %d\n", (int)line, (int)r);
            return 1;
        }
    }

    if (argc > 1) {
        static const char number[] = "13800138000";
        if (place_call(argv[1], "2", number) != 0)
            return fail("cidbox sim call did not succeed");

        struct timespec pause = {0, 20 * 1000 * 1000};
        int got = 0;
        for (int tick = 0; tick < 250 && !got; ++tick) {
            for (int32_t line = 0; line < BX_GetCount(); ++line) {
                memset(buffer, 'Z', sizeof buffer);
                int32_t r = BX_ReceiveCID(line, buffer);
                if (r == -1)
                    return fail("box error on the simulated box");
                if (r == 0)
                    continue;
                if (line != 2) {
                    printf("FAIL: a call arrived on line %d, not 2\n", (int)line);
                    return 1;
                }
                if (r != (int32_t)strlen(number) || memcmp(buffer, number, sizeof number) != 0) {
                    printf("FAIL: line 2 gave %d bytes \"%.16s\"\n", (int)r, buffer);
                    return 1;
                }
                for (size_t i = CIDBOX_BUFFER_SIZE; i < sizeof buffer; ++i)
                    if (buffer[i] != 'Z')
                        return fail("BX_ReceiveCID wrote past 16 bytes");
                got = 1;
            }
            nanosleep(&pause, NULL);
        }
        if (!got)
            return fail("the call placed on line 2 never arrived");
        printf("call line 2 %s\n", number);
    }

    BX_Free();
    printf("PASS\n");
    return 0;
}
