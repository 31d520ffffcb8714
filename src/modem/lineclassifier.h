#pragma once
// What one line from the modem is, judged whole and without its line end.
// The one place that knows the modem's result codes: the call watch asks
// it whether a line is a call, the dialogue whether a reply failed.

#include <QByteArrayView>
#include <QString>

namespace klaxor {

struct ModemLine {
    enum class Kind {
        Empty,   // nothing between two line ends
        Result,  // a result code: the modem answering a command
        Ring,    // a ring, plain or distinctive
        // New kinds of report (a caller-ID line, say) go above Other, so
        // that whatever nobody recognises stays a call.
        Other,  // noise, or anything not known
    };
    enum class Code { None, Ok, Connect, Ring, NoCarrier, Error, NoDialtone, Busy, NoAnswer };

    Kind kind = Kind::Other;
    Code code = Code::None;
    bool numeric = false;  // the digit form a modem sends with ATV0

    // A result code that ends a dial unanswered.
    bool isFailure() const;
    // The word form of the code ("NO CARRIER", also for "3"); empty for none.
    QString word() const;
};

ModemLine classifyLine(QByteArrayView line);

}  // namespace klaxor
