#include "store.h"

#include "settings/keys.h"
#include "settings/secrets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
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
        return key.startsWith(QLatin1String("Startup/")) || key.startsWith(QLatin1String("Ports/")) ||
               key.startsWith(QLatin1String("Window/"));
    });
}

// Only a regular file can be a store: reading a FIFO would block the
// program for good, and a device is nothing of ours.
bool openable(const QString &path) {
    const QFileInfo file(path);
    return !file.exists() || file.isFile();
}

std::unique_ptr<QSettings> openSettings(const QString &path) {
    // An unnamed store keeps the run's values in memory only.
    if (!openable(path)) return std::make_unique<QSettings>(QString(), QSettings::IniFormat);
    return std::make_unique<QSettings>(path, QSettings::IniFormat);
}

}  // namespace

QString defaultStorePath() {
    // Where QSettings keeps the user's native store on this system.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Klaxor/Klaxor.conf");
}

SettingsStore::SettingsStore(const QString &iniPath)
    : settings_(openSettings(iniPath.isEmpty() ? defaultStorePath() : iniPath)) {
    damaged_ = settings_->fileName().isEmpty() || unusable(*settings_);
}

SettingsStore::~SettingsStore() = default;

QString SettingsStore::readIn(const QString &group, const QString &key) const {
    const QVariant v = settings_->value(group + QLatin1Char('/') + key);
    // A hand-edited "a, b" comes back as a list; it is still one text to us.
    if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(QStringLiteral(", "));
    if (!v.canConvert<QString>()) return {};
    return v.toString();
}

QString SettingsStore::read(const QString &key) const { return readIn(kSection, key); }

bool SettingsStore::contains(const QString &key) const {
    return settings_->contains(kSection + QLatin1Char('/') + key);
}

void SettingsStore::write(const QString &key, const QString &value) {
    settings_->setValue(kSection + QLatin1Char('/') + key, value);
}

bool SettingsStore::commit() {
    // A store with a secret is its owner's alone. QSaveFile keeps the old
    // file's mode, so a file made private first is never readable, not even
    // for a moment, once the secret is in it.
    const QString name = settings_->fileName();
    const bool secret = !name.isEmpty() && secrets::held(*this);
    const auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    if (secret) {
        QFile file(name);
        if (!file.exists()) {
            if (QDir().mkpath(QFileInfo(name).absolutePath()) && file.open(QIODevice::WriteOnly, ownerOnly))
                file.close();
        }
        file.setPermissions(ownerOnly);
    }
    // QSettings saves through a temporary file, flushed to disk and renamed
    // over the old one, so a crash leaves either the old file or the new.
    settings_->sync();
    if (secret) QFile::setPermissions(name, ownerOnly);
    return settings_->status() == QSettings::NoError && !name.isEmpty();
}

void SettingsStore::reload() { settings_->sync(); }

QString SettingsStore::portDevice(int n) const {
    const QString mapped = readIn(QStringLiteral("Ports"), QStringLiteral("com%1").arg(n)).trimmed();
    if (!mapped.isEmpty()) return mapped;
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(n);
#else
    return QStringLiteral("/dev/ttyS%1").arg(n - 1);
#endif
}

void SettingsStore::writePortDevice(int n, const QString &path) {
    settings_->setValue(QStringLiteral("Ports/com%1").arg(n), path);
}

void SettingsStore::setPortDevice(int n, const QString &path) {
    writePortDevice(n, path);
    commit();
}

QByteArray SettingsStore::groupValue(const QString &group, const QString &key) const {
    const QVariant v = settings_->value(group + QLatin1Char('/') + key);
    return v.canConvert<QByteArray>() ? v.toByteArray() : QByteArray();
}

bool SettingsStore::saveGroupValue(const QString &group, const QString &key, const QByteArray &value) {
    settings_->setValue(group + QLatin1Char('/') + key, value);
    return commit();
}

QString SettingsStore::fileName() const { return settings_->fileName(); }

bool SettingsStore::setAside() {
    const QString name = settings_->fileName();
    const QString aside = name + QStringLiteral(".damaged");
    // Never over an earlier copy, never a folder or a device.
    if (!QFileInfo(name).isFile() || QFileInfo::exists(aside) || !QFile::rename(name, aside)) return false;
    settings_->clear();
    damaged_ = false;
    return true;
}

void writeDefaults(SettingsStore &store) {
    // Defaults saved over a file that could not be read would lose what the
    // user wrote there: it is kept beside the new store, or, where that
    // cannot be done, left alone and the run goes on with the defaults.
    if (store.damaged() && !store.setAside()) return;
    for (const StoreKey &key : kFirstRunKeys) store.write(key.key(), key.defaultValue());
    store.commit();
}

}  // namespace klaxor
