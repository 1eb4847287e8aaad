// SPDX-License-Identifier: MIT
// A driver library bound in this process as a program binds it at run time:
// dlopen, then the five operations looked up by name. Header-only, so that
// any test or benchmark program can use it (it needs only libdl).
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace cidbox::test {

class BoundDriver {
public:
    using IntFn = int32_t (*)();
    using TypeFn = int32_t (*)(int32_t);
    using ReceiveFn = int32_t (*)(int32_t, char*);

    explicit BoundDriver(const std::filesystem::path& file)
        : handle_(::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL))
    {
        if (handle_ == nullptr) {
            const char* why = ::dlerror();
            error_ = why != nullptr ? why : "dlopen failed: " + file.string();
            return;
        }
        bind(init, "BX_Init");
        bind(setType, "BX_SetType");
        bind(getCount, "BX_GetCount");
        bind(receiveCID, "BX_ReceiveCID");
        bind(release, "BX_Free");
    }
    ~BoundDriver() { close(); }
    BoundDriver(const BoundDriver&) = delete;
    BoundDriver& operator=(const BoundDriver&) = delete;

    // True when the library and all five operations are bound; else
    // error() says why not.
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    // Unloads the library without BX_Free, as a program that ends or drops
    // it does: dlclose's result (0 when nothing was loaded). The operations
    // are unbound then.
    int close()
    {
        if (handle_ == nullptr)
            return 0;
        const int r = ::dlclose(handle_);
        handle_ = nullptr;
        init = getCount = release = nullptr;
        setType = nullptr;
        receiveCID = nullptr;
        return r;
    }

    IntFn init = nullptr;
    TypeFn setType = nullptr;
    IntFn getCount = nullptr;
    ReceiveFn receiveCID = nullptr;
    IntFn release = nullptr; // BX_Free

private:
    template <class F> void bind(F& fn, const char* name)
    {
        fn = reinterpret_cast<F>(::dlsym(handle_, name));
        if (fn == nullptr && error_.empty())
            error_ = std::string("the library has no ") + name;
    }

    void* handle_;
    std::string error_;
};

} // namespace cidbox::test
