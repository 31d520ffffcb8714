/*
 * Turns the store's network settings into running objects: two call sources handed to the engine
 * and one feed that is given the engine's events. load() compares each address setting with the
 * text it last acted on and remakes a part only when that text differs, so it can be called after
 * every settings change. The parts share one factory for their connections, fetched at the first
 * need. stop() drops the parts and the remembered texts together, so a later load() starts afresh.
 */
#include "wiring/wiringnetwork.h"

#include "core/logging.h"
#include "engine/engine.h"
#include "settings/cyclesettings.h"
#include "settings/keys.h"
#include "settings/store.h"

namespace klaxor {

using namespace Qt::StringLiterals;

namespace {

// Blank items vanish even when they hold spaces: "12, ,34" gives "12" and "34".
QStringList listOf(const QString &text) {
    QStringList items;
    for (const QString &item : text.split(u',', Qt::SkipEmptyParts))
        if (const QString t = item.trimmed(); !t.isEmpty()) items << t;
    return items;
}

}  // namespace

NetworkCalls::NetworkCalls(Clock &clock, Engine &engine, SettingsStore &store, QObject *parent)
    : QObject(parent), clock_(clock), engine_(engine), store_(store) {}

NetworkCalls::~NetworkCalls() { stop(); }

// The first result is kept, null included, so a failed load is warned of once and not tried again
// by this object.
NetFactory *NetworkCalls::factory() {
    if (factoryTried_) return factory_;
    factoryTried_ = true;
    Phrase why;
    factory_ = netFactory(&why);
    if (!factory_) {
        const Phrase text = said(Said::NetworkCallsOff).arg(why);
        qCWarning(lcEvents, "%s", qUtf8Printable(text.source()));
        engine_.warn(logLabel(Said::NetworkCallsOff, text));
    }
    return factory_;
}

void NetworkCalls::say(const Phrase &text) { engine_.say(text); }

// The key's host and port; an empty value is off, one not understood is
// said once for each value and is off too.
bool NetworkCalls::address(const StoreKey &key, quint16 defaultPort, QString *host, quint16 *port) {
    // load() asks only after a setting's text has changed, which is what keeps the complaint to
    // once for each value.
    const QString value = store_.read(key.key()).trimmed();
    if (value.isEmpty()) return false;
    if (splitHostPort(value, defaultPort, host, port)) return true;
    const Phrase text = said(Said::SettingNotUsed).arg(key.key(), value.left(64), said(Said::NetNotHostPort));
    qCWarning(lcSettings, "%s", qUtf8Printable(text.source()));
    say(text.padded(2));
    return false;
}

void NetworkCalls::load() {
    const CycleSettings settings = CycleSettings::fromStore(store_);

    // The call monitor: its calls, its health and its log lines go to the engine.
    QString host;
    quint16 port = 0;
    const QString monitorAt = store_.read(keys::callmonitor.key()).trimmed();
    if (monitorAt != callMonitorAt_) {
        // Remembered before the attempt, so an address that fails is not tried again at every
        // load().
        callMonitorAt_ = monitorAt;
        callMonitor_.reset();
        // The address is tested first: with no usable one the factory is never asked for, and its
        // warning never appears.
        if (address(keys::callmonitor, CallMonitorSource::kDefaultPort, &host, &port) && factory()) {
            NetFactory *f = factory_;
            callMonitor_ = std::make_unique<CallMonitorSource>(clock_, [f] { return f->connection(); });
            engine_.addCallSource(callMonitor_.get());
            callMonitor_->start(host, port);
        }
    }
    if (callMonitor_) {
        // Set at every load(), so new numbers take effect without dropping the connection.
        callMonitor_->setWatchedNumbers(listOf(store_.read(keys::callmonitornumbers.key())));
        callMonitor_->setAnsweredIgnore(settings.answeredIgnore);
    }

    // The NCID client.
    const QString ncidAt = store_.read(keys::ncid.key()).trimmed();
    if (ncidAt != ncidAt_) {
        ncidAt_ = ncidAt;
        ncid_.reset();
        if (address(keys::ncid, NcidSource::kDefaultPort, &host, &port) && factory()) {
            NetFactory *f = factory_;
            ncid_ = std::make_unique<NcidSource>(clock_, [f] { return f->connection(); });
            engine_.addCallSource(ncid_.get());
            ncid_->start(host, port);
        }
    }
    if (ncid_) ncid_->setLines(listOf(store_.read(keys::ncidlines.key())));

    // The NCID feed: a port alone, or "localhost", is loopback.
    const QString feedAt = store_.read(keys::ncidserver.key()).trimmed();
    if (feedAt != feedAt_) {
        feedAt_ = feedAt;
        feed_.reset();
        bool portOnly = false;
        const uint alone = feedAt.toUInt(&portOnly);
        if (portOnly && alone > 0 && alone <= 65535) {
            host = u"127.0.0.1"_s;
            port = quint16(alone);
        } else if (!address(keys::ncidserver, NcidFeed::kDefaultPort, &host, &port)) {
            return;
        }
        if (host == u"localhost") host = u"127.0.0.1"_s;
        NetFactory *f = factory();
        if (!f) return;
        feed_ = std::make_unique<NcidFeed>(clock_, [f] { return f->server(); });
        QString why;
        if (!feed_->start(host, port, &why)) {
            feed_.reset();
            say(said(Said::NcidFeedNotStarted).arg(why).padded(2));
            return;
        }
        // The port is the one the feed reports, not the one asked for.
        say(said(Said::NcidFeedOn).arg(NetworkSource::hostPort(host, feed_->port())).padded(2));
        connect(feed_.get(), &NcidFeed::dropped, this,
                [this](const QString &peer) { say(said(Said::NcidClientDropped).arg(peer).padded(2)); });
    }
}

void NetworkCalls::stop() {
    callMonitor_.reset();
    ncid_.reset();
    feed_.reset();
    // Without this an unchanged address would look already handled, and load() would leave its
    // part off.
    callMonitorAt_.clear();
    ncidAt_.clear();
    feedAt_.clear();
}

void NetworkCalls::heard(const Event &event) {
    if (feed_) feed_->heard(event);
}

}  // namespace klaxor
