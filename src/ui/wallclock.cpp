#include "wallclock.h"

#include <QMetaMethod>

namespace klaxor {

namespace {
// From now to the wall clock's next whole second, 1 to 1000 ms.
qint64 msToNextSecond(const QTime &now) { return 1000 - now.msec(); }
}  // namespace

WallClock::WallClock(Clock &clock, QObject *parent) : QObject(parent), clock_(clock), timer_(clock.createTimer(this)) {
    connect(timer_, &Timer::timeout, this, &WallClock::tick);
}

void WallClock::connectNotify(const QMetaMethod &signal) {
    if (signal != QMetaMethod::fromSignal(&WallClock::changed) || timer_->isActive()) return;
    // On the wall clock's whole seconds, apart from the countdowns and
    // pauses: those run from a call or a reply, at any point of a second,
    // and a clock put in step with them would skip or repeat a second each
    // time it changed step.
    timer_->start(msToNextSecond(clock_.now().time()), 1000);
}

void WallClock::tick() {
    // The last listener has gone: sleep until the next one comes (checked
    // here, as disconnectNotify runs under the signal's lock).
    if (!isSignalConnected(QMetaMethod::fromSignal(&WallClock::changed))) {
        timer_->stop();
        shown_ = QTime();  // a new listener is told the time at its first tick
        return;
    }
    // Timers run on the monotonic clock, which the wall clock may drift
    // from by a little: a tick that comes a hair early stands for the
    // second it was aimed at.
    // On the time of day alone: a local QDateTime's addMSecs looks up the
    // time zone, and cost more than the rest of a tick.
    const QTime aimed = clock_.now().time().addMSecs(kSlackMs);
    const QTime second(aimed.hour(), aimed.minute(), aimed.second());
    if (second != shown_) {
        shown_ = second;
        emit changed(texts_.text(locale_, second));
    }
    // Back on the second when the wall clock was set or has drifted.
    const qint64 next = msToNextSecond(aimed) + kSlackMs;
    if (next != 1000) timer_->start(next, 1000);
}

}  // namespace klaxor
