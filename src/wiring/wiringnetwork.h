#pragma once
// The calls from the network as the program runs them: the call monitor,
// the NCID client and the NCID feed, each made when its setting names an
// address. The two sources are the engine's call sources: their calls go
// through its cycle, and their loss and return are its log lines and events.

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

private:
    NetFactory *factory();
    void say(const Phrase &text);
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
};

}  // namespace klaxor
