// SPDX-License-Identifier: MIT
// A backend module that is not what the library expects, one fault per
// build (FAULTY_MODULE): the library must refuse it with the missing box.
#include "core/backend_module.h"

#include <stdexcept>

#define FAULT_OTHER_INTERFACE 1
#define FAULT_OTHER_BACKEND 2
#define FAULT_NO_ENTRY 3
#define FAULT_FAILS_TO_START 4

namespace {

cidbox::Backend* failToStart(const cidbox::DeviceSetting&, const std::string&)
{
    throw std::runtime_error("the device cannot be opened");
}

#if FAULTY_MODULE == FAULT_OTHER_INTERFACE
constexpr cidbox::BackendModule kModule{cidbox::kModuleInterface + 1, sizeof(cidbox::DeviceSetting),
                                        "audio", &failToStart};
#elif FAULTY_MODULE == FAULT_OTHER_BACKEND
constexpr cidbox::BackendModule kModule{cidbox::kModuleInterface, sizeof(cidbox::DeviceSetting),
                                        "mqtt", &failToStart};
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
