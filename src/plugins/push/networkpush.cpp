// The push transport over Qt Network, as a plugin of its own.
#include "events/pushtransport.h"

#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

namespace klaxor {

namespace {

// A failure that a server being restarted or a network being down gives:
// worth another try.
bool transient(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyTimeoutError: return true;
    default: return false;
    }
}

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
        // Nothing of an answer is needed but its status: what comes is
        // counted and dropped, and beyond kMaxAnswer the reply is closed.
        reply->setReadBufferSize(kMaxAnswer);
        const quint64 id = ++lastId_;
        replies_.insert(id, reply);
        auto read = std::make_shared<qint64>(0);
        auto cut = std::make_shared<bool>(false);
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, read, cut] {
            *read += reply->skip(reply->bytesAvailable());
            if (*read > kMaxAnswer && !*cut) {
                *cut = true;
                reply->abort();
            }
        });
        QObject::connect(reply, &QNetworkReply::finished, reply, [this, id, reply, cut, done = std::move(done)] {
            replies_.remove(id);
            int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            QString error = reply->error() == QNetworkReply::NoError ? QString() : reply->errorString();
            if (*cut) {
                // The status came before the body we cut short.
                if (status >= 200 && status < 300) error.clear();
            } else if (status == 0 && transient(reply->error())) {
                status = kPushTransient;
            }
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
