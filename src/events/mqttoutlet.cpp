#include "mqttoutlet.h"

#include "core/logging.h"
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

// Where the plugin is: beside a program in the build tree, else where it was installed.
QStringList pluginPlaces() {
    QStringList places;
    const QString here = QCoreApplication::applicationDirPath();
    if (here.startsWith(QStringLiteral(KLAXOR_BUILD_ROOT))) places << QStringLiteral(KLAXOR_BUILD_PLUGIN_DIR);
    places << QStringLiteral(KLAXOR_PLUGIN_DIR);
    return places;
}

}  // namespace

MqttOutlet::MqttOutlet(Clock &clock, QObject *parent)
    : QObject(parent), clock_(clock), closeTimer_(clock.createTimer(this)) {
    closeTimer_->setSingleShot(true);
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

QString MqttOutlet::base() const { return u"klaxor/"_s + config_.name + u'/'; }

bool MqttOutlet::loadPlugin() {
    if (factory_) return true;
    QStringList tried;
    for (const QString &place : pluginPlaces()) {
        auto loader = std::make_unique<QPluginLoader>(QDir(place).filePath(QStringLiteral("klaxor-mqtt")));
        loader->setLoadHints(QLibrary::PreventUnloadHint);
        if (auto *factory = qobject_cast<MqttTransportFactory *>(loader->instance())) {
            factory_ = factory;
            loader_ = std::move(loader);
            return true;
        }
        tried << loader->errorString();
    }
    qCWarning(lcEvents, "MQTT plugin not loaded: %s", qUtf8Printable(tried.join(u"; "_s)));
    emit logLine(tr("MQTT not started: its plugin could not be loaded"));
    return false;
}

void MqttOutlet::configure(const Config &config) {
    if (config == config_ && (transport_ || config.url.isEmpty())) return;
    // The old configs go before anything else changes.
    if (transport_) {
        removeDiscovery();
        stopTransport();
    }
    config_ = config;
    if (config_.url.isEmpty()) return;
    const QUrl url(config_.url);
    const QString scheme = url.scheme();
    if ((scheme != u"mqtt"_s && scheme != u"mqtts"_s) || url.host().isEmpty()) {
        emit logLine(tr("MQTT not started: the broker is not an mqtt:// or mqtts:// address"));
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
        emit logLine(tr("MQTT commands are on with neither credentials nor TLS: anyone on the broker can use them"));
    }
    transport_.reset(factory_->create(this));
    QString why;
    if (!transport_->start(o, &why)) {
        transport_.reset();
        emit logLine(tr("MQTT not started: %1").arg(why));
    }
}

void MqttOutlet::stopTransport() {
    closeTimer_->stop();
    if (transport_) {
        if (connected_) transport_->publish(base() + u"availability"_s, "offline", 1, true);
        transport_->stop();
    }
    transport_.reset();
    connected_ = false;
    offlineId_ = -1;
}

void MqttOutlet::close() {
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

void MqttOutlet::connected(int code, const QString &why) {
    QMetaObject::invokeMethod(
        this, [this, code, why] { onConnected(code, why); }, Qt::QueuedConnection);
}

void MqttOutlet::disconnected(int code) {
    QMetaObject::invokeMethod(
        this,
        [this, code] {
            if (!connected_) return;
            connected_ = false;
            if (code != 0 && !closing_) emit logLine(tr("MQTT broker lost; trying again"));
        },
        Qt::QueuedConnection);
}

void MqttOutlet::message(const QString &topic, const QByteArray &payload, bool retained) {
    // Only what a command can be is kept on its way to the loop.
    QMetaObject::invokeMethod(
        this, [this, topic, p = payload.left(64), retained] { onMessage(topic, p, retained); }, Qt::QueuedConnection);
}

void MqttOutlet::published(int id) {
    QMetaObject::invokeMethod(
        this, [this, id] { onPublished(id); }, Qt::QueuedConnection);
}

void MqttOutlet::onConnected(int code, const QString &why) {
    if (!transport_ || closing_) return;
    if (code != 0) {
        noise(tr("MQTT broker refused the connection: %1").arg(why));
        return;
    }
    connected_ = true;
    emit logLine(tr("MQTT connected to %1").arg(QUrl(config_.url).host()));
    transport_->publish(base() + u"availability"_s, "online", 1, true);
    if (config_.discovery != u"off"_s) transport_->subscribe(config_.prefix + u"/status"_s, 1);
    if (config_.commands) transport_->subscribe(base() + u"command/#"_s, 1);
    publishDiscovery();
    publishState();
}

void MqttOutlet::onPublished(int id) {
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
        noise(tr("MQTT command ignored (retained): %1").arg(what.left(40)));
        return;
    }
    QString command;
    if (what == u"suspend"_s || what == u"enable"_s || what == u"test"_s)
        command = what;
    else if (what == u"suspended"_s && payload.trimmed() == "ON")
        command = u"suspend"_s;
    else if (what == u"suspended"_s && payload.trimmed() == "OFF")
        command = u"enable"_s;
    if (command.isEmpty()) {
        noise(tr("MQTT command ignored (unknown): %1").arg(what.left(40)));
        return;
    }
    if (command == u"test"_s) {
        const qint64 now = clock_.elapsedMs();
        if (lastTest_ >= 0 && now - lastTest_ < kTestIntervalMs) {
            noise(tr("MQTT command ignored (a test ran less than 5 minutes ago): test"), lastTestNoise_);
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

void MqttOutlet::removeDiscovery() {
    if (!transport_ || !connected_) return;
    for (const QString &topic : std::as_const(discoveryTopics_)) transport_->publish(topic, {}, 1, true);
    discoveryTopics_.clear();
}

}  // namespace klaxor
