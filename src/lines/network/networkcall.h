#pragma once
// A call as a network call source reports it.

#include "core/caller.h"

#include <QDateTime>
#include <QString>

namespace klaxor {

struct NetworkCall {
    QString id;      // ties the call's later lines to it
    QString number;  // the caller; empty when withheld or not known
    QString name;    // as the source gave it; empty when none
    bool withheld = false;
    bool outOfArea = false;  // the network passed no number on
    QString called;          // the number dialled, where the source says it
    QString line;            // "SIP0", "POTS", NCID's line name, ...
    QDateTime when;          // as the source stamped it

    // The caller as every line gives one, its texts cleaned.
    CallerId caller() const {
        CallerId c;
        if (withheld) {
            c.kind = CallerId::Number::Private;
        } else if (outOfArea) {
            c.kind = CallerId::Number::OutOfArea;
        } else {
            c.number = CallerId::cleanText(number.toUtf8());
            if (!c.number.isEmpty()) c.kind = CallerId::Number::Known;
            c.name = CallerId::cleanText(name.toUtf8());
        }
        if (when.isValid()) {
            c.date = when.toString(QStringLiteral("MMdd"));
            c.time = when.toString(QStringLiteral("HHmm"));
        }
        return c;
    }
};

}  // namespace klaxor
