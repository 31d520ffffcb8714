#include "countdown.h"

#include "settings/livesettings.h"

#include <cmath>

namespace klaxor {

Countdown::Countdown(Clock &clock, std::function<double()> length, QObject *parent)
    : QObject(parent), clock_(clock), length_(std::move(length)), timer_(clock.createTimer(this)) {
    timer_->setSingleShot(true);
    connect(timer_, &Timer::timeout, this, &Countdown::wake);
}

void Countdown::start() {
    ++run_;
    startMs_ = clock_.elapsedMs();
    toldCount_ = 0;
    schedule();
}

void Countdown::stop() {
    startMs_ = -1;
    toldCount_ = 0;
    timer_->stop();
}

qint64 Countdown::counted() const { return running() ? (clock_.elapsedMs() - startMs_) / 1000 : 0; }

qint64 Countdown::left() const { return running() ? wholeNumber(length_() - double(counted())) : 0; }

void Countdown::setTicking(bool ticking) {
    if (ticking == ticking_) return;
    ticking_ = ticking;
    if (running()) schedule();
}

void Countdown::lengthChanged() {
    if (running() && !ticking_) schedule();
}

void Countdown::wake() {
    if (!running()) return;
    const qint64 k = counted();
    // Reached or passed: a length lowered below the count ends it too.
    const bool ended = double(k) >= length_();
    if (ticking_ && k > toldCount_) {
        const bool first = toldCount_ == 0;
        toldCount_ = k;
        const quint64 run = run_;
        // A length passed (0, or lowered in the open dialog) shows 0, never
        // a second below it.
        emit ticked(qMax<qint64>(0, wholeNumber(length_() - double(k))), first, ended);
        if (!running() || run != run_) return;  // stopped or started anew by a listener
    }
    if (ended) {
        stop();
        emit over();
        return;
    }
    schedule();
}

void Countdown::schedule() {
    const qint64 now = clock_.elapsedMs();
    const qint64 k = counted();
    qint64 target = startMs_ + (k + 1) * 1000;
    if (!ticking_) {
        // The first whole second at which the length is reached: now, if
        // it has been lowered below the count.
        const double end = std::ceil(length_());
        if (end <= double(k))
            target = now;
        else if (end > double(k + 1))
            target = startMs_ + qint64(qMin(end, double(k + 1) + double(kLongestSleepMs) / 1000)) * 1000;
    }
    timer_->start(qMax<qint64>(0, target - now));
}

}  // namespace klaxor
