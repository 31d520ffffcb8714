#pragma once
// Counts what an outlet's full queue dropped and says it at most once a
// minute: the first drop at once, those that follow when the minute is up,
// and the rest at exit (flush), so a flood costs a few lines, not one a drop.

#include "core/clock.h"

#include <QObject>

namespace klaxor {

class DropCount : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kGapMs = 60'000;

    explicit DropCount(Clock &clock, QObject *parent = nullptr);

    void dropped();
    // Says what is counted and not yet said.
    void flush();
    int pending() const { return pending_; }

signals:
    void report(int count);

private:
    Timer *gap_;
    int pending_ = 0;
};

}  // namespace klaxor
