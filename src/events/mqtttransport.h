#pragma once
// The MQTT connection as the outlet needs it, behind a plugin so that the
// client library (and its TLS library) is loaded only when MQTT is set.
// The transport runs its own network thread, which resolves, connects and
// talks to the broker: every Sink call comes from that thread, and the sink
// hands it to the main loop. When to try again after a loss is the
// caller's: the transport never reconnects by itself.

#include <QByteArray>
#include <QString>
#include <QtPlugin>

namespace klaxor {

class MqttTransport {
public:
    struct Options {
        QString host;
        int port = 1883;
        bool tls = false;
        QString caFile;  // empty: the system's store
        QString user;
        QString password;
        QString clientId;
        QString willTopic;
        QByteArray willPayload;
        int keepAliveSecs = 60;
    };
    // Called from the transport's thread.
    class Sink {
    public:
        virtual ~Sink() = default;
        virtual void connected(int code, const QString &why) = 0;
        // The connection, or the try at one, is over; why is the library's
        // reason, code its code or kKeepAliveMissed. Once per start() or
        // reconnect().
        virtual void disconnected(int code, const QString &why) = 0;
        virtual void message(const QString &topic, const QByteArray &payload, bool retained) = 0;
        virtual void published(int id) = 0;
    };

    // The broker answered no ping within the keep-alive.
    static constexpr int kKeepAliveMissed = -1;

    virtual ~MqttTransport() = default;
    // Connects asynchronously (again, after a stop()); false and why when the options cannot be used.
    virtual bool start(const Options &options, QString *why) = 0;
    // Tries once more after disconnected().
    virtual void reconnect() = 0;
    // The message's id, or -1 when it could not be queued.
    virtual int publish(const QString &topic, const QByteArray &payload, int qos, bool retain) = 0;
    virtual void subscribe(const QString &pattern, int qos) = 0;
    // A clean disconnect; no Sink call after it. Never waits long for the
    // thread: one still resolving or connecting ends by itself.
    virtual void stop() = 0;
};

class MqttTransportFactory {
public:
    virtual ~MqttTransportFactory() = default;
    virtual MqttTransport *create(MqttTransport::Sink *sink) = 0;
};

}  // namespace klaxor

#define KLAXOR_MQTT_IID "org.klaxor.Mqtt/1"
Q_DECLARE_INTERFACE(klaxor::MqttTransportFactory, KLAXOR_MQTT_IID)
