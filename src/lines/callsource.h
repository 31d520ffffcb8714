#pragma once
// A line that hears calls: a modem, a SIP account, a router's call monitor,
// an NCID server. It says when a call begins, who called, when it ends and
// how the line is; what follows from a call is the call cycle's alone, and
// a source keeps no state of the cycle.

#include "core/caller.h"
#include "core/said.h"

#include <QObject>
#include <QString>

namespace klaxor {

class CallSource : public QObject {
    Q_OBJECT
public:
    enum class Health {
        Off,       // not started, or stopped
        Starting,  // not known yet: a port opening, a first registration
        Up,        // hears calls
        Down,      // cannot hear calls: no port, no connection, refused
        Silent,    // connected, but what is behind it does not answer
        Lost,      // Down, gone while in use (a port unplugged): news whatever is shown
    };
    using QObject::QObject;

    // Not known to be deaf: up, or not yet (or no longer) trying.
    static bool hears(Health health) {
        return health != Health::Down && health != Health::Lost && health != Health::Silent;
    }

    // The word the source's log lines and events name it by: "modem",
    // "sip", "callmonitor", "ncid".
    virtual QString kind() const = 0;
    virtual Health health() const = 0;
    // While not Up: why, as the status line says it.
    virtual Phrase why() const = 0;
    // Whether a call heard now would be taken (false while a page, a grace
    // or Suspend runs). A source may watch less while not heeded; the cycle
    // ignores what comes all the same.
    virtual void setHeeded(bool heeded) { (void)heeded; }

    // The line as the user knows it ("COM1 (/dev/ttyACM0)", an account).
    virtual Phrase name() const { return {}; }
    // Begins hearing (a port opens, a registration starts); stop() ends it
    // for good, as the program ends.
    virtual void start() {}
    virtual void stop() {}
    // The cycle is at rest (waiting, not suspended): the quiet a source may
    // use for checks of its own (a modem's probe).
    virtual void setAtRest(bool atRest) { (void)atRest; }
    // Takes now what was heard so far, ended or not: a call begun just
    // before Suspend or a test was heard in time.
    virtual void judgeNow() {}
    // Enable was pressed: what came while suspended is no call.
    virtual void enabled() {}
    // The call last begun still rings (asked as it is skipped: its further
    // rings are then ignored until callEnded()).
    virtual bool callGoingOn() { return false; }

signals:
    // A call began: its first ring, an INVITE, a RING line. Further rings of
    // the same call are no new call. id ties the call's later signals to it.
    void callBegan(const QString &id);
    // Who called, at most once a call, when the source knows it.
    void callerKnown(const QString &id, const klaxor::CallerId &caller);
    // What began is no call after all (a caller-ID message with no ring).
    void notACall(const QString &id);
    // A phone elsewhere took the call; where: the extension or device named.
    void answeredElsewhere(const QString &id, const QString &where);
    // The call stopped ringing, or ended.
    void callEnded(const QString &id);
    void healthChanged(klaxor::CallSource::Health health);
    // While Up, what is wrong all the same (a set-up refused), for the
    // status; empty: mended.
    void troubled(const klaxor::Phrase &status);
    // A log line of the source's own, said as its event when word is set.
    void told(const klaxor::Phrase &label, const QString &word);
};

}  // namespace klaxor
