#pragma once
// A line that pages: dials the pager and keys the message, rings the
// user's phone, or sends a text; and the test. One order at a time; its
// outcome carries the reason as a code, which the cycle retries alike
// whatever the line.

#include "core/said.h"

#include <QObject>
#include <QString>
#include <functional>

namespace klaxor {

struct PageOrder {
    enum class Kind {
        Message,    // dial, wait, key the message, hang up
        Phone,      // dial, let it ring, hang up
        Text,       // send the message as a text (SMS)
        Test,       // dial, wait, key the test digits, hang up
        PhoneTest,  // dial the phone, hang up after a moment
    };
    Kind kind = Kind::Message;
    QString number;           // the pager's or the phone's
    QString message;          // what is keyed or sent ("#" included); empty: nothing
    double pauseSeconds = 0;  // from the answer to the keying
    double ringSeconds = 0;   // Phone: how long it rings before the hang-up
    int attempt = 1;          // counted from 1, for the events
    // Text: who called, as the log shows it (a number, "private"; empty:
    // unknown), and the name the phone book or caller ID gave.
    QString caller;
    QString callerName;
    bool operator==(const PageOrder &) const = default;
};

struct PageResult {
    enum class Reason {
        None,       // made
        Busy,       // the far end is busy
        NoAnswer,   // not answered within the dial's time
        NoCarrier,  // the call dropped, or no line
        NoDialTone,
        NotReachable,   // no such number, or none reachable
        AuthFailed,     // the line's account was refused
        Refused,        // another refusal, with its code and words
        NoReply,        // the line did not answer a command
        NotSent,        // the command could not be sent
        Lost,           // the line went away during the page
        Closed,         // the line is closed
        Switched,       // the line was changed under the page
        InvalidNumber,  // the number cannot be dialled
        Cancelled,      // released by its asker
    };
    Reason reason = Reason::None;
    int code = 0;  // the line's own: a SIP status, a CMS error; 0: none
    Phrase said;   // what the log and the status give as the reason
    // The message was keyed (or the phone rung, the text accepted) before
    // what failed: the page counts as made.
    bool made = false;
    bool ok() const { return reason == Reason::None; }
};

class PageLine : public QObject {
    Q_OBJECT
public:
    enum class Step {
        Dialling,  // the number goes out
        Answered,  // the far end took it: the pause before the keying runs
        Made,      // the message keyed, the phone rung, the text accepted
        HangingUp,
    };
    using QObject::QObject;

    // The word the line's log lines and events name it by: "modem", "sip", "sms".
    virtual QString kind() const = 0;
    // Why an order could not start now; empty when it can.
    virtual Phrase refusal() const = 0;
    // Starts an order; finished() follows, once, whatever happens.
    virtual void start(const PageOrder &order) = 0;
    // Ends what is on the line at once (the program ending, the line being
    // changed): finished() with Cancelled, then freed() once it is down.
    virtual void release() = 0;
    // From the dial until the line is down again.
    virtual bool holdsLine() const = 0;
    // The program ends: orders waiting their turn go untold; what is on the
    // line is let go by release() (when held) or dropped at once.
    virtual void stop() {}
    // A Message order's message made as it is keyed (a time, a counter)
    // rather than given with the order: asked at each keying. Unset, the
    // order's message is keyed.
    void setMessageMaker(std::function<QString()> maker) { maker_ = std::move(maker); }
    // Whether an order is worth trying now. NotYet: the line cannot take one
    // for a passing reason (a modem being brought back), and says so by
    // readinessChanged() when it can; refusal() gives the reason's words.
    enum class Readiness { Ready, NotYet };
    virtual Readiness readiness() const { return Readiness::Ready; }

signals:
    void stepped(klaxor::PageLine::Step step);
    // The order's outcome. A failure is said at once; the line may still be
    // held while it hangs up, until freed().
    void finished(const klaxor::PageResult &result);
    // The line is down again after an order, and free for the next.
    void freed();
    // A log line of the line's own, said as its event when word is set.
    void told(const klaxor::Phrase &label, const QString &word);
    void readinessChanged(klaxor::PageLine::Readiness readiness);

protected:
    QString messageFor(const PageOrder &order) const { return maker_ ? maker_() : order.message; }

private:
    std::function<QString()> maker_;
};

}  // namespace klaxor
