// SPDX-License-Identifier: MIT
// The network backend as the library's private module cidbox-mqtt.so: only
// a process whose setting is mqtt://... or mqtts://... maps libmosquitto
// and OpenSSL.
#include "core/backend_module.h"
#include "mqtt_backend.h"

namespace {

cidbox::Backend* makeFromSetting(const cidbox::DeviceSetting& setting,
                                 const std::string& runtimeFolder)
{
    return cidbox::makeMqttBackend(setting.mqttBox, runtimeFolder).release();
}

} // namespace

CIDBOX_BACKEND_MODULE("mqtt", &makeFromSetting)
