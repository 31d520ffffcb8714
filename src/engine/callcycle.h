#pragma once
// The call cycle: the one writer of where a call stands, from its first
// ring to the end of grace, and of Suspend beside it. It knows no line: the
// engine tells it what happened (inputs) and acts on what it asks (the
// states it enters, and effects beside them).

#include "core/clock.h"

#include <QObject>
#include <QString>
#include <functional>

namespace klaxor {

class Countdown;

class CallCycle : public QObject {
    Q_OBJECT
public:
    static constexpr int kAttempts = 3;
    static constexpr qint64 kRetryMs = 30'000;

    // LineWait: a page (or a retry) is due while its line cannot take it for
    // a passing reason; no attempt is spent until it can.
    enum class State { Waiting, CountingDown, Paging, RetryWait, Grace, LineWait };
    enum class Input {
        CallHeard,      // a line taken for a call
        CallerPassed,   // the caller is known and the rules let the page go
        CallerRefused,  // the rules say this caller is not paged
        NotACall,       // what began the countdown was no call
        CallEnded,      // the call's rings have stopped
        CountdownOver,
        PageDone,
        PageFailed,
        RetryDue,
        GraceOver,
        PageNow,  // by hand, or a command
        Skip,     // "Don't page this call"
        Suspend,
        Enable,
        Test,
        AnsweredElsewhere,  // a phone elsewhere took the call counted down
        LineReady,          // the page line can take the page it waits for
    };
    // What the cycle asks beside entering a state.
    enum class Effect {
        FurtherCall,    // heard again during the countdown: the same call's
        NotPaged,       // nobody to page: the call ends unpaged
        GaveUp,         // the last attempt failed
        Skipped,        // the call ends unpaged, as the user asked
        SkipRefused,    // no countdown or retry to skip
        AlreadyPaging,  // a page asked for during a page: it goes on
        Suspended,
        Enabled,
        TestRuns,
        TestRefused,  // a call is being counted down or paged
        Answered,     // the countdown ends unpaged: a phone elsewhere took the call
    };
    // What the cycle reads of the settings, at each use.
    struct Rules {
        std::function<double()> callOutSeconds;
        std::function<double()> graceSeconds;
        std::function<bool()> pagesNobody;
        // The page line cannot take an order now, but will: a page waits.
        std::function<bool()> lineWaits;
    };

    CallCycle(Clock &clock, Rules rules, QObject *parent = nullptr);
    ~CallCycle() override;

    // Every change of the cycle happens here.
    void handle(Input input);

    State state() const { return state_; }
    bool suspended() const { return suspended_; }
    // A line heard now is judged, as a call or as no call: waiting or
    // counting down (until the call is heard, or again after Enable),
    // not suspended, and not the rings of a call already ended unpaged.
    bool listens() const;
    // A test may take the line now: no call is counted down or paged.
    bool takesTest() const;
    // The attempt under way or last made for this call, from 1.
    int attempt() const { return attempt_; }
    // The seconds the countdown or grace still shows; -1 when neither runs.
    qint64 secondsLeft() const;
    // Ticks once a second while shown; otherwise wakes only at the ends.
    void setTicking(bool ticking);
    // The settings may have changed: the running countdown's end is worked out anew.
    void lengthsChanged();
    // The program ends: no countdown wakes again.
    void freeze();

    static QString stateName(State state);

signals:
    // On entry to a state, with the input that led there.
    void entered(klaxor::CallCycle::State state, klaxor::CallCycle::Input cause);
    void effect(klaxor::CallCycle::Effect effect);
    // Each second the countdown or grace shows: first and last of its run.
    void ticked(qint64 left, bool first, bool last);
    void suspendedChanged(bool suspended);
    // An input has been handled: listens() and the state are as it left them.
    void settled();

private:
    // Heard lines: judged, or not until Enable (a call is counted down), or
    // not until the call ends (one not paged).
    enum class Heed { Calls, NotNow, NotThisCall };

    void apply(Input input);
    void moveTo(State next, Input cause);
    void setSuspended(bool suspended);
    // A page due: it goes out, or waits for its line.
    void page(Input cause);

    Rules rules_;
    State state_ = State::Waiting;
    Heed heed_ = Heed::Calls;
    bool suspended_ = false;
    int attempt_ = 0;
    Countdown *callOut_;
    Countdown *grace_;
    Countdown *retry_;
};

}  // namespace klaxor
