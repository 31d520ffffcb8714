#include "mqttoutlet.h"

#include "core/logging.h"
#include "core/plugins.h"
#include "core/said.h"
#include "core/version.h"
#include "settings/mqttaddress.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSysInfo>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace klaxor {

namespace {

// Our own code for a try abandoned: none of the library's.
constexpr int kNoConnack = -100;

QString eventType(QStringView word) {
    QString type = word.toString();
    return type.replace(u'-', u'_');
}

}  // namespace

MqttOutlet::MqttOutlet(Clock &clock, QObject *parent)
    : QObject(parent), clock_(clock), closeTimer_(clock.createTimer(this)) {
    closeTimer_->setSingleShot(true);
    changeTimer_ = clock.createTimer(this);
    changeTimer_->setSingleShot(true);
    connect(changeTimer_, &Timer::timeout, this, [this] { apply(); });
    retryTimer_ = clock.createTimer(this);
    retryTimer_->setSingleShot(true);
    connect(retryTimer_, &Timer::timeout, this, [this] { tryAgain(); });
    connackTimer_ = clock.createTimer(this);
    connackTimer_->setSingleShot(true);
    connect(connackTimer_, &Timer::timeout, this, [this] {
        // Taken, and then nothing: the try is abandoned, its thread ends.
        if (!transport_ || connected_ || closing_) return;
        transport_->stop();
        ++generation_;
        restart_ = true;
        onDisconnected(kNoConnack, {});
    });
    connect(closeTimer_, &Timer::timeout, this, [this] {
        stopTransport();
        emit closed();
    });
}

MqttOutlet::~MqttOutlet() {
    transport_.reset();
    // The library stays loaded: its thread-local state may outlive us.
}

QString MqttOutlet::cleanName(const QString &text) {
    QString name = text;
    static const QRegularExpression other(QStringLiteral("[^a-zA-Z0-9_-]"));
    name.replace(other, QStringLiteral("_"));
    return name;
}

QString MqttOutlet::defaultName(const QString &settingsDir) {
    QString name = QSysInfo::machineHostName();
    if (!settingsDir.isEmpty()) name += u'-' + QFileInfo(QDir::cleanPath(settingsDir)).fileName();
    return cleanName(name);
}

qint64 MqttOutlet::retryDueMs() const { return retryTimer_->isActive() ? dueMs_ : -1; }

QString MqttOutlet::baseOf(const Config &c) { return u"klaxor/"_s + c.name + u'/'; }
QString MqttOutlet::base() const { return baseOf(config_); }

bool MqttOutlet::loadPlugin() {
    if (factory_ || pluginTried_) return factory_;
    pluginTried_ = true;
    // Its network thread may outlive the transport by a moment.
    const PluginLoad load = klaxor::loadPlugin(Plugin::Mqtt, KLAXOR_MQTT_IID, QLibrary::PreventUnloadHint);
    factory_ = qobject_cast<MqttTransportFactory *>(load.instance);
    if (!factory_) {
        const Phrase text = said(Said::MqttNotStarted).arg(load.why);
        QMetaObject::invokeMethod(
            this, [this, text] { emit warning(text); }, Qt::QueuedConnection);
    }
    return factory_;
}

void MqttOutlet::configure(const Config &config) {
    if (changing_) {
        next_ = config;
        return;
    }
    // A broker that cannot be used is said once, not at every reload.
    if (config == config_ && (transport_ || config.url.isEmpty() || notStarted_)) return;
    // The old configs go before anything else changes, and are waited for:
    // the broker drops what it has not read of a connection that a new one
    // under the same client id takes over.
    // Every config of the old settings is emptied, now or, with the broker
    // away, at the next connection: Home Assistant keeps no ghost, and a
    // device whose components change learns them afresh.
    removing_.clear();
    QStringList gone = stale_ + possibleTopics(config_);
    gone.removeDuplicates();
    stale_.clear();
    for (const QString &topic : std::as_const(gone)) {
        const int id = transport_ && connected_ ? transport_->publish(topic, {}, 1, true) : -1;
        if (id >= 0)
            removing_.insert(id);
        else
            stale_ << topic;
    }
    next_ = config;
    if (!removing_.isEmpty()) {
        changing_ = true;
        changeTimer_->start(kOfflineAckMs);
        return;
    }
    apply();
}

void MqttOutlet::apply() {
    changing_ = false;
    changeTimer_->stop();
    removing_.clear();
    stopTransport();
    config_ = next_;
    notStarted_ = false;
    if (config_.url.isEmpty()) {
        outbox_.clear();
        outboxDropped_ = 0;
        return;
    }
    Phrase why;
    const std::optional<MqttAddress> broker = parseMqttAddress(config_.url, &why);
    notStarted_ = true;
    if (!broker) {
        sayLater(said(Said::MqttNotStarted).arg(why));
        return;
    }
    if (!loadPlugin()) return;
    notStarted_ = false;
    MqttTransport::Options o;
    o.host = broker->host;
    o.tls = broker->tls;
    o.port = broker->port;
    o.keepAliveSecs = config_.keepAliveSecs;
    o.caFile = config_.caFile;
    o.user = config_.user;
    o.password = config_.password;
    o.clientId = u"klaxor-"_s + config_.name;
    o.willTopic = base() + u"availability"_s;
    o.willPayload = "offline";
    if (config_.commands && !o.tls && o.user.isEmpty() && !warnedOpen_) {
        warnedOpen_ = true;
        sayLater(said(Said::MqttCommandsOpen));
    }
    retryMs_ = kFirstRetryMs;
    options_ = o;
    restart_ = false;
    transport_.reset(factory_->create(this));
    QString failure;
    if (!transport_->start(o, &failure)) {
        transport_.reset();
        notStarted_ = true;
        sayLater(said(Said::MqttNotStarted).arg(failure));
        return;
    }
    connackTimer_->start(kConnackMs);
}

void MqttOutlet::tryAgain() {
    if (!transport_) return;
    if (restart_) {
        restart_ = false;
        QString why;
        if (!transport_->start(options_, &why)) {
            transport_.reset();
            emit logLine(said(Said::MqttNotStarted).arg(why));
            return;
        }
    } else {
        transport_->reconnect();
    }
    connackTimer_->start(kConnackMs);
}

void MqttOutlet::setConnected(bool connected) {
    if (connected == connected_) return;
    connected_ = connected;
    emit connectionChanged(connected);
}

void MqttOutlet::stopTransport() {
    closeTimer_->stop();
    retryTimer_->stop();
    connackTimer_->stop();
    if (transport_) {
        // (After close() it went out already.)
        if (connected_ && !closing_) transport_->publish(base() + u"availability"_s, "offline", 1, true);
        transport_->stop();
        ++generation_;
    }
    transport_.reset();
    setConnected(false);
    offlineId_ = -1;
}

void MqttOutlet::close() {
    changing_ = false;
    changeTimer_->stop();
    if (!transport_ || !connected_) {
        stopTransport();
        emit closed();
        return;
    }
    closing_ = true;
    offlineId_ = transport_->publish(base() + u"availability"_s, "offline", 1, true);
    if (offlineId_ < 0) {
        stopTransport();
        emit closed();
        return;
    }
    closeTimer_->start(kOfflineAckMs);
}

// Each call from the transport's thread is dropped on the loop when the
// transport it came from has been stopped meanwhile.
void MqttOutlet::connected(int code, const QString &why) {
    QMetaObject::invokeMethod(
        this,
        [this, g = generation_.load(), code, why] {
            if (g == generation_) onConnected(code, why);
        },
        Qt::QueuedConnection);
}

void MqttOutlet::disconnected(int code, const QString &why) {
    QMetaObject::invokeMethod(
        this,
        [this, g = generation_.load(), code, why] {
            if (g == generation_) onDisconnected(code, why);
        },
        Qt::QueuedConnection);
}

void MqttOutlet::message(const QString &topic, const QByteArray &payload, bool retained) {
    // A flood waits on the broker's side, not in our memory: beyond a few
    // on their way, messages are dropped (and said, at most once a minute).
    if (pending_.fetch_add(1) >= kMostPending) {
        pending_.fetch_sub(1);
        if (!floodSaid_.exchange(true))
            QMetaObject::invokeMethod(
                this, [this] { noise(said(Said::MqttCommandIgnored).arg(said(Said::MqttTooMany), u"#"_s)); },
                Qt::QueuedConnection);
        return;
    }
    // Only what a command can be is kept on its way to the loop: a word,
    // once trimmed; anything longer is no command, and arrives as such.
    const QByteArray word = payload.trimmed();
    QMetaObject::invokeMethod(
        this,
        [this, g = generation_.load(), topic = topic.left(200),
         p = word.size() <= kMostPayload ? QByteArray(word.constData(), word.size()) : QByteArray("\x01"), retained] {
            pending_.fetch_sub(1);
            floodSaid_ = false;
            if (g == generation_) onMessage(topic, p, retained);
        },
        Qt::QueuedConnection);
}

void MqttOutlet::published(int id) {
    QMetaObject::invokeMethod(
        this,
        [this, g = generation_.load(), id] {
            if (g == generation_) onPublished(id);
        },
        Qt::QueuedConnection);
}

void MqttOutlet::onDisconnected(int code, const QString &why) {
    if (!transport_ || closing_) return;
    connackTimer_->stop();
    const Phrase reason = code == MqttTransport::kKeepAliveMissed ? said(Said::MqttKeepAliveMissed)
                          : code == kNoConnack                    ? said(Said::MqttNoConnack)
                                                                  : Phrase(why);
    if (connected_)
        emit logLine(said(Said::MqttLost).arg(reason));
    else
        noise(said(Said::MqttNotReached).arg(reason), lastReachNoise_);
    setConnected(false);
    // Our own back-off, on the loop's clock: the library's grows otherwise
    // and its tries go unseen.
    retryTimer_->start(retryMs_);
    dueMs_ = retryMs_;
    qCDebug(lcEvents, "MQTT: trying again in %lld ms", retryMs_);
    retryMs_ = qMin(retryMs_ * 2, kLastRetryMs);
}

void MqttOutlet::onConnected(int code, const QString &why) {
    if (!transport_ || closing_) return;
    connackTimer_->stop();
    if (code != 0) {
        noise(said(Said::MqttRefused).arg(why));
        return;
    }
    retryMs_ = kFirstRetryMs;
    emit logLine(said(Said::MqttConnected).arg(options_.host));
    setConnected(true);
    transport_->publish(base() + u"availability"_s, "online", 1, true);
    if (config_.discovery != u"off"_s) transport_->subscribe(config_.prefix + u"/status"_s, 1);
    if (config_.commands) transport_->subscribe(base() + u"command/#"_s, 1);
    publishDiscovery();
    emptyStale();
    publishState();
    sendHeld();
}

// Said from the loop: the settings are first taken before the log has its
// listeners.
void MqttOutlet::sayLater(const Phrase &text) {
    QMetaObject::invokeMethod(
        this, [this, text] { emit logLine(text); }, Qt::QueuedConnection);
}

void MqttOutlet::onPublished(int id) {
    if (changing_ && removing_.remove(id) && removing_.isEmpty()) {
        apply();
        return;
    }
    if (closing_ && id == offlineId_ && closeTimer_->isActive()) {
        stopTransport();
        emit closed();
    }
}

void MqttOutlet::onMessage(const QString &topic, const QByteArray &payload, bool retained) {
    if (!transport_ || closing_) return;
    if (topic == config_.prefix + u"/status"_s) {
        // Home Assistant came (back): it learns of us again.
        if (payload == "online") {
            publishDiscovery();
            publishState();
        }
        return;
    }
    const QString commandBase = base() + u"command/"_s;
    if (!config_.commands || !topic.startsWith(commandBase)) return;
    const QString what = topic.mid(commandBase.size());
    // A flood of commands is a few a second, and one line a minute.
    const qint64 second = clock_.elapsedMs() / 1000;
    if (second != commandSecond_) {
        commandSecond_ = second;
        commandsThisSecond_ = 0;
    }
    if (++commandsThisSecond_ > kCommandsPerSecond) {
        noise(said(Said::MqttCommandIgnored).arg(said(Said::MqttTooMany), what.left(40)));
        return;
    }
    if (retained) {
        noise(said(Said::MqttCommandIgnored).arg(said(Said::MqttRetained), what.left(40)));
        return;
    }
    // The payload is one of the command's words, whole, or it is none.
    QString command;
    if ((what == u"suspend"_s || what == u"enable"_s || what == u"test"_s || what == u"skip"_s) &&
        (payload.isEmpty() || payload == "PRESS"))
        command = what;
    else if (what == u"suspended"_s && payload == "ON")
        command = u"suspend"_s;
    else if (what == u"suspended"_s && payload == "OFF")
        command = u"enable"_s;
    if (command.isEmpty()) {
        noise(said(Said::MqttCommandIgnored).arg(said(Said::MqttUnknown), what.left(40)));
        return;
    }
    if (command == u"test"_s) {
        const qint64 now = clock_.elapsedMs();
        if (lastTest_ >= 0 && now - lastTest_ < kTestIntervalMs) {
            noise(said(Said::MqttCommandIgnored).arg(said(Said::MqttTestTooSoon), what), lastTestNoise_);
            return;
        }
        lastTest_ = now;
    }
    emit commanded(command);
}

void MqttOutlet::noise(const Phrase &text) { noise(text, lastNoise_); }

void MqttOutlet::noise(const Phrase &text, qint64 &last) {
    const qint64 now = clock_.elapsedMs();
    if (last >= 0 && now - last < kNoiseLogMs) return;
    last = now;
    emit logLine(text);
}

void MqttOutlet::setState(const QJsonObject &state) {
    if (state == state_) return;
    state_ = state;
    publishState();
}

void MqttOutlet::publishState() {
    if (!transport_ || !connected_ || closing_) return;
    transport_->publish(base() + u"state"_s, QJsonDocument(state_).toJson(QJsonDocument::Compact), 1, true);
}

void MqttOutlet::publishEvent(const Event &event) {
    if (closing_ || config_.url.isEmpty() || notStarted_) return;
    if (transport_ && connected_) return sendEvent(event);
    // Kept, with its own time, until the broker is there.
    outbox_.append(event);
    if (outbox_.size() > kOutboxMax) {
        outbox_.removeFirst();
        ++outboxDropped_;
    }
}

void MqttOutlet::sendHeld() {
    if (outboxDropped_ > 0) emit logLine(said(Said::MqttOutboxFull).arg(std::exchange(outboxDropped_, 0)));
    for (const Event &event : std::exchange(outbox_, {})) sendEvent(event);
}

void MqttOutlet::sendEvent(const Event &event) {
    const bool call = aboutACall(event.word);
    const QJsonObject o{{u"event_type"_s, eventType(event.word)},   {u"time"_s, isoTime(event.time)},
                        {u"text"_s, event.text.trimmed()},          {u"caller"_s, call ? event.caller : QString()},
                        {u"name"_s, call ? event.name : QString()}, {u"message"_s, event.message}};
    transport_->publish(base() + u"event"_s, QJsonDocument(o).toJson(QJsonDocument::Compact), 1, false);
}

QList<std::pair<QString, QJsonObject>> MqttOutlet::discoveryConfigs(const Config &c) {
    const QString id = u"klaxor_"_s + c.name;
    const QString state = baseOf(c) + u"state"_s;
    QJsonArray types;
    for (QStringView word : kEventWords) types.append(eventType(word));
    // Keyed by object id: platform and what the entity is.
    QList<std::pair<QString, QJsonObject>> parts{
        {u"event"_s,
         {{u"p"_s, u"event"_s}, {u"name"_s, u"Event"_s}, {u"stat_t"_s, baseOf(c) + u"event"_s}, {u"evt_typ"_s, types}}},
        {u"caller"_s,
         {{u"p"_s, u"sensor"_s},
          {u"name"_s, u"Last caller"_s},
          {u"stat_t"_s, state},
          {u"val_tpl"_s, u"{{ value_json.caller }}"_s},
          {u"json_attr_t"_s, state},
          {u"ic"_s, u"mdi:phone-incoming"_s}}},
        {u"phase"_s,
         {{u"p"_s, u"sensor"_s},
          {u"name"_s, u"Phase"_s},
          {u"stat_t"_s, state},
          {u"val_tpl"_s, u"{{ value_json.phase }}"_s}}},
        {u"listening"_s,
         {{u"p"_s, u"binary_sensor"_s},
          {u"name"_s, u"Listening"_s},
          {u"dev_cla"_s, u"connectivity"_s},
          {u"stat_t"_s, state},
          {u"val_tpl"_s, u"{{ 'ON' if value_json.listening else 'OFF' }}"_s}}},
    };
    // Fields the state holds only while the line is there and known: "None"
    // is Home Assistant's unknown, never a template error.
    if (c.sip)
        parts.append({u"sip"_s,
                      {{u"p"_s, u"sensor"_s},
                       {u"name"_s, u"SIP line"_s},
                       {u"stat_t"_s, state},
                       {u"val_tpl"_s, u"{{ value_json.sip | default('None') }}"_s},
                       {u"ic"_s, u"mdi:phone-voip"_s}}});
    if (c.cellular) {
        parts.append({u"network"_s,
                      {{u"p"_s, u"sensor"_s},
                       {u"name"_s, u"Cellular network"_s},
                       {u"stat_t"_s, state},
                       {u"val_tpl"_s, u"{{ value_json.network | default('None') }}"_s},
                       {u"ic"_s, u"mdi:signal-cellular-3"_s}}});
        parts.append({u"signal"_s,
                      {{u"p"_s, u"sensor"_s},
                       {u"name"_s, u"Signal"_s},
                       {u"dev_cla"_s, u"signal_strength"_s},
                       {u"unit_of_meas"_s, u"dBm"_s},
                       {u"stat_cla"_s, u"measurement"_s},
                       {u"stat_t"_s, state},
                       {u"val_tpl"_s, u"{{ value_json.signal_dbm | default('None') }}"_s}}});
    }
    if (c.commands) {
        parts.append({u"test"_s,
                      {{u"p"_s, u"button"_s},
                       {u"name"_s, u"Test"_s},
                       {u"cmd_t"_s, baseOf(c) + u"command/test"_s},
                       {u"pl_prs"_s, u"PRESS"_s}}});
        parts.append({u"skip"_s,
                      {{u"p"_s, u"button"_s},
                       {u"name"_s, u"Don't page this call"_s},
                       {u"cmd_t"_s, baseOf(c) + u"command/skip"_s},
                       {u"pl_prs"_s, u"PRESS"_s}}});
        parts.append({u"suspended"_s,
                      {{u"p"_s, u"switch"_s},
                       {u"name"_s, u"Suspended"_s},
                       {u"cmd_t"_s, baseOf(c) + u"command/suspended"_s},
                       {u"stat_t"_s, state},
                       {u"val_tpl"_s, u"{{ 'ON' if value_json.suspended else 'OFF' }}"_s}}});
    }
    for (auto &[object, part] : parts) part.insert(u"uniq_id"_s, id + u'_' + object);

    const QJsonObject device{{u"ids"_s, QJsonArray{id}},
                             {u"name"_s, u"Klaxor "_s + c.name},
                             {u"mf"_s, u"Klaxor"_s},
                             {u"mdl"_s, u"Klaxor"_s},
                             {u"sw"_s, QLatin1String(kVersion)}};
    const QJsonObject origin{{u"name"_s, u"Klaxor"_s}, {u"sw"_s, QLatin1String(kVersion)}};
    const QString availability = baseOf(c) + u"availability"_s;

    QList<std::pair<QString, QJsonObject>> out;
    if (c.discovery == u"components"_s) {
        for (auto [object, part] : parts) {
            const QString platform = part.take(u"p"_s).toString();
            part.insert(u"dev"_s, device);
            part.insert(u"o"_s, origin);
            part.insert(u"avty_t"_s, availability);
            part.insert(u"qos"_s, 1);
            out.append({c.prefix + u'/' + platform + u'/' + id + u'/' + object + u"/config"_s, part});
        }
    } else if (c.discovery != u"off"_s) {
        QJsonObject components;
        for (const auto &[object, part] : parts) components.insert(object, part);
        out.append({c.prefix + u"/device/"_s + id + u"/config"_s,
                    {{u"dev"_s, device},
                     {u"o"_s, origin},
                     {u"avty_t"_s, availability},
                     {u"qos"_s, 1},
                     {u"cmps"_s, components}}});
    }
    return out;
}

void MqttOutlet::publishDiscovery() {
    if (!transport_ || !connected_) return;
    for (const auto &[topic, payload] : discoveryConfigs(config_))
        transport_->publish(topic, QJsonDocument(payload).toJson(QJsonDocument::Compact), 1, true);
}

QStringList MqttOutlet::announced(const Config &c) {
    QStringList topics;
    for (const auto &entry : discoveryConfigs(c)) topics << entry.first;
    return topics;
}

QStringList MqttOutlet::possibleTopics(const Config &c) {
    if (c.url.isEmpty()) return {};
    Config every = c;
    every.commands = true;
    every.sip = true;
    every.cellular = true;
    every.discovery = u"components"_s;
    QStringList topics = announced(every);
    every.discovery = u"device"_s;
    return topics + announced(every);
}

void MqttOutlet::emptyStale() {
    const QStringList now = announced(config_);
    QStringList gone = stale_ + possibleTopics(config_);
    gone.removeDuplicates();
    for (const QString &topic : std::as_const(gone))
        if (!now.contains(topic)) transport_->publish(topic, {}, 1, true);
    stale_.clear();
}

}  // namespace klaxor
