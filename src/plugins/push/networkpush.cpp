// The push transport over Qt Network, as a plugin of its own.
#include "events/pushtransport.h"

#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace klaxor {

namespace {

class NetworkTransport final : public PushTransport {
public:
    NetworkTransport() { network_.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy); }
    ~NetworkTransport() override {
        for (QNetworkReply *reply : std::as_const(replies_)) {
            reply->disconnect();
            reply->abort();
            delete reply;
        }
    }

    quint64 post(const PushRequest &request, Done done) override {
        QNetworkRequest out(request.url);
        for (const auto &[name, value] : request.headers) out.setRawHeader(name, value);
        out.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply *reply = network_.post(out, request.body);
        const quint64 id = ++lastId_;
        replies_.insert(id, reply);
        QObject::connect(reply, &QNetworkReply::finished, reply, [this, id, reply, done = std::move(done)] {
            replies_.remove(id);
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const QString error = reply->error() == QNetworkReply::NoError ? QString() : reply->errorString();
            reply->deleteLater();
            // Told from the loop, never inside an abort().
            QMetaObject::invokeMethod(
                &network_, [done, status, error] { done(status, error); }, Qt::QueuedConnection);
        });
        return id;
    }

    void abort(quint64 id) override {
        if (QNetworkReply *reply = replies_.value(id)) reply->abort();
    }

private:
    QNetworkAccessManager network_;
    QHash<quint64, QNetworkReply *> replies_;
    quint64 lastId_ = 0;
};

}  // namespace

class NetworkPushPlugin final : public QObject, public PushTransportFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID KLAXOR_PUSH_IID)
    Q_INTERFACES(klaxor::PushTransportFactory)
public:
    PushTransport *create() override { return new NetworkTransport; }
};

}  // namespace klaxor

#include "networkpush.moc"
