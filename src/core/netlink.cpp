#include "netlink.h"

#include "core/plugins.h"

namespace klaxor {

NetFactory *netFactory(Phrase *why) {
    // Kept once loaded: its objects may live as long as the process.
    static NetFactory *factory = nullptr;
    if (factory) return factory;
    const PluginLoad load = loadPlugin(Plugin::Network, KLAXOR_NET_FACTORY_IID, QLibrary::PreventUnloadHint);
    factory = qobject_cast<NetFactory *>(load.instance);
    if (!factory && why) *why = load.why;
    return factory;
}

bool splitHostPort(const QString &text, quint16 defaultPort, QString *host, quint16 *port) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return false;
    QString h = t;
    QString p;
    if (t.startsWith(QLatin1Char('['))) {
        const qsizetype close = t.indexOf(QLatin1Char(']'));
        if (close < 0) return false;
        h = t.mid(1, close - 1);
        const QString rest = t.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':'))) return false;
            p = rest.mid(1);
        }
    } else if (t.count(QLatin1Char(':')) == 1) {
        h = t.section(QLatin1Char(':'), 0, 0);
        p = t.section(QLatin1Char(':'), 1);
    }
    // A bare IPv6 address has several colons and no port.
    if (h.isEmpty() || h.contains(QLatin1Char(' '))) return false;
    quint16 n = defaultPort;
    if (!p.isNull()) {
        bool ok = false;
        const uint v = p.toUInt(&ok);
        if (!ok || v == 0 || v > 65535) return false;
        n = quint16(v);
    }
    *host = h;
    *port = n;
    return true;
}

}  // namespace klaxor
