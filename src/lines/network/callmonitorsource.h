#pragma once
// A FRITZ!Box's call monitor as a call source: a call coming in (RING),
// a phone taking it (CONNECT), its end (DISCONNECT). Outgoing calls (CALL)
// are none of Klaxor's. The connection is kept up by a LineLink.

#include "lines/network/callmonitorline.h"
#include "lines/network/networksource.h"

#include <QHash>
#include <QStringList>

namespace klaxor {

class Clock;

class CallMonitorSource : public NetworkSource {
    Q_OBJECT
public:
    static constexpr quint16 kDefaultPort = 1012;
    // The box numbers its calls per connection from 0; more at once than
    // this are no home's.
    static constexpr int kMostCalls = 32;

    CallMonitorSource(Clock &clock, LineLink::Maker maker, QObject *parent = nullptr);

    // The called numbers to watch (empty: all), as the user writes them.
    void setWatchedNumbers(const QStringList &numbers);
    // The extensions whose CONNECT is no phone taking the call: "40-44,5".
    void setAnsweredIgnore(const QString &extensions);
    QString kind() const override { return QStringLiteral("callmonitor"); }

    // Whether a called number is one of the watched ones.
    bool watches(const QString &called) const;
    // Whether a CONNECT from this extension counts as answered.
    bool answeredBy(const QString &extension) const;

private:
    void heard(const QByteArray &line);
    void forgetCalls() override { calls_.clear(); }

    QStringList watched_;                 // digits only
    QList<std::pair<int, int>> ignored_;  // extension ranges, inclusive
    // Incoming calls under way: the box's id (a slot it gives the next
    // call again) to the call's own, counted up for as long as the source lives.
    QHash<int, QString> calls_;
    quint64 lastId_ = 0;
};

}  // namespace klaxor
