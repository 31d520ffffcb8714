#include "plugins.h"

#include "core/pluginfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>

namespace klaxor {

using namespace Qt::StringLiterals;

namespace {

QStringList &dirsSet() {
    static QStringList dirs;
    return dirs;
}

}  // namespace

QString pluginFile(Plugin plugin) {
    switch (plugin) {
    case Plugin::Push: return QLatin1StringView(pluginfiles::kPush);
    case Plugin::PhoneNumber: return QLatin1StringView(pluginfiles::kPhoneNumber);
    case Plugin::Mqtt: return QLatin1StringView(pluginfiles::kMqtt);
    case Plugin::Sip: return QLatin1StringView(pluginfiles::kSip);
    }
    return {};
}

QStringList pluginDirs() {
    if (!dirsSet().isEmpty()) return dirsSet();
    const QString named = qEnvironmentVariable("KLAXOR_PLUGIN_PATH");
    if (!named.isEmpty()) return named.split(u':', Qt::SkipEmptyParts);
    const QString app = QCoreApplication::applicationDirPath();
    return {app, QDir::cleanPath(app + u'/' + QLatin1StringView(pluginfiles::kInstalledFromPrograms))};
}

void setPluginDirs(const QStringList &dirs) { dirsSet() = dirs; }

PluginLoad loadPlugin(Plugin plugin, const char *iid, QLibrary::LoadHints hints) {
    const QString file = pluginFile(plugin);
    QStringList tried;
    for (const QString &dir : pluginDirs()) {
        const QString path = QDir(dir).filePath(file);
        if (!QFileInfo::exists(path)) {
            tried << path;
            continue;
        }
        QPluginLoader loader(path);
        loader.setLoadHints(hints);
        // The id is read from the file's metadata, before any of its code runs.
        const QString found = loader.metaData().value("IID"_L1).toString();
        const QString wanted = QLatin1StringView(iid);
        PluginLoad load;
        if (!found.isEmpty() && found != wanted) {
            load.problem = PluginLoad::Problem::WrongInterface;
            load.why = said(Said::PluginWrongInterface).arg(path, found, wanted);
        } else if (QObject *instance = loader.instance()) {
            load.instance = instance;
            return load;
        } else {
            load.problem = PluginLoad::Problem::NotLoaded;
            load.why = said(Said::PluginNotLoaded).arg(path, loader.errorString());
        }
        return load;
    }
    PluginLoad load;
    load.problem = PluginLoad::Problem::Missing;
    load.why = said(Said::PluginNotFound).arg(tried.join(u", "_s));
    return load;
}

}  // namespace klaxor
