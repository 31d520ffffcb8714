#include "store.h"

#include "settings/keys.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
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
    : path_(iniPath.isEmpty() ? defaultStorePath() : iniPath), settings_(openSettings(path_)) {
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

void SettingsStore::write(const QString &key, const QString &value) { set(kSection + QLatin1Char('/') + key, value); }

void SettingsStore::set(const QString &name, const QString &value) {
    if (!before_.contains(name))
        before_.insert(name, settings_->contains(name) ? std::optional(settings_->value(name)) : std::nullopt);
    settings_->setValue(name, value);
}

bool SettingsStore::commit() {
    // QSettings saves through a temporary file, flushed to disk and renamed
    // over the old one, so a crash leaves either the old file or the new.
    const bool failedBefore = settings_->status() == QSettings::AccessError && !settings_->fileName().isEmpty();
    settings_->sync();
    if (failedBefore) {
        // QSettings reports its first failure for ever after: a new one on
        // the file (which takes over what is still unsaved) says how this
        // save went.
        settings_.reset();
        settings_ = openSettings(path_);
        settings_->sync();
    }
    error_.clear();
    if (settings_->fileName().isEmpty() || settings_->status() != QSettings::NoError) {
        // QSettings gives no reason; an unfinished save of our own finds it.
        if (canCommit()) error_ = QCoreApplication::translate("klaxor::SettingsStore", "it could not be written");
        return false;
    }
    before_.clear();
    return true;
}

bool SettingsStore::canCommit() {
    error_.clear();
    const auto why = [](const char *text) { return QCoreApplication::translate("klaxor::SettingsStore", text); };
    if (settings_->fileName().isEmpty()) {
        error_ = why("it is not a file");
    } else if (settings_->status() == QSettings::FormatError) {
        error_ = why("its contents could not be read");
    } else {
        QSaveFile probe(settings_->fileName());
        if (probe.open(QIODevice::WriteOnly))
            probe.cancelWriting();
        else
            error_ = probe.errorString();
    }
    return error_.isEmpty();
}

void SettingsStore::revert() {
    for (auto it = before_.cbegin(); it != before_.cend(); ++it) {
        if (it.value())
            settings_->setValue(it.key(), *it.value());
        else
            settings_->remove(it.key());
    }
    before_.clear();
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

void SettingsStore::writePortDevice(int n, const QString &path) { set(QStringLiteral("Ports/com%1").arg(n), path); }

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
    before_.clear();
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
