// SPDX-License-Identifier: MIT
// A program linked against libcidbox.so.1 the ordinary way; prints the path
// the loader took the library from.
#include "cidbox.h"

#include <cstdio>
#include <dlfcn.h>

int main()
{
    Dl_info info{};
    void* fn = ::dlsym(RTLD_DEFAULT, "BX_GetCount");
    if (fn == nullptr || ::dladdr(fn, &info) == 0 || info.dli_fname == nullptr)
        return 1;
    std::printf("%s\n", info.dli_fname);
    return BX_GetCount() == 0 ? 0 : 1;
}
