#include "store.h"

#include "settings/keys.h"
#include "settings/livesettings.h"

#include "modem/modemport.h"

#include <QCoreApplication>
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
    // INI reads an unquoted "9,5551234" as a list: it is one text, as
    // written (a comma is a dial pause).
    if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(QLatin1Char(','));
    if (!v.isValid() && group == kSection) return memory_.value(key);
    if (!v.canConvert<QString>()) return {};
    return v.toString();
}

QString SettingsStore::read(const QString &key) const { return readIn(kSection, key); }

bool SettingsStore::contains(const QString &key) const {
    return settings_->contains(kSection + QLatin1Char('/') + key) || memory_.contains(key);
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
    for (auto it = values.begin(); it != values.end(); ++it) memory_.insert(it.key(), it.value());
    // Opened again, the file's values come without what could not be saved.
    settings_ = openSettings(settings_->fileName());
}

void SettingsStore::write(const QString &key, const QString &value) {
    settings_->setValue(kSection + QLatin1Char('/') + key, value);
}

bool SettingsStore::commit() {
    // QSettings saves through a temporary file, flushed to disk and renamed
    // over the old one, so a crash leaves either the old file or the new.
    settings_->sync();
    return settings_->status() == QSettings::NoError && !settings_->fileName().isEmpty();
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
    // Afresh, without the read error of the old file.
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
    return QLatin1Char('"') + out + QLatin1Char('"');
}

QString translated(const char *text) { return QCoreApplication::translate("klaxor::SettingsStore", text); }

// What the programs make of a value they cannot use as it stands.
QString misread(const StoreKey &key, const QString &text) {
    switch (key.kind) {
    case StoreKey::Text: break;
    case StoreKey::Number:
        if (!numberFrom(text)) return translated("not a number: read as %1").arg(key.defaultValue());
        break;
    case StoreKey::Integer: {
        bool ok = false;
        const int v = text.trimmed().toInt(&ok);
        if (!ok || v < key.min || v > key.max)
            return translated("not a whole number from %1 to %2: read as %3")
                .arg(key.min)
                .arg(key.max)
                .arg(key.defaultValue());
        break;
    }
    case StoreKey::Rate: {
        bool ok = false;
        const QString t = text.trimmed();
        if (!t.toInt(&ok) || !ok || t.startsWith(QLatin1Char('+')) || !isStandardRate(t.toInt()))
            return translated("not a rate the port takes: it stays at 9600");
        break;
    }
    case StoreKey::Marker:
        if (!numberFrom(text)) return translated("not a number: the next start writes every default");
        break;
    }
    return {};
}

}  // namespace

QString describeStore(const SettingsStore &store) {
    QStringList lines{translated("; The settings as Klaxor reads them from %1").arg(store.fileName()),
                      QStringLiteral("[Startup]")};
    const auto line = [&lines](const QString &key, const QString &value, const QString &note) {
        QString text = key + QLatin1Char('=') + quoted(value);
        if (!note.isEmpty()) text += QStringLiteral("  ; ") + note;
        lines.append(text);
    };
    QStringList known;
    for (const StoreKey &key : kAllKeys) {
        known.append(key.key());
        if (!store.contains(key.key())) {
            line(key.key(), key.defaultValue(),
                 key.kind == StoreKey::Marker
                     ? translated("not in the file: the next start writes the keys it lacks, this one last")
                     : translated("default: not in the file"));
            continue;
        }
        const QString value = store.read(key.key());
        line(key.key(), value, misread(key, value));
    }
    for (const QString &key : store.keys())
        if (!known.contains(key)) line(key, store.read(key), translated("not a key Klaxor reads"));
    lines.append(QString());
    lines.append(QStringLiteral("[Ports]"));
    for (int n = 1; n <= 4; ++n) {
        const QString device = store.portDevice(n);
        const bool mapped =
            !store.groupValue(QStringLiteral("Ports"), QStringLiteral("com%1").arg(n)).trimmed().isEmpty();
        line(QStringLiteral("com%1").arg(n), device, mapped ? QString() : translated("default: not in the file"));
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

}  // namespace klaxor
