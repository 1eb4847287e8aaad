// SPDX-License-Identifier: MIT
// What a client needs besides the broker's address: a user name and
// password, and the CA file for TLS. Never on a command line, where `ps`
// shows it to every user:
//   CIDBOX_MQTT_USERNAME and CIDBOX_MQTT_PASSWORD in the environment, or
//   the file named by CIDBOX_MQTT_CREDENTIALS, else
//   $XDG_CONFIG_HOME/cidbox/mqtt-credentials where it exists: the user name
//   on the first line, the password on the second, mode 0600 (a file that
//   others may read is refused);
//   CIDBOX_MQTT_CAFILE: the CA certificates (PEM) that sign the broker's
//   certificate; without it mqtts:// trusts the system's CAs.
#pragma once

#include <optional>
#include <string>

namespace cidbox::mqtt {

struct ClientSettings {
    std::string username; // empty: connect without a user name
    std::string password;
    std::string caFile;          // empty: the system's CA folder
    std::string credentialsFrom; // for messages: where the user name came from
};

// Nothing, with *why set, when a credentials file is given but cannot be
// used (missing, open to others, not two lines).
std::optional<ClientSettings> readClientSettings(std::string* why);

} // namespace cidbox::mqtt
