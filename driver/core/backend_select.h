// Builds the backend that a device setting names.
#pragma once

#include "backend.h"
#include "device_setting.h"

namespace cidbox {

// An invalid setting gives the missing box, after saying why once on stderr.
std::unique_ptr<Backend> makeBackend(const DeviceSetting& setting);

} // namespace cidbox
