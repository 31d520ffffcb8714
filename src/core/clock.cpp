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
        connect(&timer_, &QTimer::timeout, this, [this] {
            if (next_ >= 0) {
                timer_.start(std::chrono::milliseconds(next_));
                next_ = -1;
            }
            emit timeout();
        });
    }
    void start(qint64 intervalMs) override { start(intervalMs, intervalMs); }
    void start(qint64 firstMs, qint64 intervalMs) override {
        next_ = firstMs == intervalMs || timer_.isSingleShot() ? -1 : intervalMs;
        timer_.start(std::chrono::milliseconds(firstMs));
    }
    void stop() override {
        next_ = -1;
        timer_.stop();
    }
    bool isActive() const override { return timer_.isActive(); }
    void setSingleShot(bool single) override { timer_.setSingleShot(single); }

private:
    QTimer timer_;
    qint64 next_ = -1;  // the interval to go on with after a different first timeout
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
    static RealClock clock;
    return clock;
}

}  // namespace klaxor
