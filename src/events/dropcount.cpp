/*
 * Reports a first drop at once and starts the gap; later drops are counted until its timeout
 * reports them and restarts it, or finds none and lets it rest.
 */
#include "dropcount.h"

namespace klaxor {

DropCount::DropCount(Clock &clock, QObject *parent) : QObject(parent), gap_(clock.createTimer(this)) {
    gap_->setSingleShot(true);
    connect(gap_, &Timer::timeout, this, [this] {
        if (pending_ == 0) return;
        flush();
        gap_->start(kGapMs);
    });
}

void DropCount::dropped() {
    ++pending_;
    if (gap_->isActive()) return;
    flush();
    gap_->start(kGapMs);
}

void DropCount::flush() {
    if (pending_ == 0) return;
    const int count = pending_;
    pending_ = 0;
    emit report(count);
}

}  // namespace klaxor
