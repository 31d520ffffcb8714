#include "store.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <QVariant>

#include <algorithm>

namespace klaxor {

namespace {
const QString kSection = QStringLiteral("Startup");

// A file is there, but QSettings could not read it, or read nothing of ours
// from it (binary junk, another encoding).
bool unusable(const QSettings &settings) {
    if (settings.status() != QSettings::NoError) return true;
    const QFileInfo file(settings.fileName());
    if (!file.isFile() || file.size() == 0) return false;
    const QStringList keys = settings.allKeys();
    return std::none_of(keys.begin(), keys.end(), [](const QString &key) {
        return key.startsWith(QLatin1String("Startup/")) || key.startsWith(QLatin1String("Ports/"));
    });
}
}  // namespace

SettingsStore::SettingsStore()
    : settings_(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                            QStringLiteral("Klaxor"), QStringLiteral("Klaxor"))),
      damaged_(unusable(*settings_)) {}

SettingsStore::SettingsStore(const QString &iniPath)
    : settings_(std::make_unique<QSettings>(iniPath, QSettings::IniFormat)),
      damaged_(unusable(*settings_)) {}

SettingsStore::~SettingsStore() = default;

QString SettingsStore::readIn(const QString &group, const QString &key) const {
    const QVariant v = settings_->value(group + QLatin1Char('/') + key);
    // A hand-edited "a, b" comes back as a list; it is still one text to us.
    if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(QStringLiteral(", "));
    if (!v.canConvert<QString>()) return {};
    return v.toString();
}

QString SettingsStore::read(const QString &key) const { return readIn(kSection, key); }

void SettingsStore::write(const QString &key, const QString &value) {
    settings_->setValue(kSection + QLatin1Char('/') + key, value);
    // QSettings saves through a temporary file and a rename, so a crash
    // never leaves half a file behind.
    settings_->sync();
}

QString SettingsStore::portDevice(int n) const {
    const QString mapped = readIn(QStringLiteral("Ports"), QStringLiteral("com%1").arg(n)).trimmed();
    if (!mapped.isEmpty()) return mapped;
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(n);
#else
    return QStringLiteral("/dev/ttyS%1").arg(n - 1);
#endif
}

void SettingsStore::setPortDevice(int n, const QString &path) {
    settings_->setValue(QStringLiteral("Ports/com%1").arg(n), path);
    settings_->sync();
}

QString SettingsStore::fileName() const { return settings_->fileName(); }

void SettingsStore::sync() { settings_->sync(); }

bool SettingsStore::setAside() {
    const QString name = settings_->fileName();
    const QString aside = name + QStringLiteral(".damaged");
    // Never over an earlier copy, never a folder or a device.
    if (!QFileInfo(name).isFile() || QFileInfo::exists(aside) || !QFile::rename(name, aside)) return false;
    settings_->clear();
    damaged_ = false;
    return true;
}

void makereg(SettingsStore &store) {
    // Defaults saved over a file that could not be read would lose what the
    // user wrote there: it is kept beside the new store, or, where that
    // cannot be done, left alone and the run goes on with the defaults.
    if (store.damaged() && !store.setAside()) return;
    static const std::pair<const char *, const char *> defaults[] = {
        {"baudrate", "1200"}, {"comm", "1"},    {"callout", "210"}, {"pagesecs", "10"},
        {"grace", "10"},      {"number", "0"},  {"method", "0"},    {"pound", "1"},
        {"phone", "0"},       {"transnum", "0"}, {"hangup", "5"},   {"switch", "1"},
    };
    for (const auto &[key, value] : defaults) store.write(QLatin1String(key), QLatin1String(value));
}

}  // namespace klaxor
