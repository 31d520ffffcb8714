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
    // A broker that takes the connection and says nothing is left after this.
    static constexpr qint64 kConnackMs = 10'000;
    // Events kept while the broker is away, the oldest dropped beyond it.
    static constexpr int kOutboxMax = 100;
    // Commands taken in a second; the rest are ignored, said once a minute.
    static constexpr int kCommandsPerSecond = 10;
    // The longest payload a command can have: a word.
    static constexpr qsizetype kMostPayload = 16;

    struct Config {
        QString url;  // mqtt://HOST[:PORT] or mqtts://HOST[:PORT]; empty: off
        QString caFile;
        QString user;
        QString password;
        QString prefix;     // the discovery prefix
        QString name;       // the line's name, already cleaned
        QString discovery;  // "device", "components" or "off"
        bool commands = false;
        bool sip = false;       // a SIP line: its health announced
        bool cellular = false;  // a cellular modem: its network and signal announced
        int keepAliveSecs = 60;
        bool operator==(const Config &) const = default;
    };

    explicit MqttOutlet(Clock &clock, QObject *parent = nullptr);
    ~MqttOutlet() override;

    // Connects, reconnects or disconnects as the settings now say.
    void configure(const Config &config);
    bool isOn() const { return transport_ != nullptr; }
    bool isConnected() const { return connected_; }
    // The broker's host, as the log names it.
    QString brokerHost() const { return options_.host; }
    // Events waiting for the broker (tests).
    int held() const { return int(outbox_.size()); }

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

    // The wait before the next try at the broker while it is away; -1
    // while none is due.
    qint64 retryDueMs() const;

signals:
    // "suspend", "enable" or "test", accepted from the broker.
    void commanded(const QString &command);
    // In English and as shown, for the journal to weigh.
    void logLine(const klaxor::Phrase &text);
    // The client plugin is missing or does not load: said once, from the
    // event loop; MQTT then stays off while the program runs.
    void warning(const klaxor::Phrase &text);
    void closed();
    void connectionChanged(bool connected);

private:
    // From the transport's thread.
    void connected(int code, const QString &why) override;
    void disconnected(int code, const QString &why) override;
    void message(const QString &topic, const QByteArray &payload, bool retained) override;
    void published(int id) override;

    void onConnected(int code, const QString &why);
    void onMessage(const QString &topic, const QByteArray &payload, bool retained);
    void onPublished(int id);
    void onDisconnected(int code, const QString &why);
    // Tries the broker again: afresh when the last try was abandoned.
    void tryAgain();
    void setConnected(bool connected);
    void sendEvent(const Event &event);
    void sendHeld();
    bool loadPlugin();
    void stopTransport();
    // Takes next_ as the settings, once the old configs are gone.
    void apply();
    void sayLater(const Phrase &text);
    QString base() const;
    void publishDiscovery();
    void publishState();
    static QList<std::pair<QString, QJsonObject>> discoveryConfigs(const Config &c);
    static QString baseOf(const Config &c);
    // The config topics the settings announce, and those any mode could.
    static QStringList announced(const Config &c);
    static QStringList possibleTopics(const Config &c);
    // Empties what is no longer announced; just after the announcement.
    void emptyStale();
    // Says text at most once a kNoiseLogMs.
    void noise(const Phrase &text);
    void noise(const Phrase &text, qint64 &last);

    Clock &clock_;
    Config config_;
    MqttTransportFactory *factory_ = nullptr;
    bool pluginTried_ = false;
    std::unique_ptr<MqttTransport> transport_;
    bool connected_ = false;
    bool closing_ = false;
    int offlineId_ = -1;
    Timer *closeTimer_;
    Timer *retryTimer_;
    Timer *changeTimer_;
    Timer *connackTimer_;
    MqttTransport::Options options_;
    bool restart_ = false;     // the transport was stopped: the next try starts it
    bool notStarted_ = false;  // said for config_ already
    QList<Event> outbox_;
    int outboxDropped_ = 0;
    qint64 commandSecond_ = -1;
    int commandsThisSecond_ = 0;
    Config next_;
    bool changing_ = false;
    QSet<int> removing_;              // the empty configs not yet acknowledged
    qint64 retryMs_ = kFirstRetryMs;  // the next wait
    qint64 dueMs_ = 0;                // the wait running
    std::atomic<int> pending_{0};
    std::atomic<bool> floodSaid_{false};
    std::atomic<int> generation_{0};
    QJsonObject state_;
    QStringList stale_;  // config topics to empty at the next connection
    qint64 lastTest_ = -1;
    qint64 lastNoise_ = -1;
    qint64 lastTestNoise_ = -1;
    qint64 lastReachNoise_ = -1;
    bool warnedOpen_ = false;
};

}  // namespace klaxor
