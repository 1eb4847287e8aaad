// SPDX-License-Identifier: MIT
// A program bound to libcidbox.so.1 when it is loaded, as Test and dial are
// (linked with -z now): prints "started", then the line count.
#include <cidbox.h>

#include <cstdio>

int main()
{
    std::printf("started\n");
    std::fflush(stdout);
    BX_Init();
    BX_SetType(CIDBOX_TYPE_LX4_KA4_LX16_KA16);
    std::printf("count %d\n", BX_GetCount());
    return 0;
}
