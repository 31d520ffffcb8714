#include "modemhealth.h"

namespace klaxor {

LivenessProbe::LivenessProbe(Clock &clock, ModemChannel &channel, Hooks hooks, QObject *parent)
    : QObject(parent), clock_(clock), channel_(channel), hooks_(std::move(hooks)), timer_(clock.createTimer(this)),
      holdTimer_(clock.createTimer(this)) {
    timer_->setSingleShot(true);
    timer_->setCoarse(true);  // minutes apart: a probe needs no millisecond
    holdTimer_->setSingleShot(true);
    connect(timer_, &Timer::timeout, this, [this] {
        due_ = true;
        tryNow();
    });
    connect(holdTimer_, &Timer::timeout, this, &LivenessProbe::tryNow);
    connect(&channel_, &ModemChannel::jobEnded, this, &LivenessProbe::later);
}

void LivenessProbe::opened() {
    // A port that opens says nothing of a modem behind it: asked once set up.
    timer_->stop();
    due_ = hooks_.seconds() > 0;
    later();
}

bool LivenessProbe::portDown() {
    pressAgain_ = false;
    const bool wasSilent = std::exchange(silence_, Silence::Answers) != Silence::Answers;
    timer_->stop();
    due_ = false;
    return wasSilent;
}

void LivenessProbe::later() { QMetaObject::invokeMethod(this, &LivenessProbe::tryNow, Qt::QueuedConnection); }

void LivenessProbe::resendCallerIdLater() {
    resendDue_ = true;
    later();
}

void LivenessProbe::callLine() { lastCallLineMs_ = clock_.elapsedMs(); }

bool LivenessProbe::callLineWithin(qint64 ms) const {
    return lastCallLineMs_ >= 0 && clock_.elapsedMs() - lastCallLineMs_ < ms;
}

bool LivenessProbe::lateAnswer() const { return timedOutMs_ >= 0 && clock_.elapsedMs() - timedOutMs_ <= kLateMs; }

void LivenessProbe::pressAgain() {
    if (silence_ == Silence::Answers) return;
    pressAgain_ = true;
}

void LivenessProbe::stop() {
    timer_->stop();
    holdTimer_->stop();
}

void LivenessProbe::tryNow() {
    if (!due_ && !resendDue_) return;
    if (!channel_.isOpen() || !channel_.idle() || !hooks_.free()) return;
    if (lastCallLineMs_ >= 0) {
        const qint64 since = clock_.elapsedMs() - lastCallLineMs_;
        if (since < kCallQuietMs) {
            holdTimer_->start(kCallQuietMs - since);
            return;
        }
    }
    if (std::exchange(resendDue_, false) && hooks_.resendCallerId()) return;  // the probe, if due, follows it
    if (!due_) return;
    due_ = false;
    heardReply_ = false;
    hooks_.submit(job());
}

std::unique_ptr<ModemJob> LivenessProbe::job() {
    const ModemJob::Step ask = [this] {
        if (!channel_.send("AT")) return Wait::fail(Outcome::failed(Outcome::End::NotSent));
        return Wait::okLine(kReplyMs);
    };
    return std::make_unique<ModemJob>(
        ModemJob::Kind::Probe, QList<ModemJob::Step>{ask}, [this] { answered(); },
        [this](const Outcome &outcome) {
            switch (outcome.end) {
            // "ERROR" or any other code: a modem is there.
            case Outcome::End::Result: return answered();
            // A code in digits is an answer too.
            case Outcome::End::NoReply: return heardReply_ ? answered() : unanswered();
            default:
                // The port went: its own texts say so, and the next open asks again.
                return;
            }
        });
}

void LivenessProbe::answered() {
    timedOutMs_ = -1;
    pressAgain_ = false;
    emit heard();
    if (std::exchange(silence_, Silence::Answers) != Silence::Answers) emit answers();
    schedule();
}

void LivenessProbe::unanswered() {
    timedOutMs_ = clock_.elapsedMs();
    switch (silence_) {
    case Silence::Answers:
        silence_ = Silence::SetupSentAgain;
        emit silent();
        // Pressed harder each time it stays silent: the set-up line again,
        // then the port closed and reopened, then asked every so often.
        if (auto setup = hooks_.setup()) hooks_.submit(std::move(setup));
        due_ = true;
        later();
        return;
    case Silence::SetupSentAgain:
        silence_ = Silence::Reopened;
        // The reopen sets up and probes as every open does.
        channel_.reopenAfter(kReopenMs);
        return;
    case Silence::Reopened:
        silence_ = Silence::AskedOften;
        schedule();
        emit stillSilent();
        return;
    case Silence::AskedOften:
        if (std::exchange(pressAgain_, false)) {
            // Pressed as the first time, still silent: no new "silent".
            silence_ = Silence::SetupSentAgain;
            if (auto setup = hooks_.setup()) hooks_.submit(std::move(setup));
            due_ = true;
            later();
            return;
        }
        return schedule();
    }
}

void LivenessProbe::schedule() {
    // From one "AT" to the next, the silent probe's wait counted in.
    if (silence_ == Silence::AskedOften)
        timer_->start(kSilentMs - kReplyMs);
    else if (const int s = hooks_.seconds(); s > 0)
        timer_->start(qint64(s) * 1000);
}

bool CallerIdHealth::callEnded() {
    const bool rang = std::exchange(rang_, false);
    const bool reported = std::exchange(reported_, false);
    if (reported) {
        callsWithoutReport_ = 0;
        stopped_ = false;
        return false;
    }
    if (!rang || ++callsWithoutReport_ < kCallsWithoutReport || stopped_) return false;
    stopped_ = true;
    return true;
}

}  // namespace klaxor
