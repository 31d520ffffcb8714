#pragma once
// The clock box's time: on the wall clock's whole seconds, and only while
// someone shows it, so a program with no window is not woken every second.

#include "core/clock.h"
#include "engine/formats.h"

#include <QLocale>
#include <QObject>
#include <QTime>

namespace klaxor {

class WallClock : public QObject {
    Q_OBJECT
public:
    // How early by the wall clock a tick may come and still show the second
    // it was meant for.
    static constexpr qint64 kSlackMs = 5;

    explicit WallClock(Clock &clock, QObject *parent = nullptr);

signals:
    // The time of day as the clock box shows it, once a second.
    void changed(const QString &text);

protected:
    void connectNotify(const QMetaMethod &signal) override;

private:
    void tick();

    Clock &clock_;
    QLocale locale_;
    ClockTexts texts_;
    Timer *timer_;
    QTime shown_;  // the second last shown
};

}  // namespace klaxor
