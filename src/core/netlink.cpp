#include "netlink.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>

namespace klaxor {

namespace {

QString &pluginDir() {
    static QString dir;
    return dir;
}

}  // namespace

QString netPluginName() { return QStringLiteral("libklaxornetwork.so"); }

void setNetPluginDir(const QString &dir) { pluginDir() = dir; }

NetFactory *netFactory(QString *why) {
    // Loaded once: the plugin stays mapped for the process's life, as its
    // objects may.
    static NetFactory *factory = nullptr;
    static QString problem;
    if (factory) return factory;
    QStringList dirs;
    if (!pluginDir().isEmpty()) dirs << pluginDir();
    const QString app = QCoreApplication::applicationDirPath();
    dirs << app << QDir::cleanPath(app + QLatin1Char('/') + QLatin1String(KLAXOR_PLUGIN_RELATIVE_DIR));
    QStringList tried;
    for (const QString &dir : dirs) {
        const QString path = dir + QLatin1Char('/') + netPluginName();
        if (!QFileInfo::exists(path)) {
            tried << path;
            continue;
        }
        QPluginLoader loader(path);
        factory = qobject_cast<NetFactory *>(loader.instance());
        if (factory) return factory;
        problem = loader.errorString();
        if (why) *why = problem;
        return nullptr;
    }
    if (why) *why = QCoreApplication::translate("klaxor", "%1 not found").arg(tried.join(QStringLiteral(", ")));
    return nullptr;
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
