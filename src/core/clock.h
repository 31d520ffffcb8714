#pragma once
// The one seam through which the program sees time: every timer and every
// wait is made here, so tests can swap in a virtual clock and run weeks of
// countdowns in milliseconds.

#include <QDateTime>
#include <QObject>

namespace klaxor {

class Timer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Timer() override = default;

    virtual void start(qint64 intervalMs) = 0;  // (re)starts from now
    // (Re)starts from now: the first timeout after firstMs, then every
    // intervalMs (a single-shot timer times out once, after firstMs).
    virtual void start(qint64 firstMs, qint64 intervalMs) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    virtual void setSingleShot(bool single) = 0;
    // A timer that may end some hundred milliseconds off its time (a
    // keep-alive, a periodic check) wakes the program once a time-out only;
    // a precise one is woken again a second before a long wait ends.
    virtual void setCoarse(bool coarse) { Q_UNUSED(coarse); }

signals:
    void timeout();
};

class Clock {
public:
    virtual ~Clock() = default;

    // Monotonic milliseconds since an arbitrary origin.
    virtual qint64 elapsedMs() const = 0;
    // Wall-clock time of day, for log lines, the clock box and "Time" pages.
    virtual QDateTime now() const = 0;
    // The timer belongs to parent (Qt ownership); it starts stopped.
    virtual Timer *createTimer(QObject *parent) = 0;
    // The interval to start a timer with so that it times out once strictly
    // more than ms have passed. A clock that moves in whole milliseconds
    // must go one past; a real timer ends at its deadline or later, never
    // on it to the nanosecond, so it needs no added millisecond.
    virtual qint64 strictlyAfter(qint64 ms) const { return ms + 1; }
};

// Production: QTimer with precise timing, QElapsedTimer, the system clock.
Clock &systemClock();

}  // namespace klaxor
