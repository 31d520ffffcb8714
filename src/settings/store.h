#pragma once
// The per-user store: text values under Klaxor/Klaxor, group "Startup".

#include <QByteArray>
#include <QCoreApplication>
#include <QMap>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

class QSettings;

namespace klaxor {

struct StoreKey;

// The user's store file: Klaxor/Klaxor.conf in the user's settings folder.
QString defaultStorePath();

// What a regular file holds; nothing for a missing or unreadable file, or
// one of another kind, which is never opened (a FIFO would block for good).
std::optional<QByteArray> readRegularFile(const QString &path);

class SettingsStore {
    Q_DECLARE_TR_FUNCTIONS(klaxor::SettingsStore)

public:
    // The user's store (defaultStorePath()), or the file at iniPath.
    explicit SettingsStore(const QString &iniPath = {});
    virtual ~SettingsStore();

    // Absent keys read as empty text; values are always text. Writes are
    // held until commit(), here rather than in QSettings, which would save
    // them from the event loop by itself and wait for its lock file for ever.
    QString read(const QString &key) const;
    bool contains(const QString &key) const;
    virtual void write(const QString &key, const QString &value);
    // Saves what was written in one replacement of the file; false, with
    // errorString() saying why and the writes still held, if the file
    // could not be written or its lock not had within kLockWaitMs.
    bool commit();
    static constexpr int kLockWaitMs = 2000;
    // Whether a commit could save the file now, found by beginning a save
    // and leaving it unfinished; false, with errorString() saying why, where
    // it could not. For a caller that must know before it changes anything.
    bool canCommit();
    // Forgets what was written since the last commit that saved: the store
    // reads as it did then.
    void revert();
    // The file could be saved now: it, and its folder, may be written.
    virtual bool writable() const;
    // Keeps values in memory, under what the file holds, in place of
    // writing them: for a store that cannot be written. What was written
    // and not saved is dropped.
    void keepInMemory(const QMap<QString, QString> &values);
    // Reads the file again, for changes another program saved there. A file
    // that is missing, not a regular file, unreadable, or not whole (a key
    // every saved store has is missing, and not kept in memory: emptied, cut
    // short, or garbage) is not taken: the store keeps what it had, and false
    // comes back with errorString() saying why.
    bool reload();
    // Why the last commit(), canCommit() or reload() failed; empty after
    // one that worked.
    QString errorString() const { return error_; }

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
    // a FIFO) and fileName() is empty.
    QString path() const { return path_; }
    // The file was there when the store was opened, but could not be read
    // or held nothing QSettings could make out as ours.
    bool damaged() const { return damaged_; }
    // Renames a damaged file to "<file>.damaged" and starts an empty store;
    // false, with nothing changed, if that cannot be done.
    bool setAside();

    // Every key of group "Startup" the file holds.
    QStringList keys() const;

private:
    QString readIn(const QString &group, const QString &key) const;
    QVariant value(const QString &key) const;
    QString saveProblem() const;
    QString path_;
    std::unique_ptr<QSettings> settings_;
    // Written, not yet committed; an invalid value stands for a key to remove.
    QMap<QString, QVariant> held_;
    // What each key committed in a save that failed held before it.
    QMap<QString, QVariant> before_;
    QMap<QString, QString> memory_;  // keys of "Startup" kept in memory only
    bool damaged_ = false;
    QString error_;
};

// Writes the first run's defaults, "switch" last. A damaged store is set
// aside first; if that fails nothing is written.
void writeDefaults(SettingsStore &store);

// Start-up's look at the first-run marker "switch". A numeric marker: not a
// first run. No key at all, or a marker that is not numeric: every default
// is written. No marker beside other keys (a store written by hand): only
// the keys it lacks, then the marker. A store that cannot be written keeps
// those defaults in memory.
struct FirstRun {
    bool ran = false;
    bool unwritable = false;  // the defaults are in memory only
};
FirstRun completeStore(SettingsStore &store);

// A pager number is set in the store: neither empty nor the default "0".
bool pagerNumberSet(const QString &number);

// What the programs make of a value they cannot use as it stands (read as
// the default, or not used); empty where the value is used as it is.
QString misread(const StoreKey &key, const QString &text);

// Every key as the programs read it from the store, in the file's own
// syntax, with those the file lacks marked and the values it cannot use
// flagged: for --show-settings.
QString describeStore(const SettingsStore &store);

}  // namespace klaxor
