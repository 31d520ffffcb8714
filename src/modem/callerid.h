#pragma once
// Caller-ID reports as modems send them between or before the rings: the
// formatted fields ("DATE = 0321", "NMBR = 5551234", ...) and the mobile
// "+CLIP:" line. Fed whole lines (or raw bytes); knows no result codes, so
// whoever feeds it ends a report at a ring or a quiet line.

#include "core/said.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

namespace klaxor {

struct CallerId {
    enum class Number {
        Unknown,    // no number field, or one that says nothing
        Known,      // number holds it
        Private,    // withheld by the caller ("P", +CLIP validity 1)
        OutOfArea,  // not passed on by the network ("O", +CLIP validity 2)
    };
    Number kind = Number::Unknown;
    QString number;   // as sent, cleaned; only for Known
    QString name;     // cleaned; empty when absent, private or out of area
    QString date;     // as sent: "0321", or empty
    QString time;     // as sent: "1405", or empty
    QString message;  // MESG: data the modem could not decode, as sent

    bool hasNumber() const { return kind == Number::Known; }
    // Neither number (known or withheld) nor name: only a date, a time or MESG.
    bool isMessageOnly() const { return kind == Number::Unknown && name.isEmpty(); }
    // The number's digits only: "+44 7700-900123" gives "447700900123".
    QString digits() const;
    // "5551234 JOHN SMITH", "private", "out of area", "JOHN SMITH", "unknown".
    Phrase describe() const;
    bool operator==(const CallerId &) const = default;

    static constexpr qsizetype kMaxName = 64;
    // Control characters and invisible formatting (direction overrides and
    // isolates, zero-width marks, line and paragraph separators) removed,
    // invalid UTF-8 replaced, spaces trimmed, at most kMaxName characters.
    static QString cleanText(QByteArrayView raw, qsizetype maxChars = kMaxName);
};

class CallerIdParser {
public:
    // Longer lines are cut here, so a flood cannot grow memory.
    static constexpr qsizetype kMaxLine = 256;

    // One line without its line end. True if it was part of a caller-ID
    // report (a field or a +CLIP line); anything else is left alone.
    bool feedLine(QByteArrayView line);
    // Raw bytes as read: lines end at CR or LF; the unfinished tail waits.
    void feed(QByteArrayView bytes);
    // The report being gathered is complete (a ring, a quiet line, the end
    // of a transcript). Also passes on an unfinished tail line.
    void endReport();
    // A field line gathered that no endReport() has closed yet.
    bool gathering() const { return gathering_; }

    // Completed reports, oldest first; taking them empties the list.
    QList<CallerId> takeReports();
    bool hasReports() const { return !done_.isEmpty(); }
    // Drops everything: the partial line, the report gathered, the done ones.
    void reset();

private:
    bool feedField(QByteArrayView tag, QByteArrayView value);
    bool feedClip(QByteArrayView args);
    void close();

    QByteArray partial_;
    CallerId current_;
    QList<QByteArray> seenTags_;
    bool gathering_ = false;
    QList<CallerId> done_;
};

}  // namespace klaxor
