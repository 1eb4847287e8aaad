// SPDX-License-Identifier: MIT
// A backend module that is not what the library expects, one fault per
// build (FAULTY_MODULE): the library must refuse it with the missing box,
// and no exception it throws may leave the library.
#include "core/backend_module.h"

#include <new>
#include <stdexcept>

#define FAULT_OTHER_INTERFACE 1
#define FAULT_OTHER_BACKEND 2
#define FAULT_NO_ENTRY 3
#define FAULT_FAILS_TO_START 4
#define FAULT_OUT_OF_MEMORY 5
#define FAULT_THROWS_AT_EVERY_CALL 6

namespace {

[[maybe_unused]] cidbox::Backend* failToStart(const cidbox::DeviceSetting&, const std::string&)
{
    throw std::runtime_error("the device cannot be opened");
}

[[maybe_unused]] cidbox::Backend* runOutOfMemory(const cidbox::DeviceSetting&, const std::string&)
{
    throw std::bad_alloc();
}

// Opens, then throws at every call after: something of the standard
// library's, or anything at all.
class ThrowingBox final : public cidbox::Backend {
public:
    void init() override {}
    void setType(int32_t) override { throw std::bad_alloc(); }
    int32_t lineCount() override { throw std::length_error("count"); }
    int32_t receive(int32_t, char*) override { throw 23; }
    void release() override { throw "released"; }
};

[[maybe_unused]] cidbox::Backend* makeThrowingBox(const cidbox::DeviceSetting&, const std::string&)
{
    return new ThrowingBox;
}

#if FAULTY_MODULE == FAULT_OTHER_INTERFACE
constexpr cidbox::BackendModule kModule{cidbox::kModuleInterface + 1, sizeof(cidbox::DeviceSetting),
                                        "audio", &failToStart};
#elif FAULTY_MODULE == FAULT_OTHER_BACKEND
constexpr cidbox::BackendModule kModule{cidbox::kModuleInterface, sizeof(cidbox::DeviceSetting),
                                        "mqtt", &failToStart};
#elif FAULTY_MODULE == FAULT_OUT_OF_MEMORY
constexpr cidbox::BackendModule kModule{cidbox::kModuleInterface, sizeof(cidbox::DeviceSetting),
                                        "audio", &runOutOfMemory};
#elif FAULTY_MODULE == FAULT_THROWS_AT_EVERY_CALL
constexpr cidbox::BackendModule kModule{cidbox::kModuleInterface, sizeof(cidbox::DeviceSetting),
                                        "audio", &makeThrowingBox};
#else
constexpr cidbox::BackendModule kModule{cidbox::kModuleInterface, sizeof(cidbox::DeviceSetting),
                                        "audio", &failToStart};
#endif

} // namespace

#if FAULTY_MODULE == FAULT_NO_ENTRY
extern "C" __attribute__((visibility("default"))) const cidbox::BackendModule* other_entry()
#else
extern "C" __attribute__((visibility("default"))) const cidbox::BackendModule*
cidbox_backend_module()
#endif
{
    return &kModule;
}
