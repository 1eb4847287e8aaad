// SPDX-License-Identifier: MIT
// The box library bound by name, late: nothing of it is bound when the
// program starts. The library is loaded at the first call of any operation,
// each function is looked up by its plain name at its own first call, and
// later calls reuse the address found then.
#pragma once

#include "box.h"

#include <cidbox.h>

namespace lineview {

class LateBoundBox final : public Box {
public:
    // Looked up by SONAME only, through the loader's search path.
    static constexpr const char* kLibrary = "libcidbox.so.1";

    LateBoundBox() = default;
    LateBoundBox(const LateBoundBox&) = delete;
    LateBoundBox& operator=(const LateBoundBox&) = delete;
    // The library stays loaded until the process ends: a driver may keep
    // threads or handlers of its own alive after BX_Free.
    ~LateBoundBox() override = default;

    std::int32_t init() override;
    std::int32_t setType(std::int32_t type) override;
    std::int32_t getCount() override;
    std::int32_t receiveCID(std::int32_t line, char* buffer) override;
    std::int32_t free() override;

private:
    using InitFn = std::int32_t(CIDBOX_CALL*)(void);
    using SetTypeFn = std::int32_t(CIDBOX_CALL*)(std::int32_t);
    using GetCountFn = std::int32_t(CIDBOX_CALL*)(void);
    using ReceiveCIDFn = std::int32_t(CIDBOX_CALL*)(std::int32_t, char*);
    using FreeFn = std::int32_t(CIDBOX_CALL*)(void);

    void* library();
    void* symbol(const char* name);
    template <typename Fn> Fn bound(Fn& slot, const char* name);

    void* handle_ = nullptr;
    InitFn init_ = nullptr;
    SetTypeFn setType_ = nullptr;
    GetCountFn getCount_ = nullptr;
    ReceiveCIDFn receiveCID_ = nullptr;
    FreeFn free_ = nullptr;
};

} // namespace lineview
