// SPDX-License-Identifier: MIT
// A backend built as a private module of the library (cidbox-audio.so,
// cidbox-mqtt.so in the folder cidbox/ beside libcidbox.so.1), so that only
// a process whose device setting names it maps the libraries it needs
// (ALSA, libsndfile, libmosquitto, OpenSSL). A module exports one C
// function, named kModuleEntry, that gives its table; the library checks
// the table's interface before it builds anything from it.
#pragma once

#include "backend.h"
#include "device_setting.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace cidbox {

// Raised whenever Backend, DeviceSetting or BackendModule change shape: a
// module is compiled against these headers and must match the library.
inline constexpr uint32_t kModuleInterface = 1;

struct BackendModule {
    uint32_t interface; // kModuleInterface as the module was built
    size_t settingSize; // sizeof(DeviceSetting) as the module was built
    const char* kind;   // the backend it builds: "audio", "mqtt"
    // Builds the backend for a setting of the module's kind; `runtimeFolder`
    // is the private folder for status files ("" for none). May throw.
    Backend* (*make)(const DeviceSetting& setting, const std::string& runtimeFolder);
};

using ModuleEntry = const BackendModule* (*)();

inline constexpr const char* kModuleEntry = "cidbox_backend_module";

} // namespace cidbox

// The module's entry: `cidbox::BackendModule` describing `make`.
#define CIDBOX_BACKEND_MODULE(kindName, makeFunction)                                         \
    extern "C" __attribute__((visibility("default"))) const cidbox::BackendModule*            \
    cidbox_backend_module()                                                                   \
    {                                                                                         \
        static const cidbox::BackendModule module{                                            \
            cidbox::kModuleInterface, sizeof(cidbox::DeviceSetting), kindName, makeFunction}; \
        return &module;                                                                       \
    }
