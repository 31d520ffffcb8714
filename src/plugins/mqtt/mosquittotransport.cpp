// The MQTT transport on libmosquitto's threaded interface, on a network
// thread of its own: the library resolves host names with a blocking
// getaddrinfo and connects blocking in part, so that happens there, never
// on the main loop. The thread runs one connection at a time and waits
// between them for reconnect(): the library's own loop would reconnect on
// its own schedule and say nothing of a failed try.

#include "events/mqtttransport.h"

#include <QObject>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include <mosquitto.h>

namespace klaxor {

namespace {

// The longest the network thread sleeps with nothing to do: the library
// wakes it sooner for the keep-alive, and a publish wakes it at once.
constexpr int kIdleMs = 24 * 3600 * 1000;
// How long stop() waits for the thread to send its DISCONNECT and end.
constexpr auto kStopWait = std::chrono::milliseconds(250);

QString reason(int rc, int error) {
    if (rc == MOSQ_ERR_ERRNO && error != 0) return QString::fromLocal8Bit(std::strerror(error));
    return QString::fromUtf8(mosquitto_strerror(rc));
}

// What the transport and its thread share; the thread keeps it alive until
// it ends, so the transport may go first.
struct Shared {
    std::mutex mutex;
    std::condition_variable wake;
    MqttTransport::Sink *sink = nullptr;  // null once stopped
    bool quit = false;
    bool tryNow = false;
    bool ended = false;
    mosquitto *mosq = nullptr;
    QByteArray host;
    int port = 0;
    int keepAlive = 60;

    ~Shared() {
        if (mosq) mosquitto_destroy(mosq);
    }
    // Calls the sink unless stopped; the sink only queues.
    template <typename F>
    void tell(F f) {
        std::lock_guard lock(mutex);
        if (sink) f(sink);
    }
    bool quitting() {
        std::lock_guard lock(mutex);
        return quit;
    }
};

void run(std::shared_ptr<Shared> s) {
    bool first = true;
    for (;;) {
        {
            std::unique_lock lock(s->mutex);
            s->wake.wait(lock, [&] { return s->quit || s->tryNow; });
            if (s->quit) break;
            s->tryNow = false;
        }
        // Resolves and starts the connect: the blocking part.
        int rc = first ? mosquitto_connect_async(s->mosq, s->host.constData(), s->port, s->keepAlive)
                       : mosquitto_reconnect_async(s->mosq);
        int error = errno;
        first = false;
        if (rc == MOSQ_ERR_SUCCESS) {
            // A stop() that came meanwhile found no connection to end.
            if (s->quitting()) mosquitto_disconnect(s->mosq);
            while ((rc = mosquitto_loop(s->mosq, kIdleMs, 1)) == MOSQ_ERR_SUCCESS) {
            }
            error = errno;
        }
        if (s->quitting()) break;
        const int code = rc == MOSQ_ERR_KEEPALIVE ? MqttTransport::kKeepAliveMissed : rc;
        s->tell([&](MqttTransport::Sink *sink) { sink->disconnected(code, reason(rc, error)); });
    }
    std::lock_guard lock(s->mutex);
    s->ended = true;
    s->wake.notify_all();
}

class MosquittoTransport final : public MqttTransport {
public:
    explicit MosquittoTransport(Sink *sink) : sink_(sink) {}
    ~MosquittoTransport() override { stop(); }

    bool start(const Options &o, QString *why) override {
        auto s = std::make_shared<Shared>();
        s->mosq = mosquitto_new(o.clientId.toUtf8().constData(), true, s.get());
        if (!s->mosq) return fail(why, QStringLiteral("out of memory"));
        mosquitto *m = s->mosq;
        mosquitto_threaded_set(m, true);
        mosquitto_int_option(m, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
        mosquitto_int_option(m, MOSQ_OPT_TCP_NODELAY, 1);
        // Unlimited: a message held back for the window would go out after
        // a DISCONNECT queued behind it.
        mosquitto_max_inflight_messages_set(m, 0);
        mosquitto_connect_callback_set(m, [](mosquitto *, void *obj, int rc) {
            static_cast<Shared *>(obj)->tell(
                [rc](Sink *sink) { sink->connected(rc, QString::fromUtf8(mosquitto_connack_string(rc))); });
        });
        mosquitto_publish_callback_set(m, [](mosquitto *, void *obj, int mid) {
            static_cast<Shared *>(obj)->tell([mid](Sink *sink) { sink->published(mid); });
        });
        mosquitto_message_callback_set(m, [](mosquitto *, void *obj, const mosquitto_message *msg) {
            // Not copied here: the sink keeps what it needs of it.
            const QByteArray payload = QByteArray::fromRawData(static_cast<const char *>(msg->payload),
                                                               msg->payloadlen > 0 ? msg->payloadlen : 0);
            const QString topic = QString::fromUtf8(msg->topic);
            static_cast<Shared *>(obj)->tell([&](Sink *sink) { sink->message(topic, payload, msg->retain); });
        });
        if (!o.user.isEmpty() &&
            mosquitto_username_pw_set(m, o.user.toUtf8().constData(),
                                      o.password.isEmpty() ? nullptr : o.password.toUtf8().constData()) !=
                MOSQ_ERR_SUCCESS)
            return fail(why, QStringLiteral("bad user name"));
        if (o.tls) {
            const QByteArray ca = o.caFile.toLocal8Bit();
            const int rc = o.caFile.isEmpty()
                               ? mosquitto_int_option(m, MOSQ_OPT_TLS_USE_OS_CERTS, 1)
                               : mosquitto_tls_set(m, ca.constData(), nullptr, nullptr, nullptr, nullptr);
            if (rc != MOSQ_ERR_SUCCESS) return fail(why, QString::fromUtf8(mosquitto_strerror(rc)));
            // The certificate must name the host as the URL does.
            mosquitto_tls_insecure_set(m, false);
        }
        const QByteArray will = o.willTopic.toUtf8();
        if (const int rc =
                mosquitto_will_set(m, will.constData(), int(o.willPayload.size()), o.willPayload.constData(), 1, true);
            rc != MOSQ_ERR_SUCCESS)
            return fail(why, QString::fromUtf8(mosquitto_strerror(rc)));
        s->host = o.host.toUtf8();
        s->port = o.port;
        s->keepAlive = o.keepAliveSecs;
        s->sink = sink_;
        s->tryNow = true;
        shared_ = s;
        std::thread(run, std::move(s)).detach();
        return true;
    }

    void reconnect() override {
        if (!shared_) return;
        std::lock_guard lock(shared_->mutex);
        shared_->tryNow = true;
        shared_->wake.notify_all();
    }

    int publish(const QString &topic, const QByteArray &payload, int qos, bool retain) override {
        if (!shared_) return -1;
        int mid = 0;
        const int rc = mosquitto_publish(shared_->mosq, &mid, topic.toUtf8().constData(), int(payload.size()),
                                         payload.constData(), qos, retain);
        return rc == MOSQ_ERR_SUCCESS ? mid : -1;
    }

    void subscribe(const QString &pattern, int qos) override {
        if (shared_) mosquitto_subscribe(shared_->mosq, nullptr, pattern.toUtf8().constData(), qos);
    }

    void stop() override {
        if (!shared_) return;
        std::shared_ptr<Shared> s = std::move(shared_);
        {
            std::lock_guard lock(s->mutex);
            s->sink = nullptr;
            s->quit = true;
            s->wake.notify_all();
        }
        // Queues the DISCONNECT after what was published and wakes the thread.
        mosquitto_disconnect(s->mosq);
        // A thread still resolving a name is not waited for: it ends, and
        // frees all, once that returns.
        std::unique_lock lock(s->mutex);
        s->wake.wait_for(lock, kStopWait, [&] { return s->ended; });
    }

private:
    bool fail(QString *why, const QString &text) {
        if (why) *why = text;
        return false;
    }

    Sink *sink_;
    std::shared_ptr<Shared> shared_;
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
