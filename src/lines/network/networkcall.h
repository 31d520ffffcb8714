#pragma once
// A call as a network call source reports it.

#include <QDateTime>
#include <QString>

namespace klaxor {

struct NetworkCall {
    QString id;      // ties the call's later lines to it
    QString number;  // the caller; empty when withheld or not known
    QString name;    // as the source gave it; empty when none
    bool withheld = false;
    QString called;  // the number dialled, where the source says it
    QString line;    // "SIP0", "POTS", NCID's line name, ...
    QDateTime when;  // as the source stamped it
};

}  // namespace klaxor
