#pragma once
// Names for numbers, from a vCard file as address books export it (2.1,
// 3.0, 4.0) or from a text file of "number name" lines. Read at the first
// use and again whenever the file has changed.

#include "core/clock.h"

#include <QByteArray>
#include <QDateTime>
#include <QFileSystemWatcher>
#include <QList>
#include <QObject>
#include <QString>

namespace klaxor {

class NumberMatcher;

struct PhoneBookEntry {
    QString number;
    QString name;
    bool operator==(const PhoneBookEntry &) const = default;
};

// The entries of a file's content: every TEL of every whole vCard with its
// FN (or N), or every "number name" line; what cannot be read is left out.
QList<PhoneBookEntry> parsePhoneBook(const QByteArray &data);

class PhoneBook : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMaxBytes = qint64{5} * 1024 * 1024;

    explicit PhoneBook(Clock &clock, QObject *parent = nullptr);
    // The file to read; empty for none. Reads it when it is a new one.
    void setPath(const QString &path);
    bool inUse() const { return !path_.isEmpty(); }
    // The name of the first entry whose number matches; empty if none.
    // Reads the file again first if it has changed.
    QString nameFor(const NumberMatcher &matcher, const QString &number);
    const QList<PhoneBookEntry> &entries() const { return entries_; }

signals:
    // The file cannot be used, once for each new reason.
    void trouble(const QString &text);

private:
    void reloadIfChanged();
    void read();
    void watch();

    QString path_;
    QList<PhoneBookEntry> entries_;
    QDateTime readModified_;
    qint64 readSize_ = -1;
    QString lastTrouble_;
    QFileSystemWatcher watcher_;
    Timer *settle_;
};

}  // namespace klaxor
