#pragma once
// The steps that bring back a modem that stopped answering, once the
// health's own (the set-up line again, the port reopened) have not: a USB
// reset of its device, then the user's power-cycle command, each at most
// once an interval; then "gave up", and the whole ladder again an hour on.
// A modem that answers ends it, whatever step it is on. After each step
// the port is opened where the modem is found again: a stick that comes
// back as ttyACM1 is followed by the trail taken while it worked.
//
// Inputs are the calls below and the clock; effects go to the actions the
// owner puts in and to the signals. Nothing here waits or blocks.

#include "core/clock.h"
#include "core/said.h"
#include "modem/usbdevice.h"

#include <QObject>
#include <QString>

namespace klaxor {

// What the ladder has done to the port; the owner's to carry out.
class RecoveryActions {
public:
    virtual ~RecoveryActions() = default;
    // Before a reset or a power cycle: nothing may hold the device.
    virtual void closePort() = 0;
    // After one: the port opened at device, set up and probed as every open is.
    virtual void openPort(const QString &device) = 0;
    // The hourly retry: the health's own steps again, which end in
    // stillSilent() if they do not bring the modem back.
    virtual void startOver() = 0;
};

// Runs the power-cycle command (see powercycle.h); replaced in tests.
class PowerCycler : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Starts it; finished() follows once, however it ends.
    virtual void start(const QString &commandLine) = 0;

signals:
    // How it ended, as the log says it ("exit status 0"); ok for status 0.
    void finished(const klaxor::Phrase &how, bool ok);
};

class RecoveryLadder : public QObject {
    Q_OBJECT
public:
    // How long a step is given to bring the modem back before the next;
    // how long a reset or power-cycled device is given to come back before
    // the port is opened; the retry after "gave up".
    static constexpr qint64 kSettleMs = 60'000;
    static constexpr qint64 kComeBackMs = 5'000;
    static constexpr qint64 kRetryMs = 3'600'000;
    static constexpr int kDefaultMinutes = 15;

    enum class State {
        Idle,          // the modem answers, or the ladder has not been asked
        Held,          // the next step ran less than an interval ago: waits for its time
        ComingBack,    // a step done: the device is given time to come back
        Settling,      // the port opened again: an answer is awaited
        Cycling,       // the power-cycle command runs
        GaveUp,        // every step tried: the retry is an hour away
        StartingOver,  // the health's own steps run again
    };
    enum class Step { UsbReset, PowerCycle, GiveUp };
    // What is to be hoped of the modem: it answers; a step may bring it back
    // (from the first step until an answer or "gave up"); or the ladder gave
    // up, and only an answer ends that, however often it climbs again.
    enum class Outlook { Answers, ComingBack, GivenUp };

    RecoveryLadder(Clock &clock, RecoveryActions &actions, UsbResetter &resetter, PowerCycler &cycler,
                   SerialFolders folders = {}, QObject *parent = nullptr);

    // The settings: minutes between two runs of one step ("recoveryminutes"),
    // and the power-cycle command ("powercycle"; empty: none).
    void setIntervalMinutes(int minutes);
    void setPowerCycleCommand(const QString &commandLine) { command_ = commandLine.trimmed(); }

    // The modem answers on device: the recovery, if any, is over, and the
    // trail to find the device again is taken afresh.
    void answered(const QString &device);
    // The health's own steps are done and the modem on device is still
    // silent: the ladder climbs from its first step. Once climbing, again
    // changes nothing.
    void stillSilent(const QString &device);

    State state() const { return state_; }
    Step nextStep() const { return next_; }
    bool recovering() const { return state_ != State::Idle; }
    Outlook outlook() const { return outlook_; }
    // Where the port is to be opened: the device last answered or found again.
    const QString &device() const { return device_; }

signals:
    // A log line and the event it raises (its word; empty for none).
    void logLine(const klaxor::Phrase &text, const QString &word);
    // The ladder began (true), or an answer ended it.
    void recoveringChanged(bool recovering);
    void outlookChanged(klaxor::RecoveryLadder::Outlook outlook);

private:
    void setState(State state);
    void tell(Said id, const Phrase &text, const QString &word = {});
    void climb();
    void usbReset();
    void powerCycle();
    void giveUp();
    void cycled(const Phrase &how, bool ok);
    // A step done: after kComeBackMs the port is opened where the device is.
    void stepDone(Step next);
    void openWhereFound();
    void enter(State state, qint64 timeoutMs);
    void timedOut();
    // Whether a step last run at lastMs may run now; if not, held until it may.
    bool mayRun(qint64 lastMs);

    Clock &clock_;
    RecoveryActions &actions_;
    UsbResetter &resetter_;
    PowerCycler &cycler_;
    SerialFolders folders_;
    Timer *timer_;
    State state_ = State::Idle;
    Outlook outlook_ = Outlook::Answers;
    Step next_ = Step::UsbReset;
    qint64 intervalMs_ = kDefaultMinutes * 60'000LL;
    QString command_;
    QString device_;
    PortTrail trail_;
    qint64 lastResetMs_ = -1;
    qint64 lastCycleMs_ = -1;
};

}  // namespace klaxor
