// SPDX-License-Identifier: MIT
// Loads the backends that live in private modules of the library, from the
// folder cidbox/ beside the library file itself (found through the loader,
// never through the environment or the current folder).
#pragma once

#include "backend.h"
#include "device_setting.h"

#include <memory>
#include <string>

namespace cidbox {

// The module folder of the library this code is linked into: DIR/cidbox
// for DIR/libcidbox.so.1. "" with *why set when it cannot be told.
std::string moduleFolder(std::string* why);

// Builds the backend of module `kind` ("audio", "mqtt") for this setting.
// A module that is missing, unloadable or of another interface gives the
// missing box, after one message naming the file and the reason. A module
// once loaded stays loaded: its backends may outlive any call here.
std::unique_ptr<Backend> makeModuleBackend(const std::string& kind, const DeviceSetting& setting,
                                           const std::string& runtimeFolder);

} // namespace cidbox
