#include "mqttoutlet.h"

#include "core/logging.h"
#include "core/said.h"
#include "core/version.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPluginLoader>
#include <QRegularExpression>
#include <QSysInfo>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace klaxor {

namespace {

QString eventType(QStringView word) {
    QString type = word.toString();
    return type.replace(u'-', u'_');
}

QString &pluginDirOverride() {
    static QString dir;
    return dir;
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
    connect(retryTimer_, &Timer::timeout, this, [this] {
        if (transport_) transport_->reconnect();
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

QString MqttOutlet::pluginName() { return QStringLiteral("libklaxormqtt.so"); }

QStringList MqttOutlet::pluginDirs() {
    QStringList dirs;
    if (!pluginDirOverride().isEmpty()) dirs << pluginDirOverride();
    const QString app = QCoreApplication::applicationDirPath();
    dirs << app << QDir::cleanPath(app + QLatin1Char('/') + QLatin1String(KLAXOR_PLUGIN_RELATIVE_DIR));
    return dirs;
}

void MqttOutlet::setPluginDir(const QString &dir) { pluginDirOverride() = dir; }

qint64 MqttOutlet::retryDueMs() const { return retryTimer_->isActive() ? dueMs_ : -1; }

QString MqttOutlet::base() const { return u"klaxor/"_s + config_.name + u'/'; }

bool MqttOutlet::loadPlugin() {
    if (factory_) return true;
    QStringList tried;
    for (const QString &dir : pluginDirs()) {
        const QString path = QDir(dir).filePath(pluginName());
        if (!QFileInfo::exists(path)) {
            tried << path;
            continue;
        }
        auto loader = std::make_unique<QPluginLoader>(path);
        // Its network thread may outlive the transport by a moment.
        loader->setLoadHints(QLibrary::PreventUnloadHint);
        if (auto *factory = qobject_cast<MqttTransportFactory *>(loader->instance())) {
            factory_ = factory;
            loader_ = std::move(loader);
            return true;
        }
        sayLater(said(Said::MqttNotStarted).arg(loader->errorString()));
        return false;
    }
    qCWarning(lcEvents, "MQTT plugin not found in %s", qUtf8Printable(pluginDirs().join(u", "_s)));
    sayLater(said(Said::MqttNotStarted).arg(said(Said::MqttNotFound).arg(tried.join(u", "_s))));
    return false;
}

void MqttOutlet::configure(const Config &config) {
    if (changing_) {
        next_ = config;
        return;
    }
    if (config == config_ && (transport_ || config.url.isEmpty())) return;
    // The old configs go before anything else changes, and are waited for:
    // the broker drops what it has not read of a connection that a new one
    // under the same client id takes over.
    removing_.clear();
    if (transport_ && connected_)
        for (const QString &topic : std::as_const(discoveryTopics_))
            if (const int id = transport_->publish(topic, {}, 1, true); id >= 0) removing_.insert(id);
    discoveryTopics_.clear();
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
    if (config_.url.isEmpty()) return;
    const QUrl url(config_.url);
    const QString scheme = url.scheme();
    if ((scheme != u"mqtt"_s && scheme != u"mqtts"_s) || url.host().isEmpty()) {
        sayLater(said(Said::MqttNotStarted).arg(said(Said::MqttNotAUrl)));
        return;
    }
    if (!loadPlugin()) return;
    MqttTransport::Options o;
    o.host = url.host();
    o.tls = scheme == u"mqtts"_s;
    o.port = url.port(o.tls ? 8883 : 1883);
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
    transport_.reset(factory_->create(this));
    QString why;
    if (!transport_->start(o, &why)) {
        transport_.reset();
        sayLater(said(Said::MqttNotStarted).arg(why));
    }
}

void MqttOutlet::stopTransport() {
    closeTimer_->stop();
    retryTimer_->stop();
    if (transport_) {
        // (After close() it went out already.)
        if (connected_ && !closing_) transport_->publish(base() + u"availability"_s, "offline", 1, true);
        transport_->stop();
        ++generation_;
    }
    transport_.reset();
    connected_ = false;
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

void MqttOutlet::disconnected(int, const QString &why) {
    QMetaObject::invokeMethod(
        this,
        [this, g = generation_.load(), why] {
            if (g == generation_) onDisconnected(why);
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
    // Only what a command can be is kept on its way to the loop.
    QMetaObject::invokeMethod(
        this,
        [this, g = generation_.load(), topic = topic.left(200),
         p = QByteArray(payload.constData(), qMin<qsizetype>(payload.size(), 64)), retained] {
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

void MqttOutlet::onDisconnected(const QString &why) {
    if (!transport_ || closing_) return;
    if (connected_)
        emit logLine(said(Said::MqttLost).arg(why));
    else
        noise(said(Said::MqttNotReached).arg(why), lastReachNoise_);
    connected_ = false;
    // Our own back-off, on the loop's clock: the library's grows otherwise
    // and its tries go unseen.
    retryTimer_->start(retryMs_);
    dueMs_ = retryMs_;
    qCDebug(lcEvents, "MQTT: trying again in %lld ms", retryMs_);
    retryMs_ = qMin(retryMs_ * 2, kLastRetryMs);
}

void MqttOutlet::onConnected(int code, const QString &why) {
    if (!transport_ || closing_) return;
    if (code != 0) {
        noise(said(Said::MqttRefused).arg(why));
        return;
    }
    connected_ = true;
    retryMs_ = kFirstRetryMs;
    emit logLine(said(Said::MqttConnected).arg(QUrl(config_.url).host()));
    transport_->publish(base() + u"availability"_s, "online", 1, true);
    if (config_.discovery != u"off"_s) transport_->subscribe(config_.prefix + u"/status"_s, 1);
    if (config_.commands) transport_->subscribe(base() + u"command/#"_s, 1);
    publishDiscovery();
    publishState();
}

// Said from the loop: the settings are first taken before the log has its
// listeners.
void MqttOutlet::sayLater(const QString &text) {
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
    if (retained) {
        noise(said(Said::MqttCommandIgnored).arg(said(Said::MqttRetained), what.left(40)));
        return;
    }
    QString command;
    if (what == u"suspend"_s || what == u"enable"_s || what == u"test"_s || what == u"skip"_s)
        command = what;
    else if (what == u"suspended"_s && payload.trimmed() == "ON")
        command = u"suspend"_s;
    else if (what == u"suspended"_s && payload.trimmed() == "OFF")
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

void MqttOutlet::noise(const QString &text) { noise(text, lastNoise_); }

void MqttOutlet::noise(const QString &text, qint64 &last) {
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
    if (!transport_ || !connected_ || closing_) return;
    const QJsonObject o{{u"event_type"_s, eventType(event.word)},
                        {u"time"_s, isoTime(event.time)},
                        {u"text"_s, event.text.trimmed()},
                        {u"caller"_s, event.caller},
                        {u"name"_s, event.name},
                        {u"message"_s, event.message}};
    transport_->publish(base() + u"event"_s, QJsonDocument(o).toJson(QJsonDocument::Compact), 1, false);
}

QList<std::pair<QString, QJsonObject>> MqttOutlet::discoveryConfigs() const {
    const QString id = u"klaxor_"_s + config_.name;
    const QString state = base() + u"state"_s;
    QJsonArray types;
    for (QStringView word : kEventWords) types.append(eventType(word));
    // Keyed by object id: platform and what the entity is.
    QList<std::pair<QString, QJsonObject>> parts{
        {u"event"_s,
         {{u"p"_s, u"event"_s}, {u"name"_s, u"Event"_s}, {u"stat_t"_s, base() + u"event"_s}, {u"evt_typ"_s, types}}},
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
    if (config_.commands) {
        parts.append({u"test"_s,
                      {{u"p"_s, u"button"_s},
                       {u"name"_s, u"Test"_s},
                       {u"cmd_t"_s, base() + u"command/test"_s},
                       {u"pl_prs"_s, u"PRESS"_s}}});
        parts.append({u"skip"_s,
                      {{u"p"_s, u"button"_s},
                       {u"name"_s, u"Don't page this call"_s},
                       {u"cmd_t"_s, base() + u"command/skip"_s},
                       {u"pl_prs"_s, u"PRESS"_s}}});
        parts.append({u"suspended"_s,
                      {{u"p"_s, u"switch"_s},
                       {u"name"_s, u"Suspended"_s},
                       {u"cmd_t"_s, base() + u"command/suspended"_s},
                       {u"stat_t"_s, state},
                       {u"val_tpl"_s, u"{{ 'ON' if value_json.suspended else 'OFF' }}"_s}}});
    }
    for (auto &[object, part] : parts) part.insert(u"uniq_id"_s, id + u'_' + object);

    const QJsonObject device{{u"ids"_s, QJsonArray{id}},
                             {u"name"_s, u"Klaxor "_s + config_.name},
                             {u"mf"_s, u"Klaxor"_s},
                             {u"mdl"_s, u"Klaxor"_s},
                             {u"sw"_s, QLatin1String(kVersion)}};
    const QJsonObject origin{{u"name"_s, u"Klaxor"_s}, {u"sw"_s, QLatin1String(kVersion)}};
    const QString availability = base() + u"availability"_s;

    QList<std::pair<QString, QJsonObject>> out;
    if (config_.discovery == u"components"_s) {
        for (auto [object, part] : parts) {
            const QString platform = part.take(u"p"_s).toString();
            part.insert(u"dev"_s, device);
            part.insert(u"o"_s, origin);
            part.insert(u"avty_t"_s, availability);
            part.insert(u"qos"_s, 1);
            out.append({config_.prefix + u'/' + platform + u'/' + id + u'/' + object + u"/config"_s, part});
        }
    } else if (config_.discovery != u"off"_s) {
        QJsonObject components;
        for (const auto &[object, part] : parts) components.insert(object, part);
        out.append({config_.prefix + u"/device/"_s + id + u"/config"_s,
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
    discoveryTopics_.clear();
    for (const auto &[topic, payload] : discoveryConfigs()) {
        transport_->publish(topic, QJsonDocument(payload).toJson(QJsonDocument::Compact), 1, true);
        discoveryTopics_ << topic;
    }
}

}  // namespace klaxor
