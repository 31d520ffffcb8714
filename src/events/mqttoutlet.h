#pragma once
// The line on an MQTT broker: its availability, its state and each event
// under klaxor/NAME/, Home Assistant's discovery of it as a device, and,
// when allowed, commands from there. The client library is a plugin loaded
// at the first configure() that names a broker.

#include "core/clock.h"
#include "core/event.h"
#include "events/mqtttransport.h"

#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <atomic>
#include <memory>

class QPluginLoader;

namespace klaxor {

class MqttOutlet : public QObject, private MqttTransport::Sink {
    Q_OBJECT
public:
    static constexpr qint64 kTestIntervalMs = qint64{5} * 60'000;
    static constexpr qint64 kNoiseLogMs = 60'000;
    static constexpr qint64 kOfflineAckMs = 2'000;
    // The wait before trying the broker again: doubled at each failure.
    static constexpr qint64 kFirstRetryMs = 1'000;
    static constexpr qint64 kLastRetryMs = 60'000;
    // Messages on their way to the main loop beyond this are dropped.
    static constexpr int kMostPending = 64;

    struct Config {
        QString url;  // mqtt://HOST[:PORT] or mqtts://HOST[:PORT]; empty: off
        QString caFile;
        QString user;
        QString password;
        QString prefix;     // the discovery prefix
        QString name;       // the line's name, already cleaned
        QString discovery;  // "device", "components" or "off"
        bool commands = false;
        bool operator==(const Config &) const = default;
    };

    explicit MqttOutlet(Clock &clock, QObject *parent = nullptr);
    ~MqttOutlet() override;

    // Connects, reconnects or disconnects as the settings now say.
    void configure(const Config &config);
    bool isOn() const { return transport_ != nullptr; }

    // The state record; published (retained) when it differs from the last.
    void setState(const QJsonObject &state);
    void publishEvent(const Event &event);

    // "offline", its acknowledgement awaited for at most kOfflineAckMs,
    // then a clean disconnect; closed() follows (at once when off).
    void close();

    // The default line name: the host name, with the settings folder's
    // last part when there is one, cleaned.
    static QString defaultName(const QString &settingsDir);
    static QString cleanName(const QString &text);

    // The plugin's file name, and where it is looked for: the program's
    // folder (a build tree), then the installed place.
    static QString pluginName();
    static QStringList pluginDirs();
    // The first folder looked in, before those (tests).
    static void setPluginDir(const QString &dir);
    // The wait before the next try at the broker while it is away; -1
    // while none is due.
    qint64 retryDueMs() const;

signals:
    // "suspend", "enable" or "test", accepted from the broker.
    void commanded(const QString &command);
    void logLine(const QString &text);
    void closed();

private:
    // From the transport's thread.
    void connected(int code, const QString &why) override;
    void disconnected(int code, const QString &why) override;
    void message(const QString &topic, const QByteArray &payload, bool retained) override;
    void published(int id) override;

    void onConnected(int code, const QString &why);
    void onMessage(const QString &topic, const QByteArray &payload, bool retained);
    void onPublished(int id);
    void onDisconnected(const QString &why);
    bool loadPlugin();
    void stopTransport();
    // Takes next_ as the settings, once the old configs are gone.
    void apply();
    void sayLater(const QString &text);
    QString base() const;
    void publishDiscovery();
    void publishState();
    QList<std::pair<QString, QJsonObject>> discoveryConfigs() const;
    // Says text at most once a kNoiseLogMs.
    void noise(const QString &text);
    void noise(const QString &text, qint64 &last);

    Clock &clock_;
    Config config_;
    std::unique_ptr<QPluginLoader> loader_;
    MqttTransportFactory *factory_ = nullptr;
    std::unique_ptr<MqttTransport> transport_;
    bool connected_ = false;
    bool closing_ = false;
    int offlineId_ = -1;
    Timer *closeTimer_;
    Timer *retryTimer_;
    Timer *changeTimer_;
    Config next_;
    bool changing_ = false;
    QSet<int> removing_;              // the empty configs not yet acknowledged
    qint64 retryMs_ = kFirstRetryMs;  // the next wait
    qint64 dueMs_ = 0;                // the wait running
    std::atomic<int> pending_{0};
    std::atomic<bool> floodSaid_{false};
    std::atomic<int> generation_{0};
    QJsonObject state_;
    QStringList discoveryTopics_;  // what was published, to remove on change
    qint64 lastTest_ = -1;
    qint64 lastNoise_ = -1;
    qint64 lastTestNoise_ = -1;
    qint64 lastReachNoise_ = -1;
    bool warnedOpen_ = false;
};

}  // namespace klaxor
