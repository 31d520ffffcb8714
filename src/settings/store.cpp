#include "store.h"

#include <QSettings>
#include <QStringList>
#include <QVariant>

namespace klaxor {

namespace {
const QString kSection = QStringLiteral("Startup");
}

SettingsStore::SettingsStore()
    : settings_(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                            QStringLiteral("Klaxor"), QStringLiteral("Klaxor"))) {}

SettingsStore::SettingsStore(const QString &iniPath)
    : settings_(std::make_unique<QSettings>(iniPath, QSettings::IniFormat)) {}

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

void makereg(SettingsStore &store) {
    static const std::pair<const char *, const char *> defaults[] = {
        {"baudrate", "1200"}, {"comm", "1"},    {"callout", "210"}, {"pagesecs", "10"},
        {"grace", "10"},      {"number", "0"},  {"method", "0"},    {"pound", "1"},
        {"phone", "0"},       {"transnum", "0"}, {"hangup", "5"},   {"switch", "1"},
    };
    for (const auto &[key, value] : defaults) store.write(QLatin1String(key), QLatin1String(value));
}

}  // namespace klaxor
