#pragma once
// A FRITZ!Box's call monitor as a call source: a call coming in (RING),
// a phone taking it (CONNECT), its end (DISCONNECT). Outgoing calls (CALL)
// are none of Klaxor's. The connection is kept up by a LineLink.

#include "lines/network/callmonitorline.h"
#include "lines/network/linelink.h"
#include "lines/network/networkcall.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>

namespace klaxor {

class Clock;

class CallMonitorSource : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 kDefaultPort = 1012;
    // A line that is no call is said once a minute at most.
    static constexpr qint64 kNotACallEveryMs = 60'000;
    // The box numbers its calls per connection from 0; more at once than
    // this are no home's.
    static constexpr int kMostCalls = 32;

    CallMonitorSource(Clock &clock, LineLink::Maker maker, QObject *parent = nullptr);

    // The called numbers to watch (empty: all), as the user writes them.
    void setWatchedNumbers(const QStringList &numbers);
    // The extensions whose CONNECT is no phone taking the call: "40-44,5".
    void setAnsweredIgnore(const QString &extensions);
    void start(const QString &host, quint16 port);
    void stop();
    LineLink::Health health() const { return link_.health(); }
    LineLink &link() { return link_; }

    // Whether a called number is one of the watched ones.
    bool watches(const QString &called) const;
    // Whether a CONNECT from this extension counts as answered.
    bool answeredBy(const QString &extension) const;

signals:
    void callBegan(const NetworkCall &call);
    // A phone took the call: no page is needed where the user wants none.
    void answeredElsewhere(const QString &id, const QString &extension);
    void callEnded(const QString &id);
    // A line of another shape; once a minute at most.
    void notACall(const QString &line);
    void lost(NetProblem problem, const QString &why);
    void back();

private:
    void heard(const QByteArray &line);
    void sayNotACall(const QString &text);

    Clock &clock_;
    LineLink link_;
    QStringList watched_;                 // digits only
    QList<std::pair<int, int>> ignored_;  // extension ranges, inclusive
    QSet<int> calls_;                     // incoming calls under way, by the box's id
    qint64 notACallSaidMs_ = -1;
};

}  // namespace klaxor
