/*
 * A state machine driven by one timer and by the calls answered(), stillSilent() and cycled().
 * stillSilent() starts the climb, and climb() runs the step in next_. A step that ran goes through
 * stepDone() to a wait, then openWhereFound() opens the port and waits again; silence until the
 * timer fires climbs to the next step. answered() returns to Idle from any state.
 */
#include "lines/modem/recoveryladder.h"

#include <QFileInfo>

namespace klaxor {

RecoveryLadder::RecoveryLadder(Clock &clock, RecoveryActions &actions, UsbResetter &resetter, PowerCycler &cycler,
                               SerialFolders folders, QObject *parent)
    : QObject(parent), clock_(clock), actions_(actions), resetter_(resetter), cycler_(cycler),
      folders_(std::move(folders)), timer_(clock.createTimer(this)) {
    timer_->setSingleShot(true);
    connect(timer_, &Timer::timeout, this, &RecoveryLadder::timedOut);
    connect(&cycler_, &PowerCycler::finished, this, &RecoveryLadder::cycled);
}

// Less than a minute counts as one. A hold already waiting keeps its timer, and the new interval
// is applied when it fires.
void RecoveryLadder::setIntervalMinutes(int minutes) { intervalMs_ = qMax(1, minutes) * 60'000LL; }

void RecoveryLadder::answered(const QString &device) {
    device_ = device;
    // Taken while it works: once it is gone, its links may be gone too.
    trail_ = trailOf(device, folders_);
    timer_->stop();
    // A power-cycle command still running ends unheeded (its end is logged).
    setState(State::Idle);
    // The times of the last runs are kept, so a modem that answers only briefly is not reset again
    // within the interval.
    next_ = Step::UsbReset;
}

void RecoveryLadder::stillSilent(const QString &device) {
    if (state_ != State::Idle && state_ != State::StartingOver) return;
    // A device already known is kept, with the trail taken while it answered; the one passed in
    // serves only when there is none.
    if (device_.isEmpty()) {
        device_ = device;
        trail_ = trailOf(device, folders_);
    }
    next_ = Step::UsbReset;
    climb();
}

void RecoveryLadder::tell(Said id, const Phrase &text, const QString &word) { emit logLine(logLabel(id, text), word); }

void RecoveryLadder::setState(State state) {
    const bool was = recovering();
    const Outlook before = outlook_;
    state_ = state;
    if (state == State::Idle)
        outlook_ = Outlook::Answers;
    else if (state == State::GaveUp)
        outlook_ = Outlook::GivenUp;
    else if (outlook_ == Outlook::Answers)
        outlook_ = Outlook::ComingBack;
    if (recovering() != was) emit recoveringChanged(recovering());
    if (outlook_ != before) emit outlookChanged(outlook_);
}

// A negative timeout means no time limit: the state then waits for a call to end it.
void RecoveryLadder::enter(State state, qint64 timeoutMs) {
    setState(state);
    if (timeoutMs >= 0)
        timer_->start(timeoutMs);
    else
        timer_->stop();
}

bool RecoveryLadder::mayRun(qint64 lastMs) {
    if (lastMs < 0) return true;
    const qint64 since = clock_.elapsedMs() - lastMs;
    if (since >= intervalMs_) return true;
    // With 15 minutes set and a last run 5 minutes ago, this waits 10. next_ stays as it is, so
    // the timer's climb() asks for the same step again.
    enter(State::Held, intervalMs_ - since);
    return false;
}

void RecoveryLadder::climb() {
    switch (next_) {
    case Step::UsbReset: return usbReset();
    case Step::PowerCycle: return powerCycle();
    case Step::GiveUp: return giveUp();
    }
}

void RecoveryLadder::usbReset() {
    const auto usb = usbDeviceOfTty(device_, folders_.sysRoot);
    // With no USB device behind the port, the climb goes on at once and no run is counted.
    if (!usb) {
        tell(Said::ModemResetSkipped, said(Said::ModemResetSkipped).arg(device_), {});
        next_ = Step::PowerCycle;
        return climb();
    }
    if (!mayRun(lastResetMs_)) return;
    // Noted before the attempt, so a failed reset uses up the interval as well.
    lastResetMs_ = clock_.elapsedMs();
    setState(State::ComingBack);  // recovering from here, the reset's own outcome aside
    // The port closed first: a reset under an open tty leaves it dead.
    actions_.closePort();
    QString error;
    if (resetter_.reset(*usb, &error))
        tell(Said::ModemReset, said(Said::ModemReset).arg(device_, usb->usbfsNode(folders_.devRoot)),
             QStringLiteral("modem-reset"));
    else
        tell(Said::ModemResetFailed, said(Said::ModemResetFailed).arg(device_, error), QStringLiteral("modem-reset"));
    // Done after a failure too, since the port was closed and has to be opened again. If silence
    // lasts, the power cycle is tried 65 seconds on: 5 to come back and 60 to settle.
    stepDone(Step::PowerCycle);
}

void RecoveryLadder::powerCycle() {
    if (command_.isEmpty()) {
        tell(Said::PowerCycleNone, said(Said::PowerCycleNone), {});
        next_ = Step::GiveUp;
        return climb();
    }
    if (!mayRun(lastCycleMs_)) return;
    lastCycleMs_ = clock_.elapsedMs();
    actions_.closePort();
    // Entered before the start, because a refused command can finish inside start(), and cycled()
    // would ignore that in another state.
    enter(State::Cycling, -1);
    cycler_.start(command_);
}

void RecoveryLadder::cycled(const Phrase &how, bool ok) {
    const Said id = ok ? Said::ModemPowerCycled : Said::PowerCycleFailed;
    tell(id, said(id).arg(how), QStringLiteral("modem-power-cycled"));
    // Ended after an answer, or for one that was no step of the ladder.
    if (state_ != State::Cycling) return;
    // A failed command moves on just as a successful one does; ok only chooses what is logged.
    stepDone(Step::GiveUp);
}

void RecoveryLadder::giveUp() {
    tell(Said::RecoveryGaveUp, said(Said::RecoveryGaveUp), QStringLiteral("modem-recovery-gave-up"));
    enter(State::GaveUp, kRetryMs);
}

void RecoveryLadder::stepDone(Step next) {
    next_ = next;
    enter(State::ComingBack, kComeBackMs);
}

void RecoveryLadder::openWhereFound() {
    const PortFound found = findAgain(trail_, folders_);
    switch (found.how) {
    case PortFound::How::Same: break;
    case PortFound::How::ById:
    case PortFound::How::ByPath:
    case PortFound::How::ByIdentity:
        // Compared as absolute paths with links left unresolved, so another name for the same
        // device counts as a move.
        if (QFileInfo(found.path).absoluteFilePath() != QFileInfo(device_).absoluteFilePath()) {
            tell(Said::ModemFoundAgain, said(Said::ModemFoundAgain).arg(device_, found.path), {});
            device_ = found.path;
        }
        break;
    case PortFound::How::Ambiguous: tell(Said::ModemAmbiguous, said(Said::ModemAmbiguous).arg(device_), {}); break;
    case PortFound::How::NotFound: break;  // opened where it was: the open says what fails
    }
    // Entered before the port is opened, so that an answer arriving during openPort() is not
    // overwritten by Settling.
    enter(State::Settling, kSettleMs);
    actions_.openPort(device_);
}

void RecoveryLadder::timedOut() {
    switch (state_) {
    case State::Idle:
    case State::Cycling: return;
    case State::Held:
    case State::Settling: return climb();
    case State::ComingBack: return openWhereFound();
    // The state changes first, since stillSilent() is ignored in GaveUp and may be called from
    // within startOver().
    case State::GaveUp: enter(State::StartingOver, -1); return actions_.startOver();
    case State::StartingOver: return;
    }
}

}  // namespace klaxor
