#pragma once
// Caller-ID reports as modems send them between or before the rings: the
// formatted fields ("DATE = 0321", "NMBR = 5551234", ...) and the mobile
// "+CLIP:" line. Fed whole lines (or raw bytes); knows no result codes, so
// whoever feeds it ends a report at a ring or a quiet line.

#include "core/caller.h"
#include "core/said.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

namespace klaxor {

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
