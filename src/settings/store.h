#pragma once
// The per-user store: text values under Klaxor/Klaxor, group "Startup".

#include <QHash>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

class QSettings;

namespace klaxor {

// The user's store file: Klaxor/Klaxor.conf in the user's settings folder.
QString defaultStorePath();

class SettingsStore {
public:
    // The user's store (defaultStorePath()), or the file at iniPath.
    explicit SettingsStore(const QString &iniPath = {});
    virtual ~SettingsStore();

    // Absent keys read as empty text; values are always text. Writes are
    // held until commit().
    QString read(const QString &key) const;
    bool contains(const QString &key) const;
    virtual void write(const QString &key, const QString &value);
    // Saves what was written in one replacement of the file; false if the
    // file could not be written (errorString() says why), and what was
    // written stays held.
    bool commit();
    // Forgets what was written since the last commit that saved: the store
    // reads as it did then.
    void revert();
    // Whether a commit could save the file now, found by beginning a save
    // and leaving it unfinished; false (errorString() says why) where it
    // could not. QSettings stays unsaved after its first failed save, so a
    // caller that must not fail asks first.
    bool canCommit();
    // Why the last commit or canCommit() found the file could not be saved.
    QString errorString() const { return error_; }
    // Reads the file again, for changes another program saved there.
    void reload();

    // Device path for port n (1..): group "Ports", key "comN", else the
    // platform's nth serial device.
    QString portDevice(int n) const;
    // Held until commit(), as write() is.
    void writePortDevice(int n, const QString &path);
    // Written and committed at once.
    void setPortDevice(int n, const QString &path);

    // Values of the program's own outside group "Startup", such as the main
    // window's place (group "Window"). Each is saved at once when set, so
    // commit() never carries it and the first run's file holds none.
    QByteArray groupValue(const QString &group, const QString &key) const;
    bool saveGroupValue(const QString &group, const QString &key, const QByteArray &value);

    QString fileName() const;
    // The file the store stands for, even where it cannot be one (a folder,
    // a FIFO), and fileName() is empty.
    QString path() const { return path_; }
    // The file was there when the store was opened, but could not be read
    // or held nothing QSettings could make out as ours.
    bool damaged() const { return damaged_; }
    // Renames a damaged file to "<file>.damaged" and starts an empty store;
    // false, with nothing changed, if that cannot be done.
    bool setAside();

private:
    QString readIn(const QString &group, const QString &key) const;
    void set(const QString &name, const QString &value);
    QString path_;
    std::unique_ptr<QSettings> settings_;
    bool damaged_ = false;
    // What each name held before its first write since the last save.
    QHash<QString, std::optional<QVariant>> before_;
    QString error_;
};

// Writes the first run's defaults, "switch" last. A damaged store is set
// aside first; if that fails nothing is written.
void writeDefaults(SettingsStore &store);

}  // namespace klaxor
