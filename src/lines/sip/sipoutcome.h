#pragma once
// What a SIP answer to a page's INVITE means for the call cycle: go on
// waiting, answered, answer the challenge, or the reason the page failed,
// which the cycle retries as it retries the modem's. Plain values: safe to
// decide on the SIP line's thread and hand over.

#include "core/said.h"

#include <QString>
#include <QStringView>

namespace klaxor {

struct SipOutcome {
    enum class Kind {
        Pending,               // 1xx: still ringing
        Answered,              // 2xx
        Challenged,            // a first 401 or 407: send again with credentials
        Busy,                  // 486, 600
        NoAnswer,              // nothing final within the dial time-out
        NotReachable,          // 404, 484, 604
        AuthenticationFailed,  // a second 401 or 407
        Failed,                // any other final answer, said with its code and phrase
    };
    // As long as the modem waits for an answer. At the time-out the call is
    // cancelled and the outcome is noAnswer(), whatever answers the CANCEL
    // (a 487 then is the end of the wait, not a failure of its own).
    static constexpr qint64 kDialTimeoutMs = 60'000;
    // Of a far end's reason phrase, no more is told.
    static constexpr qsizetype kMaxPhrase = 80;

    Kind kind = Kind::Pending;
    int status = 0;  // the answer's code; 0 for NoAnswer
    QString phrase;  // its reason phrase, printable and cut short

    // Ended the attempt: neither still ringing nor to be sent again.
    bool final() const { return kind != Kind::Pending && kind != Kind::Challenged; }
    bool failed() const { return final() && kind != Kind::Answered; }
    // What the log and the status say of a failure; empty for the others.
    Phrase reason() const;

    // challenged: this call has met a 401 or 407 already.
    static SipOutcome of(int status, QStringView phrase, bool challenged);
    static SipOutcome noAnswer() { return {Kind::NoAnswer, 0, {}}; }
};

}  // namespace klaxor
