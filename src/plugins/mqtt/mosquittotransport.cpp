// The MQTT transport on libmosquitto's threaded interface: its own network
// thread resolves, connects and reconnects (with a back-off), so nothing on
// the main loop waits for the network.

#include "events/mqtttransport.h"

#include <QObject>

#include <mosquitto.h>

namespace klaxor {

namespace {

class MosquittoTransport final : public MqttTransport {
public:
    explicit MosquittoTransport(Sink *sink) : sink_(sink) {}
    ~MosquittoTransport() override { stop(); }

    bool start(const Options &o, QString *why) override {
        mosq_ = mosquitto_new(o.clientId.toUtf8().constData(), true, this);
        if (!mosq_) return fail(why, QStringLiteral("out of memory"));
        mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
        mosquitto_connect_callback_set(mosq_, [](mosquitto *, void *self, int rc) {
            static_cast<MosquittoTransport *>(self)->sink_->connected(rc,
                                                                      QString::fromUtf8(mosquitto_connack_string(rc)));
        });
        mosquitto_disconnect_callback_set(mosq_, [](mosquitto *, void *self, int rc) {
            static_cast<MosquittoTransport *>(self)->sink_->disconnected(rc);
        });
        mosquitto_publish_callback_set(mosq_, [](mosquitto *, void *self, int mid) {
            static_cast<MosquittoTransport *>(self)->sink_->published(mid);
        });
        mosquitto_message_callback_set(mosq_, [](mosquitto *, void *self, const mosquitto_message *m) {
            static_cast<MosquittoTransport *>(self)->sink_->message(
                QString::fromUtf8(m->topic),
                QByteArray(static_cast<const char *>(m->payload), m->payloadlen > 0 ? m->payloadlen : 0), m->retain);
        });
        mosquitto_int_option(mosq_, MOSQ_OPT_TCP_NODELAY, 1);
        if (!o.user.isEmpty() &&
            mosquitto_username_pw_set(mosq_, o.user.toUtf8().constData(),
                                      o.password.isEmpty() ? nullptr : o.password.toUtf8().constData()) !=
                MOSQ_ERR_SUCCESS)
            return fail(why, QStringLiteral("bad user name"));
        if (o.tls) {
            const QByteArray ca = o.caFile.toLocal8Bit();
            int rc = o.caFile.isEmpty() ? mosquitto_int_option(mosq_, MOSQ_OPT_TLS_USE_OS_CERTS, 1)
                                        : mosquitto_tls_set(mosq_, ca.constData(), nullptr, nullptr, nullptr, nullptr);
            if (rc != MOSQ_ERR_SUCCESS) return fail(why, QString::fromUtf8(mosquitto_strerror(rc)));
            // The certificate must name the host as the URL does.
            mosquitto_tls_insecure_set(mosq_, false);
        }
        const QByteArray will = o.willTopic.toUtf8();
        mosquitto_will_set(mosq_, will.constData(), int(o.willPayload.size()), o.willPayload.constData(), 1, true);
        // 1 s, growing to at most 60 s between tries while the broker is away.
        mosquitto_reconnect_delay_set(mosq_, 1, 60, true);
        const int rc = mosquitto_connect_async(mosq_, o.host.toUtf8().constData(), o.port, o.keepAliveSecs);
        // A host that does not resolve yet is tried again by the loop.
        if (rc != MOSQ_ERR_SUCCESS && rc != MOSQ_ERR_ERRNO && rc != MOSQ_ERR_EAI)
            return fail(why, QString::fromUtf8(mosquitto_strerror(rc)));
        if (const int lr = mosquitto_loop_start(mosq_); lr != MOSQ_ERR_SUCCESS)
            return fail(why, QString::fromUtf8(mosquitto_strerror(lr)));
        running_ = true;
        return true;
    }

    int publish(const QString &topic, const QByteArray &payload, int qos, bool retain) override {
        if (!mosq_) return -1;
        int mid = 0;
        const int rc = mosquitto_publish(mosq_, &mid, topic.toUtf8().constData(), int(payload.size()),
                                         payload.constData(), qos, retain);
        return rc == MOSQ_ERR_SUCCESS ? mid : -1;
    }

    void subscribe(const QString &pattern, int qos) override {
        if (mosq_) mosquitto_subscribe(mosq_, nullptr, pattern.toUtf8().constData(), qos);
    }

    void stop() override {
        if (!mosq_) return;
        mosquitto_disconnect(mosq_);
        if (running_) mosquitto_loop_stop(mosq_, false);
        running_ = false;
        mosquitto_destroy(mosq_);
        mosq_ = nullptr;
    }

private:
    bool fail(QString *why, const QString &text) {
        if (why) *why = text;
        if (mosq_) mosquitto_destroy(mosq_);
        mosq_ = nullptr;
        return false;
    }

    Sink *sink_;
    mosquitto *mosq_ = nullptr;
    bool running_ = false;
};

}  // namespace

class MosquittoPlugin : public QObject, public MqttTransportFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID KLAXOR_MQTT_IID)
    Q_INTERFACES(klaxor::MqttTransportFactory)
public:
    MosquittoPlugin() { mosquitto_lib_init(); }
    MqttTransport *create(MqttTransport::Sink *sink) override { return new MosquittoTransport(sink); }
};

}  // namespace klaxor

#include "mosquittotransport.moc"
