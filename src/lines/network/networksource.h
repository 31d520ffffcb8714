#pragma once
// What the call monitor and the NCID client share as call sources: a
// LineLink kept up, its health as a call source's, its loss and return told
// once each ("<kind>-lost", "<kind>-back"), a line that is no call told once
// a minute at most, and each call's caller handed on as it begins.

#include "core/said.h"
#include "lines/callsource.h"
#include "lines/network/linelink.h"
#include "lines/network/networkcall.h"

namespace klaxor {

class Clock;

class NetworkSource : public CallSource {
    Q_OBJECT
public:
    static constexpr qint64 kNotACallEveryMs = 60'000;

    // Started with its address; the interface's start() does nothing here.
    using CallSource::start;
    void start(const QString &host, quint16 port);
    void stop() override;
    Health health() const override;
    Phrase why() const override;
    LineLink &link() { return link_; }

    // "host:port", an IPv6 address in brackets.
    static QString hostPort(const QString &host, quint16 port);
    // A connection's problem as the log says it.
    static Phrase reasonOf(NetProblem problem, const QString &why);

signals:
    // A call as the source heard it, with what the interface does not carry
    // (the number called, the line, the source's time); callBegan and
    // callerKnown follow it.
    void callHeard(const klaxor::NetworkCall &call);
    // A line of no shape the source knows; once a minute at most.
    void strayLine(const QString &line);
    void lost(klaxor::NetProblem problem, const QString &why);
    void back();

protected:
    // lostText and backText: the log's "... lost: %1" and "... back: %1".
    NetworkSource(Clock &clock, LineLink::Maker maker, qsizetype maxLine, Said lostText, Said backText,
                  QObject *parent);
    // The calls under way are forgotten: a new start, a stop.
    virtual void forgetCalls() = 0;
    // A call began: said as the interface says it.
    void began(const NetworkCall &call);
    void sayNotACall(const QString &line);

    Clock &clock_;
    LineLink link_;

private:
    void followHealth();

    Said lostText_;
    Said backText_;
    QString at_;  // host:port, for the back line
    Phrase why_;  // why the link was lost
    Health told_ = Health::Off;
    qint64 notACallSaidMs_ = -1;
};

}  // namespace klaxor
