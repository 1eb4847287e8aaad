// SPDX-License-Identifier: MIT
// cidbox publish: puts the configured box (any backend) on an MQTT broker.
#pragma once

#include "mqtt/mqtt_address.h"

#include <optional>
#include <string>

namespace cidbox::cli {

struct PublishOptions {
    std::string broker;             // mqtt[s]://HOST[:PORT]
    std::optional<std::string> box; // default: the host name
    std::string prefix = "cidbox";
    bool haDiscovery = false;
    std::string caFile; // default: CIDBOX_MQTT_CAFILE
    std::string outbox; // default: defaultOutboxPath()
};

extern const char* const kPublishNotes;

// Checks the options (UsageError for bad ones) and answers the box's address.
mqtt::BoxAddress publishAddress(const PublishOptions& options);

// Runs until SIGINT or SIGTERM; answers the exit status.
int publishBox(const PublishOptions& options);

} // namespace cidbox::cli
