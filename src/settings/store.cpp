#include "store.h"

#include "settings/keys.h"
#include "settings/secrets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryFile>
#include <QVariant>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

QString tr(const char *text) { return QCoreApplication::translate("klaxor::SettingsStore", text); }

}  // namespace

std::optional<QByteArray> readRegularFile(const QString &path) {
    // Opened without waiting for a writer, then looked at, then read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    QFile file;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !file.open(fd, QIODevice::ReadOnly, QFile::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    return file.readAll();
}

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

QVariant SettingsStore::value(const QString &key) const {
    const auto held = held_.constFind(key);
    return held != held_.constEnd() ? *held : settings_->value(key);
}

QString SettingsStore::readIn(const QString &group, const QString &key) const {
    const QVariant v = value(group + QLatin1Char('/') + key);
    // A hand-edited "a, b" comes back as a list; it is still one text to us.
    if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(QStringLiteral(", "));
    if (!v.canConvert<QString>()) return {};
    return v.toString();
}

QString SettingsStore::read(const QString &key) const { return readIn(kSection, key); }

bool SettingsStore::contains(const QString &key) const {
    const QString full = kSection + QLatin1Char('/') + key;
    return held_.contains(full) || settings_->contains(full);
}

void SettingsStore::write(const QString &key, const QString &value) {
    held_.insert(kSection + QLatin1Char('/') + key, value);
}

bool SettingsStore::commit() {
    const QString name = settings_->fileName();
    if (name.isEmpty()) {
        error_ = tr("The settings cannot be saved: their place is not a regular file.");
        return false;
    }
    if (!held_.isEmpty()) {
        // QSettings waits for its lock file for ever, on a stale one it
        // cannot remove too; it gets the file only once it is to be had.
        QLockFile lock(name + QStringLiteral(".lock"));
        // QSettings makes the folder as it saves; the lock needs it first.
        QDir().mkpath(QFileInfo(name).path());
        if (!lock.tryLock(kLockWaitMs)) {
            error_ = tr("The settings cannot be saved: their lock file %1 is held.").arg(lock.fileName());
            return false;
        }
        lock.unlock();
        for (auto it = held_.constBegin(); it != held_.constEnd(); ++it) settings_->setValue(it.key(), it.value());
        held_.clear();
    }
    // A store with a secret is its owner's alone. QSaveFile keeps the old
    // file's mode, so a file made private first is never readable, not even
    // for a moment, once the secret is in it.
    const bool secret = secrets::held(*this);
    const auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    if (secret) {
        QFile file(name);
        if (!file.exists() && QDir().mkpath(QFileInfo(name).absolutePath()) &&
            file.open(QIODevice::WriteOnly, ownerOnly))
            file.close();
        file.setPermissions(ownerOnly);
    }
    // QSettings saves through a temporary file, flushed to disk and renamed
    // over the old one, so a crash leaves either the old file or the new.
    settings_->sync();
    if (secret) QFile::setPermissions(name, ownerOnly);
    if (settings_->status() != QSettings::NoError) {
        error_ = tr("The settings cannot be saved in %1.").arg(name);
        return false;
    }
    error_.clear();
    return true;
}

bool SettingsStore::reload() {
    const QString name = settings_->fileName();
    if (name.isEmpty()) return true;
    const std::optional<QByteArray> bytes = readRegularFile(name);
    if (!bytes) {
        const QFileInfo file(name);
        error_ = !file.exists()   ? tr("%1 is missing").arg(name)
                 : !file.isFile() ? tr("%1 is not a regular file").arg(name)
                                  : tr("%1 cannot be read").arg(name);
        return false;
    }
    // Looked at in a copy: every QSettings on one path shares what it read.
    QTemporaryFile copy;
    if (!copy.open() || copy.write(*bytes) != bytes->size() || !copy.flush()) {
        error_ = tr("%1 cannot be looked at: no temporary file").arg(name);
        return false;
    }
    const QSettings probe(copy.fileName(), QSettings::IniFormat);
    if (probe.status() != QSettings::NoError) {
        error_ = tr("%1 is damaged").arg(name);
        return false;
    }
    for (const StoreKey &key : kFirstRunKeys)
        if (!probe.contains(kSection + QLatin1Char('/') + key.key())) {
            error_ = tr("%1 is damaged or cut short: it has no \"%2\"").arg(name, key.key());
            return false;
        }
    settings_->sync();
    error_.clear();
    return true;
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

void SettingsStore::writePortDevice(int n, const QString &path) {
    held_.insert(QStringLiteral("Ports/com%1").arg(n), path);
}

void SettingsStore::setPortDevice(int n, const QString &path) {
    writePortDevice(n, path);
    commit();
}

QByteArray SettingsStore::groupValue(const QString &group, const QString &key) const {
    const QVariant v = value(group + QLatin1Char('/') + key);
    return v.canConvert<QByteArray>() ? v.toByteArray() : QByteArray();
}

bool SettingsStore::saveGroupValue(const QString &group, const QString &key, const QByteArray &value) {
    held_.insert(group + QLatin1Char('/') + key, value);
    return commit();
}

QString SettingsStore::fileName() const { return settings_->fileName(); }

bool SettingsStore::setAside() {
    const QString name = settings_->fileName();
    const QString aside = name + QStringLiteral(".damaged");
    // Never over an earlier copy, never a folder or a device.
    if (!QFileInfo(name).isFile() || QFileInfo::exists(aside) || !QFile::rename(name, aside)) return false;
    // Opened afresh on the missing file: clear() would be a change that
    // QSettings saves by itself from the loop, past the lock's time limit.
    held_.clear();
    settings_.reset();
    settings_ = openSettings(name);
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
