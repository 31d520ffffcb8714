#pragma once
// One line from an NCID server (TCP port 3333). At connect the server
// greets ("200 ..."), may name its API ("210 API: ..."), sends its call log
// ("CIDLOG: ..." and others between "254" and one of "250" to "253"),
// options ("OPT: ..."), and "300 End of connection startup"; then a line
// for each event. An event's fields stand between stars, each name
// followed by its value: "CID: *DATE*01032027*TIME*1405*LINE*POTS*
// NMBR*5551212*MESG*NONE*NAME*JOHN DOE*".

#include <QByteArrayView>
#include <QHash>
#include <QString>

namespace klaxor {

struct NcidLine {
    enum class Kind {
        Status,    // a numbered line of the start-up: code holds its number
        Log,       // "CIDLOG:" and the other log types: the past, not a call
        Option,    // "OPT:"
        Call,      // "CID:": a call, with its caller
        CallInfo,  // "CIDINFO:": a ring count, or the call's end ("RING*-1" or "*-2")
        End,       // "END:": a call's end, where the server reports it
        Hangup,    // "HUP:": a call the server hung up itself (a blacklist)
        Blocked,   // "BLK:": a call the server blocked
        Waiting,   // "WID:": a call-waiting caller on a line that is busy
        Phone,     // "PID:": a call a phone's app reported
        Message,   // "MSG:", "NOT:": text for the user
        Other,     // anything else: ignored
    };
    Kind kind = Kind::Other;
    int code = -1;                   // Status only
    QString text;                    // the line after its tag, trimmed
    QHash<QString, QString> fields;  // "DATE" -> "01032027"; names in capitals

    QString field(const char *name) const { return fields.value(QLatin1String(name)); }
};

class NcidLineParser {
public:
    static constexpr qsizetype kMaxLine = 1024;
    // Without its line end.
    static NcidLine parse(QByteArrayView line);
};

}  // namespace klaxor
