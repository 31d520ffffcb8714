#include "store.h"

#include "settings/keys.h"
#include "settings/linechoice.h"
#include "settings/livesettings.h"
#include "settings/secrets.h"

#include "modem/modemport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryFile>
#include <QUrl>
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
    : path_(iniPath.isEmpty() ? defaultStorePath() : iniPath), settings_(openSettings(path_)) {
    damaged_ = settings_->fileName().isEmpty() || unusable(*settings_);
}

SettingsStore::~SettingsStore() = default;

QVariant SettingsStore::value(const QString &key) const {
    const auto held = held_.constFind(key);
    if (held != held_.constEnd()) return *held;
    QVariant v = settings_->value(key);
    if (v.isValid() || !key.startsWith(kSection + QLatin1Char('/'))) return v;
    const auto kept = memory_.constFind(key.mid(kSection.size() + 1));
    return kept != memory_.constEnd() ? QVariant(*kept) : QVariant();
}

QString SettingsStore::readIn(const QString &group, const QString &key) const {
    const QVariant v = value(group + QLatin1Char('/') + key);
    // INI reads an unquoted "9,5551234" as a list: it is one text, as
    // written (a comma is a dial pause).
    if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(QLatin1Char(','));
    if (!v.canConvert<QString>()) return {};
    return v.toString();
}

QString SettingsStore::read(const QString &key) const { return readIn(kSection, key); }

bool SettingsStore::contains(const QString &key) const {
    const QString full = kSection + QLatin1Char('/') + key;
    const auto held = held_.constFind(full);
    if (held != held_.constEnd()) return held->isValid();
    return settings_->contains(full) || memory_.contains(key);
}

QStringList SettingsStore::keys() const {
    QStringList out;
    for (const QString &key : settings_->allKeys())
        if (key.startsWith(kSection + QLatin1Char('/'))) out.append(key.mid(kSection.size() + 1));
    return out;
}

bool SettingsStore::writable() const {
    const QFileInfo file(settings_->fileName());
    if (settings_->fileName().isEmpty() || (file.exists() && !file.isWritable())) return false;
    // Saved through a new file beside it; a missing folder is made.
    QFileInfo folder(file.absolutePath());
    while (!folder.exists() && folder.absoluteFilePath() != folder.absolutePath())
        folder = QFileInfo(folder.absolutePath());
    return folder.isDir() && folder.isWritable();
}

void SettingsStore::keepInMemory(const QMap<QString, QString> &values) {
    for (auto it = values.begin(); it != values.end(); ++it) {
        memory_.insert(it.key(), it.value());
        held_.remove(kSection + QLatin1Char('/') + it.key());
    }
}

void SettingsStore::write(const QString &key, const QString &value) {
    held_.insert(kSection + QLatin1Char('/') + key, value);
}

bool SettingsStore::commit() {
    const QString name = settings_->fileName();
    if (name.isEmpty()) {
        error_ = tr("The settings cannot be saved in %1: it is not a regular file.").arg(path_);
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
        for (auto it = held_.constBegin(); it != held_.constEnd(); ++it) {
            if (!before_.contains(it.key())) before_.insert(it.key(), settings_->value(it.key()));
            if (it.value().isValid())
                settings_->setValue(it.key(), it.value());
            else
                settings_->remove(it.key());
        }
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
    const bool failedBefore = settings_->status() == QSettings::AccessError;
    // QSettings saves through a temporary file, flushed to disk and renamed
    // over the old one, so a crash leaves either the old file or the new.
    settings_->sync();
    if (failedBefore) {
        // QSettings reports its first failed save for ever after: one opened
        // afresh on the file (it takes over what is still unsaved) says how
        // this save went.
        settings_.reset();
        settings_ = openSettings(name);
        settings_->sync();
    }
    if (secret) QFile::setPermissions(name, ownerOnly);
    if (settings_->status() != QSettings::NoError) {
        const QString problem = saveProblem();
        error_ = problem.isEmpty() ? tr("The settings cannot be saved in %1.").arg(name)
                                   : tr("The settings cannot be saved in %1: %2.").arg(name, problem);
        return false;
    }
    before_.clear();
    error_.clear();
    return true;
}

QString SettingsStore::saveProblem() const {
    // QSettings gives no reason; a save of our own, left unfinished, finds it.
    QSaveFile probe(settings_->fileName());
    if (!probe.open(QIODevice::WriteOnly)) return probe.errorString();
    probe.cancelWriting();
    return {};
}

bool SettingsStore::canCommit() {
    error_.clear();
    if (settings_->fileName().isEmpty()) {
        error_ = tr("The settings cannot be saved in %1: it is not a regular file.").arg(path_);
    } else if (const QString problem = saveProblem(); !problem.isEmpty()) {
        error_ = tr("The settings cannot be saved in %1: %2.").arg(settings_->fileName(), problem);
    }
    return error_.isEmpty();
}

void SettingsStore::revert() {
    // Held, not given to QSettings, which would save them from the loop.
    held_.clear();
    for (auto it = before_.constBegin(); it != before_.constEnd(); ++it) held_.insert(it.key(), it.value());
    before_.clear();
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
        if (!probe.contains(kSection + QLatin1Char('/') + key.key()) && !memory_.contains(key.key())) {
            error_ = tr("%1 is damaged or cut short: it has no \"%2\"").arg(name, key.key());
            return false;
        }
    settings_->sync();
    error_.clear();
    return true;
}

QString SettingsStore::portDevice(int n) const {
    QString mapped = readIn(QStringLiteral("Ports"), QStringLiteral("com%1").arg(n)).trimmed();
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
    before_.clear();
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

FirstRun completeStore(SettingsStore &store) {
    if (numberFrom(store.read(keys::marker.key()))) return {};
    // A store written by hand without the marker keeps what it holds.
    const bool byHand = !store.contains(keys::marker.key()) && !store.keys().isEmpty() && !store.damaged();
    QMap<QString, QString> written;
    if (store.damaged() && (!store.writable() || !store.setAside())) {
        // Nothing is written over what could not be read (it is no file of
        // ours, or could not be set aside); the run goes on with the defaults.
        for (const StoreKey &key : kFirstRunKeys) written.insert(key.key(), key.defaultValue());
        store.keepInMemory(written);
        return {true, false};
    }
    for (const StoreKey &key : kFirstRunKeys)
        if (!byHand || !store.contains(key.key())) written.insert(key.key(), key.defaultValue());
    // Under systemd's DynamicUser, /etc/klaxor is not the service's to write.
    if (store.writable()) {
        for (const StoreKey &key : kFirstRunKeys)
            if (written.contains(key.key())) store.write(key.key(), key.defaultValue());
        if (store.commit()) return {true, false};
    }
    store.keepInMemory(written);
    return {true, true};
}

bool pagerNumberSet(const QString &number) {
    const QString n = number.trimmed();
    return !n.isEmpty() && n != keys::number.defaultValue();
}

namespace {

// A value as the file's syntax writes it: quoted, so that commas, a ";" and
// spaces at either end are the value's own.
QString quoted(const QString &value) {
    QString out = value;
    out.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    out.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

// The text keys whose values the programs check; what they make of one
// they cannot use.
QString misreadText(const StoreKey &key, const QString &text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return {};
    if (key.key() == keys::region.key()) {
        // Two letters; whether the region exists is for the numbers' library.
        const bool letters = t.size() == 2 && std::all_of(t.begin(), t.end(), [](QChar c) {
                                 return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
                             });
        if (!letters)
            return QCoreApplication::translate("klaxor::SettingsStore",
                                               "not a region of two letters: numbers compared as digits");
    } else if (key.key() == keys::mqtt.key()) {
        // A bare host (and port) stands for mqtt://; another scheme is no broker.
        const qsizetype scheme = t.indexOf(QStringLiteral("://"));
        const QString name = scheme < 0 ? QString() : t.left(scheme).toLower();
        if ((scheme >= 0 && name != u"mqtt" && name != u"mqtts") || (scheme >= 0 && QUrl(t).host().isEmpty()))
            return QCoreApplication::translate("klaxor::SettingsStore", "not an mqtt:// or mqtts:// address: no MQTT");
    } else if (key.key() == keys::cellular.key()) {
        if (!cellularModeOf(t))
            return QCoreApplication::translate("klaxor::SettingsStore", "not auto, 0 or 1: read as auto");
    } else if (key.key() == keys::pageline.key()) {
        if (!lineKindOf(t))
            return QCoreApplication::translate("klaxor::SettingsStore", "not modem, sip or sms: read as modem");
    } else if (key.key() == keys::fallbackline.key()) {
        if (!lineKindOf(t))
            return QCoreApplication::translate("klaxor::SettingsStore", "not modem, sip or sms: no fallback line");
    } else if (key.key() == keys::mqttdiscovery.key()) {
        if (t != u"device" && t != u"components" && t != u"off")
            return QCoreApplication::translate("klaxor::SettingsStore",
                                               "not device, components or off: read as device");
    }
    return {};
}

}  // namespace

QString misread(const StoreKey &key, const QString &text) {
    switch (key.kind) {
    case StoreKey::Text: return misreadText(key, text);
    case StoreKey::Number:
        if (!numberFrom(text))
            return QCoreApplication::translate("klaxor::SettingsStore", "not a number: read as %1")
                .arg(key.defaultValue());
        if (key.outOfRange(text))
            return QCoreApplication::translate("klaxor::SettingsStore", "not a number from %1 to %2: read as %3")
                .arg(key.min)
                .arg(key.max)
                .arg(key.defaultValue());
        break;
    case StoreKey::Integer: {
        bool ok = false;
        const int v = text.trimmed().toInt(&ok);
        if (!ok || v < key.min || v > key.max)
            return QCoreApplication::translate("klaxor::SettingsStore", "not a whole number from %1 to %2: read as %3")
                .arg(key.min)
                .arg(key.max)
                .arg(key.defaultValue());
        break;
    }
    case StoreKey::Rate: {
        bool ok = false;
        const QString t = text.trimmed();
        if (!t.toInt(&ok) || !ok || t.startsWith(QLatin1Char('+')) || !isStandardRate(t.toInt()))
            return QCoreApplication::translate("klaxor::SettingsStore", "not a rate the port takes: it stays at 9600");
        break;
    }
    case StoreKey::Marker:
        if (!numberFrom(text))
            return QCoreApplication::translate("klaxor::SettingsStore",
                                               "not a number: the next start writes every default");
        break;
    }
    return {};
}

QString describeStore(const SettingsStore &store) {
    QStringList lines{
        QCoreApplication::translate("klaxor::SettingsStore", "; The settings as Klaxor reads them from %1")
            .arg(store.fileName()),
        QStringLiteral("[Startup]")};
    const auto line = [&lines](const QString &key, const QString &value, const QString &note) {
        // Secrets are shown as "***", here as everywhere.
        QString text = key + QLatin1Char('=') + quoted(secrets::shown(key, value));
        if (!note.isEmpty()) text += QStringLiteral("  ; ") + note;
        lines.append(text);
    };
    QStringList known;
    for (const StoreKey &key : kAllKeys) {
        known.append(key.key());
        if (!store.contains(key.key())) {
            line(key.key(), key.defaultValue(),
                 key.kind == StoreKey::Marker
                     ? QCoreApplication::translate(
                           "klaxor::SettingsStore",
                           "not in the file: the next start writes the keys it lacks, this one last")
                     : QCoreApplication::translate("klaxor::SettingsStore", "default: not in the file"));
            continue;
        }
        const QString value = store.read(key.key());
        line(key.key(), value, misread(key, value));
    }
    for (const QString &key : store.keys())
        if (!known.contains(key))
            line(key, store.read(key), QCoreApplication::translate("klaxor::SettingsStore", "not a key Klaxor reads"));
    lines.append(QString());
    lines.append(QStringLiteral("[Ports]"));
    for (int n = 1; n <= 4; ++n) {
        const QString device = store.portDevice(n);
        const bool mapped =
            !store.groupValue(QStringLiteral("Ports"), QStringLiteral("com%1").arg(n)).trimmed().isEmpty();
        line(QStringLiteral("com%1").arg(n), device,
             mapped ? QString() : QCoreApplication::translate("klaxor::SettingsStore", "default: not in the file"));
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

}  // namespace klaxor
