// SPDX-License-Identifier: MIT
#include "late_bound_box.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <string>

namespace lineview {

namespace {
std::string lastDlError()
{
    const char* text = dlerror();
    return text ? text : "";
}

// The loader searches the RUNPATH of the object that calls dlopen. In a
// sanitizer build, dlopen is the sanitizer's wrapper, which would make its
// runtime the caller and hide the executable's RUNPATH; there the C
// library's own dlopen is called, so both builds search the same folders.
void* openLibrary(const char* name, int flags)
{
#if defined(__SANITIZE_ADDRESS__)
    using DlopenFn = void* (*)(const char*, int);
    static const DlopenFn libcDlopen = [] {
        DlopenFn fn = nullptr;
        if (void* libc = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD)) {
            void* address = dlsym(libc, "dlopen");
            std::memcpy(&fn, &address, sizeof fn);
        }
        return fn;
    }();
    if (libcDlopen)
        return libcDlopen(name, flags);
#endif
    return dlopen(name, flags);
}
} // namespace

void* LateBoundBox::library()
{
    if (handle_)
        return handle_;
    // Called from the executable, so the loader searches LD_LIBRARY_PATH,
    // the executable's RUNPATH, its cache and the system folders. Relative
    // and empty LD_LIBRARY_PATH entries, which would make it search the
    // current directory, are dropped when the program starts (see
    // LibrarySearchPath.h); the check below makes sure of it.
    dlerror();
    void* handle = openLibrary(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        throw BindingError(kLibrary, {}, lastDlError());

    // The loader names a file found through a relative search folder by a
    // relative path: such a file came from the current directory.
    const link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name ||
        map->l_name[0] != '/') {
        std::string where = map && map->l_name ? map->l_name : "";
        dlclose(handle);
        throw BindingError(kLibrary, {},
                           "refusing " + where + ": found only through the current directory");
    }
    handle_ = handle;
    return handle_;
}

void* LateBoundBox::symbol(const char* name)
{
    void* handle = library();
    dlerror();
    void* address = dlsym(handle, name);
    if (!address)
        throw BindingError(kLibrary, name, lastDlError());
    return address;
}

template <typename Fn> Fn LateBoundBox::bound(Fn& slot, const char* name)
{
    if (!slot) {
        void* address = symbol(name);
        static_assert(sizeof(Fn) == sizeof(address));
        std::memcpy(&slot, &address, sizeof slot);
    }
    return slot;
}

std::int32_t LateBoundBox::init()
{
    return bound(init_, "BX_Init")();
}

std::int32_t LateBoundBox::setType(std::int32_t type)
{
    return bound(setType_, "BX_SetType")(type);
}

std::int32_t LateBoundBox::getCount()
{
    return bound(getCount_, "BX_GetCount")();
}

std::int32_t LateBoundBox::receiveCID(std::int32_t line, char* buffer)
{
    return bound(receiveCID_, "BX_ReceiveCID")(line, buffer);
}

std::int32_t LateBoundBox::free()
{
    return bound(free_, "BX_Free")();
}

} // namespace lineview
