#pragma once
// A clock the test moves by hand. advance() fires every due timer in
// deadline order, one at a time, letting the event loop settle between
// firings so serial traffic caused by one tick is handled before the next.

#include "core/clock.h"

#include <QList>
#include <QPointer>
#include <functional>

namespace klaxor::test {

class VirtualClock final : public Clock {
public:
    explicit VirtualClock(QDateTime start = QDateTime(QDate(2026, 12, 22), QTime(9, 0, 0)));
    ~VirtualClock() override;

    qint64 elapsedMs() const override { return now_; }
    QDateTime now() const override { return start_.addMSecs(now_); }
    Timer *createTimer(QObject *parent) override;

    // Moves time forward by ms, firing due timers in order.
    void advance(qint64 ms);
    // Like advance(), but stops at the firing after which done() holds;
    // false if it still does not once limitMs have passed.
    bool advanceUntil(const std::function<bool()> &done, qint64 limitMs);
    void setWallClock(const QDateTime &t) { start_ = t.addMSecs(-now_); }
    // The time until the next timer is due; -1 when none runs.
    qint64 nextDueInMs() const;

    // Called as each timer fires, the clock at its deadline.
    void setWatch(std::function<void(const Timer *)> watch) { watch_ = std::move(watch); }
    // Called after each firing; by default drains the event loop.
    void setSettle(std::function<void()> settle) { settle_ = std::move(settle); }
    void settle() const;

private:
    class VTimer;
    friend class VTimer;
    VTimer *nextDue(qint64 limit) const;
    // Fires the next timer due by limit, if any.
    bool fireNext(qint64 limit);

    QDateTime start_;
    qint64 now_ = 0;
    quint64 seq_ = 0;
    QList<QPointer<VTimer>> timers_;
    std::function<void()> settle_;
    std::function<void(const Timer *)> watch_;
};

}  // namespace klaxor::test
