#include "mqttaddress.h"

#include <QUrl>

namespace klaxor {

std::optional<MqttAddress> parseMqttAddress(const QString &text, Phrase *why) {
    const auto fail = [why](Said reason) -> std::optional<MqttAddress> {
        if (why) *why = said(reason);
        return std::nullopt;
    };
    QString address = text.trimmed();
    // "127.0.0.1:18883" or "broker.lan": QUrl would take "broker.lan:1883"'s host for a scheme.
    if (!address.contains(u"://")) address.prepend(u"mqtt://");
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (scheme != u"mqtt" && scheme != u"mqtts") return fail(Said::MqttNotAUrl);
    if (!url.userInfo().isEmpty()) return fail(Said::MqttCredentialsInUrl);
    if (!url.isValid() || url.host().isEmpty()) return fail(Said::MqttNotAUrl);
    MqttAddress broker;
    broker.tls = scheme == u"mqtts";
    broker.host = url.host();
    broker.port = url.port(broker.tls ? 8883 : 1883);
    return broker;
}

}  // namespace klaxor
