#pragma once
// What one line from the modem is, judged whole and without its line end.
// The one place that knows the modem's result codes: the call watch asks
// it whether a line is a call, the dialogue whether a reply failed.

#include <QByteArrayView>
#include <QString>

namespace klaxor {

// How the modem speaks. A cellular modem (3GPP TS 27.007, 27.005) adds its
// numbered errors, "+CRING:" and its information responses; a plain modem's
// lines mean what they always meant, so nothing of that applies to it.
enum class Personality { Hayes, Cellular };

struct ModemLine {
    enum class Kind {
        Empty,   // nothing between two line ends
        Result,  // a result code: the modem answering a command
        Ring,    // a ring, plain or distinctive, or a cellular "+CRING:"
        // New kinds of report (a caller-ID line, say) go above Other, so
        // that whatever nobody recognises stays a call.
        Info,   // cellular: an information response or a status report, never a call
        Other,  // noise, or anything not known
    };
    enum class Code {
        None,
        Ok,
        Connect,
        Ring,
        NoCarrier,
        Error,
        NoDialtone,
        Busy,
        NoAnswer,
        CmeError,  // cellular "+CME ERROR: n": the equipment refused a command
        CmsError,  // cellular "+CMS ERROR: n": the message service refused one
    };

    Kind kind = Kind::Other;
    Code code = Code::None;
    bool numeric = false;  // the digit form a modem sends with ATV0
    int error = -1;        // CmeError, CmsError: the number (-1: sent in words)

    // A result code that ends a dial unanswered, or a command refused.
    bool isFailure() const;
    // A command refused, rather than a call failed: "ERROR" or a numbered error.
    bool isRefusal() const;
    // The word form of the code ("NO CARRIER", also for "3"; "+CMS ERROR: 500");
    // empty for none.
    QString word() const;
};

ModemLine classifyLine(QByteArrayView line, Personality personality = Personality::Hayes);

}  // namespace klaxor
