#pragma once
// The history file: one line per event, "TIME WORD TEXT", kept next to the
// settings so that each store has its own. Each line goes to the file in one
// write as it comes, with no fsync: the kernel takes it into its cache, so
// the event loop never waits for the disk. A line is in the file whole or
// not at all: what a short write left of it is cut off again.

#include "core/event.h"

#include <QObject>

namespace klaxor {

class History : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kRotateBytes = qint64{1024} * 1024;
    static constexpr int kOlderFiles = 5;  // history.log.1 (newest) .. history.log.5

    // The history of the settings folder settingsDir (--settings DIR), or of
    // the default store when it is empty: $XDG_STATE_HOME/Klaxor/history.log.
    static QString pathFor(const QString &settingsDir = {});

    explicit History(const QString &path, QObject *parent = nullptr);
    ~History() override;

    QString path() const { return path_; }
    // Where this history was kept before: its files (history.log and the
    // older ones) are moved here as the file is first opened, unless files
    // are here already; noted() says which.
    void setFormerFolder(const QString &folder) { former_ = folder; }

    // The first append creates the folder (0700) and opens the file. After a
    // failure each append tries once more to open and write; a line that
    // cannot be written is dropped.
    void append(const Event &event);
    // Lines dropped since the history last could be written.
    int lost() const { return lost_; }

signals:
    // Said at the first line of each outage that could not be written.
    void failed(const klaxor::Phrase &why);
    // The first line written after an outage, with the count it lost.
    void recovered(const klaxor::Phrase &text);
    // What became of the history at the former folder.
    void noted(const klaxor::Phrase &text);

private:
    bool open();
    void close();
    void moveFormer();
    void rotate();
    // Writes line whole, or cuts what was written of it off again; errno
    // says why not.
    bool writeWhole(const QByteArray &line);
    void fail(const Phrase &why);

    QString path_;
    QString former_;
    int fd_ = -1;
    qint64 size_ = 0;
    bool failed_ = false;  // in an outage: from its first lost line to the next written
    int lost_ = 0;
    bool rotateFailed_ = false;
};

}  // namespace klaxor
