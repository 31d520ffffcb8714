#include "pushtransport.h"

#include "core/said.h"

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

QString pushPluginName() { return QStringLiteral("libklaxorpush.so"); }

QStringList pushPluginDirs() {
    QStringList dirs;
    if (!pluginDir().isEmpty()) dirs << pluginDir();
    const QString app = QCoreApplication::applicationDirPath();
    dirs << app << QDir::cleanPath(app + QLatin1Char('/') + QLatin1String(KLAXOR_PLUGIN_RELATIVE_DIR));
    return dirs;
}

void setPushPluginDir(const QString &dir) { pluginDir() = dir; }

std::unique_ptr<PushTransport> loadPushTransport(QString *why) {
    QStringList tried;
    for (const QString &dir : pushPluginDirs()) {
        const QString path = dir + QLatin1Char('/') + pushPluginName();
        if (!QFileInfo::exists(path)) {
            tried << path;
            continue;
        }
        QPluginLoader loader(path);
        QObject *instance = loader.instance();
        auto *factory = qobject_cast<PushTransportFactory *>(instance);
        if (factory) return std::unique_ptr<PushTransport>(factory->create());
        // A plugin of another kind loads without an error of its own.
        *why = instance ? said(Said::PluginWrongKind).arg(path, QStringLiteral(KLAXOR_PUSH_TRANSPORT_IID)).shown()
                        : loader.errorString();
        return nullptr;
    }
    *why = QCoreApplication::translate("Push", "%1 not found").arg(tried.join(QStringLiteral(", ")));
    return nullptr;
}

}  // namespace klaxor
