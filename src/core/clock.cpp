#include "clock.h"

#include <QElapsedTimer>
#include <QTimer>

namespace klaxor {

namespace {

// poll() may end a time-out up to 0.1 % late (the kernel's slack for
// it); a wait of more than a second is woken once a second before its end,
// so its last poll is a second at most and ends within a millisecond.
constexpr qint64 kNudgeMs = 1000;

class RealTimer final : public Timer {
public:
    explicit RealTimer(QObject *parent) : Timer(parent) {
        // Coarse timers may be 5% late; a page must leave within 20 ms.
        timer_.setTimerType(Qt::PreciseTimer);
        nudge_.setTimerType(Qt::PreciseTimer);
        nudge_.setSingleShot(true);  // only wakes the loop
        connect(&timer_, &QTimer::timeout, this, [this] {
            if (next_ >= 0) {
                arm(next_);
                next_ = -1;
            } else if (!timer_.isSingleShot()) {
                nudge(timer_.interval());
            }
            emit timeout();
        });
    }
    void start(qint64 intervalMs) override { start(intervalMs, intervalMs); }
    void start(qint64 firstMs, qint64 intervalMs) override {
        next_ = firstMs == intervalMs || timer_.isSingleShot() ? -1 : intervalMs;
        arm(firstMs);
    }
    void stop() override {
        next_ = -1;
        timer_.stop();
        nudge_.stop();
    }
    bool isActive() const override { return timer_.isActive(); }
    void setSingleShot(bool single) override { timer_.setSingleShot(single); }
    void setCoarse(bool coarse) override {
        coarse_ = coarse;
        // Within 5 % of the interval, on a boundary shared with other timers.
        timer_.setTimerType(coarse ? Qt::CoarseTimer : Qt::PreciseTimer);
        if (coarse) nudge_.stop();
    }

private:
    void arm(qint64 ms) {
        timer_.start(std::chrono::milliseconds(ms));
        nudge(ms);
    }
    void nudge(qint64 ms) {
        if (ms > kNudgeMs && !coarse_)
            nudge_.start(std::chrono::milliseconds(ms - kNudgeMs));
        else
            nudge_.stop();
    }

    // Children, so that what they are set to can be looked at.
    QTimer timer_{this};
    QTimer nudge_{this};
    bool coarse_ = false;
    qint64 next_ = -1;  // the interval to go on with after a different first timeout
};

class RealClock final : public Clock {
public:
    RealClock() { elapsed_.start(); }
    qint64 elapsedMs() const override { return elapsed_.elapsed(); }
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    Timer *createTimer(QObject *parent) override { return new RealTimer(parent); }
    qint64 strictlyAfter(qint64 ms) const override { return ms; }

private:
    QElapsedTimer elapsed_;
};

}  // namespace

Clock &systemClock() {
    static RealClock clock;
    return clock;
}

}  // namespace klaxor
