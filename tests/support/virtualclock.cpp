#include "virtualclock.h"

#include <limits>

#include <QCoreApplication>

namespace klaxor::test {

class VirtualClock::VTimer final : public Timer {
public:
    VTimer(VirtualClock *clock, QObject *parent) : Timer(parent), clock_(clock) {}
    ~VTimer() override = default;

    void start(qint64 intervalMs) override { start(intervalMs, intervalMs); }
    void start(qint64 firstMs, qint64 intervalMs) override {
        interval_ = qMax<qint64>(0, intervalMs);
        deadline_ = clock_->now_ + qMax<qint64>(0, firstMs);
        order_ = ++clock_->seq_;
        active_ = true;
    }
    void stop() override { active_ = false; }
    bool isActive() const override { return active_; }
    void setSingleShot(bool single) override { single_ = single; }

    VirtualClock *clock_;
    qint64 interval_ = 0;
    qint64 deadline_ = 0;
    quint64 order_ = 0;
    bool active_ = false;
    bool single_ = false;
};

VirtualClock::VirtualClock(QDateTime start) : start_(std::move(start)) {}
VirtualClock::~VirtualClock() = default;

Timer *VirtualClock::createTimer(QObject *parent) {
    auto *t = new VTimer(this, parent);
    timers_.removeAll(nullptr);
    timers_.append(t);
    return t;
}

VirtualClock::VTimer *VirtualClock::nextDue(qint64 limit) const {
    VTimer *best = nullptr;
    for (const auto &p : timers_) {
        VTimer *t = p.data();
        if (!t || !t->active_ || t->deadline_ > limit) continue;
        if (!best || t->deadline_ < best->deadline_ || (t->deadline_ == best->deadline_ && t->order_ < best->order_))
            best = t;
    }
    return best;
}

qint64 VirtualClock::nextDueInMs() const {
    const VTimer *t = nextDue(std::numeric_limits<qint64>::max());
    return t ? t->deadline_ - now_ : -1;
}

void VirtualClock::settle() const {
    if (settle_)
        settle_();
    else
        QCoreApplication::processEvents();
}

bool VirtualClock::fireNext(qint64 limit) {
    VTimer *t = nextDue(limit);
    if (!t) return false;
    now_ = t->deadline_;
    if (t->single_) {
        t->active_ = false;
    } else {
        // A zero interval would fire forever within one instant.
        t->deadline_ += qMax<qint64>(1, t->interval_);
        t->order_ = ++seq_;
    }
    if (watch_) watch_(t);
    emit t->timeout();
    settle();
    return true;
}

void VirtualClock::advance(qint64 ms) {
    const qint64 target = now_ + qMax<qint64>(0, ms);
    settle();
    while (fireNext(target)) {
    }
    now_ = target;
    settle();
}

bool VirtualClock::advanceUntil(const std::function<bool()> &done, qint64 limitMs) {
    const qint64 target = now_ + qMax<qint64>(0, limitMs);
    settle();
    if (done()) return true;
    while (fireNext(target))
        if (done()) return true;
    now_ = target;
    settle();
    return done();
}

}  // namespace klaxor::test
