// SPDX-License-Identifier: MIT
// The network backend: a box that `cidbox publish` puts on an MQTT broker,
// read through the device setting mqtt://HOST[:PORT]/PREFIX/NAME
// (mqtts:// for TLS).
#pragma once

#include "core/backend.h"
#include "mqtt/mqtt_address.h"

#include <chrono>
#include <memory>

namespace cidbox {

// `runtimeFolder` is the private folder for the status file ("" for none).
std::unique_ptr<Backend> makeMqttBackend(const mqtt::BoxAddress& box,
                                         const std::string& runtimeFolder);

namespace mqtt {
// How long BX_Init waits for the broker and the box's retained state
// before it answers (the lines answer -1 until they come).
inline constexpr auto kInitWait = std::chrono::milliseconds(2000);
// Unread numbers kept per line, as on the simulated box.
inline constexpr size_t kQueueDepth = 32;
} // namespace mqtt

} // namespace cidbox
