#pragma once
// The calls from the network as the program runs them: the call monitor,
// the NCID client and the NCID feed, each made when its setting names an
// address, said in the log and as events when lost and back. The cycle
// takes their calls through the signals below.

#include "core/said.h"
#include "events/ncidfeed.h"
#include "lines/network/callmonitorsource.h"
#include "lines/network/ncidsource.h"
#include "settings/keys.h"

#include <QObject>
#include <memory>

namespace klaxor {

class Clock;
class Engine;
class SettingsStore;
struct Event;

class NetworkCalls : public QObject {
    Q_OBJECT
public:
    NetworkCalls(Clock &clock, Engine &engine, SettingsStore &store, QObject *parent = nullptr);
    ~NetworkCalls() override;

    // From the store: starts, moves or stops each; one whose setting has
    // not changed goes on as it is.
    void load();
    void stop();
    // An engine event, for the feed.
    void heard(const Event &event);

    CallMonitorSource *callMonitor() const { return callMonitor_.get(); }
    NcidSource *ncid() const { return ncid_.get(); }
    NcidFeed *feed() const { return feed_.get(); }
    // Whether a call answered elsewhere ends its countdown without a page.
    bool skipsAnswered() const { return skipAnswered_; }

signals:
    // For the call cycle. The call monitor's and the NCID client's calls
    // alike; ids are the source's own, prefixed with its kind.
    void callBegan(const klaxor::NetworkCall &call);
    void answeredElsewhere(const QString &id, const QString &extension);
    void callEnded(const QString &id);

private:
    NetFactory *factory();
    void say(const Phrase &text, const QString &word = {});
    Phrase reasonOf(NetProblem problem, const QString &why) const;
    bool address(const StoreKey &key, quint16 defaultPort, QString *host, quint16 *port);

    Clock &clock_;
    Engine &engine_;
    SettingsStore &store_;
    bool factoryTried_ = false;
    NetFactory *factory_ = nullptr;
    std::unique_ptr<CallMonitorSource> callMonitor_;
    std::unique_ptr<NcidSource> ncid_;
    std::unique_ptr<NcidFeed> feed_;
    QString callMonitorAt_;
    QString ncidAt_;
    QString feedAt_;
    bool skipAnswered_ = false;
};

}  // namespace klaxor
