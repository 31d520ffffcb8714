#pragma once
// One line of a FRITZ!Box's call monitor (TCP port 1012, switched on by
// dialling #96*5*): fields separated by ';', the date first.
//   dd.MM.yy HH:mm:ss;RING;ID;CALLER;CALLED;LINE;       a call comes in
//   dd.MM.yy HH:mm:ss;CALL;ID;EXT;CALLER;CALLED;LINE;   one goes out
//   dd.MM.yy HH:mm:ss;CONNECT;ID;EXT;NUMBER;            a phone took it
//   dd.MM.yy HH:mm:ss;DISCONNECT;ID;SECONDS;            it ended

#include <QByteArrayView>
#include <QDateTime>
#include <QString>

namespace klaxor {

struct CallMonitorEvent {
    enum class Kind { Ring, Call, Connect, Disconnect, Invalid };
    Kind kind = Kind::Invalid;
    QDateTime when;     // as the box's clock has it, local time
    int id = -1;        // ties a call's lines together (the box counts them per connection)
    QString caller;     // RING, CALL: empty when withheld
    QString called;     // RING, CALL: the number dialled
    QString line;       // RING, CALL: "SIP0", "POTS", "ISDN", ...
    QString extension;  // CALL, CONNECT: the box's extension ("40" is an answering machine)
    QString number;     // CONNECT: the other end
    int seconds = -1;   // DISCONNECT: how long it was connected

    bool isValid() const { return kind != Kind::Invalid; }
};

class CallMonitorLine {
public:
    // A longer line is no line of the box's.
    static constexpr qsizetype kMaxLine = 512;
    // Without its line end.
    static CallMonitorEvent parse(QByteArrayView line);
};

}  // namespace klaxor
