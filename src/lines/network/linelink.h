#pragma once
// A TCP connection to a line-protocol server that is kept up: connected
// again after a close, a refusal or silence, with a back-off on the clock
// seam; its lines handed on whole and bounded, so that a peer sending one
// endless line grows no memory. The call monitor and the NCID client each
// hold one.

#include "core/netlink.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace klaxor {

class Clock;
class Timer;

class LineLink : public QObject {
    Q_OBJECT
public:
    enum class Health {
        Off,         // not started, or stopped
        Connecting,  // the first connection is being made
        Up,
        Lost,  // was up, or never came up: trying again
    };
    using Maker = std::function<std::unique_ptr<NetConnection>()>;

    // The first retry after this, doubling to the most; back to the first
    // once a connection has held for kSteadyMs.
    static constexpr qint64 kFirstRetryMs = 1'000;
    static constexpr qint64 kLongestRetryMs = 30'000;
    static constexpr qint64 kSteadyMs = 60'000;
    // A connect not answered by then is silence.
    static constexpr qint64 kConnectTimeoutMs = 10'000;

    LineLink(Clock &clock, Maker maker, qsizetype maxLine, QObject *parent = nullptr);
    ~LineLink() override;

    void start(const QString &host, quint16 port);
    void stop();
    Health health() const { return health_; }
    // The connection, while up (for a check of its socket's options).
    NetConnection *connection() const { return health_ == Health::Up ? connection_.get() : nullptr; }
    // The wait before the next try, while one is due.
    qint64 retryInMs() const { return retryMs_; }

signals:
    // Each connection made: a protocol with a start-up begins it again.
    void opened();
    // A whole line, without its end.
    void lineReceived(const QByteArray &line);
    // A line longer than the most, dropped; its first bytes.
    void overlong(const QByteArray &start);
    // Once for each loss, with why; the first connection failing is one.
    void lost(NetProblem problem, const QString &why);
    // The first connection after a loss.
    void back();

private:
    void connectNow();
    void onConnected();
    void onReadable();
    void onClosed(NetProblem problem, const QString &why);
    void fail(NetProblem problem, const QString &why);
    void take(QByteArrayView data);
    void retire();

    Clock &clock_;
    Maker maker_;
    qsizetype maxLine_;
    QString host_;
    quint16 port_ = 0;
    Health health_ = Health::Off;
    std::unique_ptr<NetConnection> connection_;
    std::vector<std::unique_ptr<NetConnection>> retired_;  // freed from the loop
    Timer *retryTimer_;
    Timer *connectTimer_;
    qint64 retryMs_ = 0;
    qint64 nextRetryMs_ = kFirstRetryMs;
    qint64 upSinceMs_ = -1;
    QByteArray buffer_;
    bool dropping_ = false;  // within an overlong line, until its end
};

}  // namespace klaxor
