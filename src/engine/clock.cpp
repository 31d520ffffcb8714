/*
 * Implements the Clock and Timer interfaces on Qt's own classes, with one shared clock for the
 * program. Durations come from a monotonic counter, which setting the wall clock doesn't disturb,
 * while now() follows the wall clock. Timers made here pass on the timeout of the QTimer they
 * hold.
 */
#include "clock.h"

#include <QElapsedTimer>
#include <QTimer>

namespace klaxor {

namespace {

class RealTimer final : public Timer {
public:
    explicit RealTimer(QObject *parent) : Timer(parent) {
        // Coarse timers may be 5% late; a page must leave within 20 ms.
        timer_.setTimerType(Qt::PreciseTimer);
        connect(&timer_, &QTimer::timeout, this, &Timer::timeout);
    }
    void start(qint64 intervalMs) override { timer_.start(std::chrono::milliseconds(intervalMs)); }
    void stop() override { timer_.stop(); }
    bool isActive() const override { return timer_.isActive(); }
    void setSingleShot(bool single) override { timer_.setSingleShot(single); }

private:
    QTimer timer_;
};

class RealClock final : public Clock {
public:
    RealClock() { elapsed_.start(); }
    qint64 elapsedMs() const override { return elapsed_.elapsed(); }
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    Timer *createTimer(QObject *parent) override { return new RealTimer(parent); }

private:
    QElapsedTimer elapsed_;
};

}  // namespace

Clock &systemClock() {
    // Built on the first call, so elapsedMs() counts from then.
    static RealClock clock;
    return clock;
}

}  // namespace klaxor
