#pragma once
// Names for numbers, from a vCard file as address books export it (2.1,
// 3.0, 4.0) or from a text file of "number name" lines. Read at the first
// use and again whenever the file has changed, on a worker thread: no file,
// however large or shaped, holds the event loop for longer than a turn.

#include "core/clock.h"
#include "core/said.h"

#include <QByteArray>
#include <QDateTime>
#include <QFileSystemWatcher>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <atomic>
#include <memory>

namespace klaxor {

class NumberMatcher;

struct PhoneBookEntry {
    QString number;
    QString name;
    bool operator==(const PhoneBookEntry &) const = default;
};

// The entries of a file's content: every TEL of every whole vCard with its
// FN (or N), or every "number name" line; what cannot be read is left out.
// Linear in the size of the content, however its lines are folded.
QList<PhoneBookEntry> parsePhoneBook(const QByteArray &data, const std::atomic<bool> *stop = nullptr);

// The entries found by number: each entry's key under the matcher computed
// once, so that a look-up is a hash look-up, not a comparison per entry.
class PhoneBookIndex {
public:
    PhoneBookIndex() = default;
    PhoneBookIndex(const QList<PhoneBookEntry> &entries, const NumberMatcher &matcher,
                   const std::atomic<bool> *stop = nullptr);
    // The index of the first entry matching number, as the matcher matches
    // it one by one; -1 for none.
    qsizetype find(const NumberMatcher &matcher, const QString &number) const;

private:
    QHash<QString, qsizetype> byKey_;     // entries the matcher reads
    QHash<QString, qsizetype> unkeyed_;   // the rest, by their digits
    QHash<QString, qsizetype> byDigits_;  // every entry, by its digits
};

class PhoneBook : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMaxBytes = qint64{5} * 1024 * 1024;

    explicit PhoneBook(Clock &clock, QObject *parent = nullptr);
    ~PhoneBook() override;
    // The file to read; empty for none. Reads it when it is a new one.
    void setPath(const QString &path);
    // How numbers are compared; the book is indexed anew when it changes.
    void setMatcher(std::shared_ptr<const NumberMatcher> matcher);
    bool inUse() const { return !path_.isEmpty(); }
    // The name of the first entry whose number matches; empty if none. A
    // changed file is read again meanwhile: the entries last read answer.
    QString nameFor(const QString &number);
    const QList<PhoneBookEntry> &entries() const { return entries_; }
    // A read is under way on the worker.
    bool loading() const { return reading_ != Reading::Idle; }

signals:
    // The file cannot be used, once for each new reason.
    void trouble(const klaxor::Phrase &text);
    // A read has ended, and its entries (or its trouble) taken in.
    void loaded();

public:
    // What a read found; made on the worker, taken in on the loop.
    struct Read;

private:
    // What the file looks like from outside: a change of any is a new file.
    struct Seen {
        bool exists = false;
        qint64 size = -1;
        qint64 modified = 0, changed = 0;
        bool operator==(const Seen &) const = default;
    };
    static Seen look(const QString &path);
    void reloadIfChanged();
    void startRead();
    void take(const std::shared_ptr<Read> &read);
    void discardBook();
    void watch();

    QString path_;
    std::shared_ptr<const NumberMatcher> matcher_;
    QList<PhoneBookEntry> entries_;
    PhoneBookIndex index_;
    std::shared_ptr<const NumberMatcher> indexMatcher_;  // the one index_ was made with
    Seen seen_;
    // A read on the worker: none, one, or one with another asked for meanwhile.
    enum class Reading { Idle, Once, AskedAgain } reading_ = Reading::Idle;
    quint64 generation_ = 0;
    Phrase lastTrouble_;
    QFileSystemWatcher watcher_;
    Timer *settle_;
    std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
    QThreadPool worker_;
};

}  // namespace klaxor
