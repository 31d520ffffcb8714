#pragma once
// Cuts what the modem sends into lines. A line is whole at its line end
// ("\r" or "\n"), or, when a clock is given, once 200 ms have passed since
// its first character: a modem that never ends its line is still heard.
// Empty lines (the line ends around every reply) are skipped.

#include "core/clock.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QObject>

namespace klaxor {

class LineReader : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kLineWaitMs = 200;
    // A longer line is whole at once: it is no result code, and waiting
    // would only hold more of a flood.
    static constexpr qsizetype kMaxLine = 256;

    // Without a clock an unended line waits for endLine().
    explicit LineReader(Clock *clock, QObject *parent = nullptr);

    void append(QByteArrayView bytes);
    bool hasLine() const { return !lines_.isEmpty(); }
    QByteArray takeLine() { return lines_.takeFirst(); }
    // Off: an unended line waits for its end or endLine(), as without a
    // clock; back on, its wait starts afresh.
    void setTimed(bool on);
    // The line not yet ended, as far as it has come.
    const QByteArray &partial() const { return partial_; }
    // Makes the unended line whole now.
    void endLine();
    // Forgets every line, whole or not.
    void clear();

signals:
    // The wait ran out on an unended line, which can now be taken.
    void lineTimedOut();

private:
    void complete(bool skipRest);

    Timer *timer_ = nullptr;
    bool timed_ = true;
    QByteArray partial_;
    QList<QByteArray> lines_;
    // The unended line was made whole: what follows up to its line end
    // belongs to it and is dropped.
    bool skipRest_ = false;
};

}  // namespace klaxor
