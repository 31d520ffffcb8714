#pragma once
// The "mqtt" key read as a broker, the one reading the outlet, the settings
// dialog and --show-settings share.

#include "core/said.h"

#include <QString>
#include <optional>

namespace klaxor {

struct MqttAddress {
    QString host;
    int port = 1883;
    bool tls = false;
};

// "mqtt://HOST[:PORT]", "mqtts://HOST[:PORT]" (port 8883), or a bare
// "HOST[:PORT]" taken as mqtt://. nullopt, with why, for another scheme, no
// host, a port that is none, or a user or password in the address (those
// are mqttuser's and mqttpassword's, where they are kept as secrets).
std::optional<MqttAddress> parseMqttAddress(const QString &text, Phrase *why = nullptr);

}  // namespace klaxor
