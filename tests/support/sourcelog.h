#pragma once
// What the engine hears of a call source, one text a signal: the
// call-source interface alone.

#include "lines/callsource.h"

#include <QStringList>

namespace klaxor::test {

struct SourceLog {
    QStringList lines;
    void listen(CallSource &s) {
        using namespace Qt::StringLiterals;
        QObject::connect(&s, &CallSource::callBegan, [this](const QString &id) { lines << u"began "_s + id; });
        QObject::connect(&s, &CallSource::callerKnown, [this](const QString &id, const CallerId &c) {
            lines << u"caller %1 %2 at %3 %4"_s.arg(id, c.describe().source(), c.date, c.time);
        });
        QObject::connect(&s, &CallSource::answeredElsewhere, [this](const QString &id, const QString &where) {
            lines << u"answered %1 by %2"_s.arg(id, where);
        });
        QObject::connect(&s, &CallSource::callEnded, [this](const QString &id) { lines << u"ended "_s + id; });
        QObject::connect(&s, &CallSource::notACall, [this](const QString &id) { lines << u"no call "_s + id; });
        QObject::connect(&s, &CallSource::healthChanged,
                         [this](CallSource::Health h) { lines << u"health "_s + QString::number(int(h)); });
        QObject::connect(&s, &CallSource::told, [this](const Phrase &label, const QString &word) {
            lines << u"told [%1] %2"_s.arg(label.source().trimmed(), word);
        });
    }
    static QString health(CallSource::Health h) { return QStringLiteral("health ") + QString::number(int(h)); }
};

}  // namespace klaxor::test
