#pragma once
// A countdown by deadline on the clock seam: it counts the whole seconds
// since its start from the clock, not from its ticks, so a process stopped
// meanwhile (SIGSTOP, a laptop asleep) ends it as soon as it runs again. It
// ticks once a second only while someone shows it; otherwise it wakes at
// its end alone.

#include "core/clock.h"

#include <QObject>
#include <functional>

namespace klaxor {

class Countdown : public QObject {
    Q_OBJECT
public:
    // The longest it sleeps unticked: a length read anew at each wake may
    // be any number.
    static constexpr qint64 kLongestSleepMs = 3'600'000;

    // length: in seconds, read anew at each wake (the open dialog may change
    // it); reached or passed, the countdown is over.
    Countdown(Clock &clock, std::function<double()> length, QObject *parent = nullptr);

    void start();
    void stop();
    bool running() const { return startMs_ >= 0; }
    // What it shows: the length less the whole seconds counted, rounded; 0
    // when it is not running.
    qint64 left() const;
    // Once a second (true), or only at the end (false).
    void setTicking(bool ticking);
    // The length may have changed: its end is worked out anew.
    void lengthChanged();

signals:
    // Each second counted while ticking: first and last of its run.
    void ticked(qint64 left, bool first, bool last);
    void over();

private:
    qint64 counted() const;
    void wake();
    void schedule();

    Clock &clock_;
    std::function<double()> length_;
    Timer *timer_;
    qint64 startMs_ = -1;
    quint64 run_ = 0;
    qint64 toldCount_ = 0;  // the seconds counted at the last tick told
    bool ticking_ = true;
};

}  // namespace klaxor
