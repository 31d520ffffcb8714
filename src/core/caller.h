#pragma once
// A caller as every line reports one: a modem's caller ID, a SIP INVITE's
// From, a router's call monitor, an NCID server.

#include "core/said.h"

#include <QByteArrayView>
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

}  // namespace klaxor
