#pragma once
// Says "incoming" once per call, with its caller: when caller ID names
// someone, or kWaitMs after the call's first ring when nobody has been named
// by then (caller ID off, not supported or not sent). Outlets that tell a
// person about a call listen for this one event instead of piecing the call
// and its caller together.

#include "core/clock.h"

#include <QObject>
#include <QString>

namespace klaxor {

class Engine;
struct Event;

class CallAnnouncer : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kWaitMs = 6'000;

    CallAnnouncer(Clock &clock, Engine &engine, QObject *parent = nullptr);

private:
    void heard(const Event &event);
    void announce(const QString &caller, const QString &name);

    Engine &engine_;
    Timer *waitTimer_;
    bool pending_ = false;  // a call begun and not yet announced
    QString caller_;        // as its "caller" event named them
    QString name_;
};

}  // namespace klaxor
