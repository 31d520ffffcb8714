#pragma once
// Whether a modem is there, and whether its caller ID still reports: the
// liveness probe, pressed harder each time the modem stays silent, and the
// count of calls that rang with no report. The owner says when the line is
// free for a probe and makes the set-up jobs; these only decide when.

#include "core/clock.h"
#include "modem/modemchannel.h"

#include <QObject>
#include <functional>
#include <memory>

namespace klaxor {

class LivenessProbe : public QObject {
    Q_OBJECT
public:
    // How long the "AT" waits for a whole reply line, how long after a ring
    // or caller report none is sent, how long a late reply is still the
    // probe's, how long the port stays closed to reset the modem, and how
    // often a modem that stays silent is asked.
    static constexpr qint64 kReplyMs = ModemChannel::kCommandReplyMs;
    static constexpr qint64 kCallQuietMs = 8'000;
    static constexpr qint64 kLateMs = 30'000;
    static constexpr qint64 kReopenMs = 1'000;
    static constexpr qint64 kSilentMs = 30'000;

    // How far a silent modem has been pressed.
    enum class Silence {
        Answers,         // it answers
        SetupSentAgain,  // silent once: the set-up line sent again
        Reopened,        // silent twice: the port closed and opened again
        AskedOften,      // silent since: asked every kSilentMs
    };

    struct Hooks {
        // The line is free for a probe: the cycle waits, nothing is on it.
        std::function<bool()> free;
        std::function<void(std::unique_ptr<ModemJob>)> submit;
        // The set-up job the port gets at each open, or none.
        std::function<std::unique_ptr<ModemJob>()> setup;
        std::function<int()> seconds;  // between probes; 0: none
        // Caller ID's commands are to be sent again before the probe; true if sent.
        std::function<bool()> resendCallerId;
    };

    LivenessProbe(Clock &clock, ModemChannel &channel, Hooks hooks, QObject *parent = nullptr);

    Silence silence() const { return silence_; }
    // The port opened: asked once set up.
    void opened();
    // The port went: nothing asked until it opens; true if the modem was silent.
    bool portDown();
    // Tries from the event loop: the cycle or the channel is still mid-change.
    void later();
    // Caller ID's commands are to go out again, before any probe.
    void resendCallerIdLater();
    // A result code came during the probe, if not the one awaited.
    void heardReply() { heardReply_ = true; }
    // A ring, a report or any other line of a call: no probe for a while.
    void callLine();
    // The last call line came within ms.
    bool callLineWithin(qint64 ms) const;
    // A reply now may be the late answer to a probe that timed out.
    bool lateAnswer() const;
    // A modem still silent is pressed again from the set-up line, as the
    // first time; stillSilent() again if that does not bring it back.
    void pressAgain();
    void stop();

signals:
    // Silent at the first probe it did not answer; answering again after;
    // and each answer.
    void silent();
    void answers();
    void heard();
    // The set-up line sent again and the port reopened have not brought it
    // back: what is left is the owner's (a reset, a power cycle).
    void stillSilent();

private:
    void tryNow();
    std::unique_ptr<ModemJob> job();
    void answered();
    void unanswered();
    void schedule();

    Clock &clock_;
    ModemChannel &channel_;
    Hooks hooks_;
    Timer *timer_;      // until the next probe is due
    Timer *holdTimer_;  // until a call's last line is old enough
    Silence silence_ = Silence::Answers;
    bool due_ = false;
    bool heardReply_ = false;
    bool resendDue_ = false;
    bool pressAgain_ = false;
    qint64 lastCallLineMs_ = -1;
    qint64 timedOutMs_ = -1;
};

// Calls in a row that ring with no caller report: caller ID has stopped.
class CallerIdHealth {
public:
    static constexpr int kCallsWithoutReport = 3;
    void rang() { rang_ = true; }
    void reported() { reported_ = true; }
    // The call ended; true when caller ID is now taken to have stopped
    // (said once until a report comes again).
    bool callEnded();

private:
    bool rang_ = false;
    bool reported_ = false;
    bool stopped_ = false;
    int callsWithoutReport_ = 0;
};

}  // namespace klaxor
