// SPDX-License-Identifier: MIT
// A program bound to libcidbox.so.1 when it is loaded, as Test and dial are
// (linked with -z now, found through RUNPATH): prints "started", the path
// the loader took the library from, then the line count after BX_Init and
// BX_SetType.
#include <cidbox.h>

#include <cstdio>
#include <dlfcn.h>

int main()
{
    std::printf("started\n");
    Dl_info info{};
    void* fn = ::dlsym(RTLD_DEFAULT, "BX_GetCount");
    if (fn == nullptr || ::dladdr(fn, &info) == 0 || info.dli_fname == nullptr)
        return 1;
    std::printf("library %s\n", info.dli_fname);
    std::fflush(stdout);
    BX_Init();
    BX_SetType(CIDBOX_TYPE_LX4_KA4_LX16_KA16);
    std::printf("count %d\n", BX_GetCount());
    return 0;
}
