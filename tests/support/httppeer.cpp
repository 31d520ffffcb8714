#include "httppeer.h"

#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpSocket>

namespace klaxor::test {

namespace {
// openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes
//   -days 36500 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1
const char kCertificate[] = R"(-----BEGIN CERTIFICATE-----
MIIBkDCCATagAwIBAgIUL/IUyViPnlVZfqiVWhpSxxZzErIwCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI2MTIyNTExNDMwM1oYDzIxMjYxMjAx
MTE0MzAzWjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO
PQMBBwNCAAQa33lsg9fhkQR7EchPXrTj4+JLqW5gY9JFTvKSKoIAiYvHslplGyb3
17NF8y1BqR0Eg/YRSn/f4RmlYzMP6M6io2QwYjAdBgNVHQ4EFgQUe586djFGZM7E
mZF4hF4bJhNYwWAwHwYDVR0jBBgwFoAUe586djFGZM7EmZF4hF4bJhNYwWAwDwYD
VR0TAQH/BAUwAwEB/zAPBgNVHREECDAGhwR/AAABMAoGCCqGSM49BAMCA0gAMEUC
IDdWLLp5IF7rwMUWRe+RY4BQ9kjdSOme1tDBD59Xp/wnAiEAxpYfxNs6zAYN/uK8
BzFQ+cI4DJPCAQI0Lqel7FPi0aw=
-----END CERTIFICATE-----
)";
const char kKey[] = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgT/Nt1xshmbx10KZM
l3VWYuQU10mA+1DCt8RKnHEUhjKhRANCAAQa33lsg9fhkQR7EchPXrTj4+JLqW5g
Y9JFTvKSKoIAiYvHslplGyb317NF8y1BqR0Eg/YRSn/f4RmlYzMP6M6i
-----END PRIVATE KEY-----
)";
}  // namespace

HttpPeer::HttpPeer(bool tls, quint16 port) {
    if (tls) {
        auto *server = new QSslServer;
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(QSslCertificate(QByteArray(kCertificate)));
        config.setPrivateKey(QSslKey(QByteArray(kKey), QSsl::Ec));
        server->setSslConfiguration(config);
        connect(server, &QSslServer::errorOccurred, this, [this] { ++refusedHandshakes; });
        connect(server, &QSslServer::peerVerifyError, this, [this] { ++refusedHandshakes; });
        server_.reset(server);
    } else {
        server_ = std::make_unique<QTcpServer>();
    }
    server_->listen(QHostAddress::LocalHost, port);
    connect(server_.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket *socket = server_->nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
        }
    });
}

QUrl HttpPeer::url(const QString &path) const {
    const bool tls = qobject_cast<QSslServer *>(server_.get()) != nullptr;
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3").arg(tls ? "https" : "http").arg(port()).arg(path));
}

void HttpPeer::serve(QTcpSocket *socket) {
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    for (;;) {
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) break;
        Request request;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        const qsizetype length = request.headers.value("content-length").toLongLong();
        if (buffer.size() < end + 4 + length) break;
        request.body = buffer.mid(end + 4, length);
        buffer.remove(0, end + 4 + length);
        requests.append(request);
        const int status = answers_.isEmpty() ? otherwise : answers_.takeFirst();
        if (status == kEndless) {
            socket->write("HTTP/1.1 200 X\r\nContent-Length: 4294967296\r\n\r\n");
            const QByteArray chunk(64 * 1024, 'x');
            const auto more = [this, socket, chunk] {
                if (socket->state() != QAbstractSocket::ConnectedState || socket->bytesToWrite() > 0) return;
                endlessWritten += socket->write(chunk);
            };
            connect(socket, &QTcpSocket::bytesWritten, this, more);
            connect(socket, &QTcpSocket::disconnected, this, [this] { endlessClosed = true; });
            more();
        } else if (status != kSilent) {
            socket->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Length: 2\r\n\r\nok");
        }
        emit received();
    }
    socket->setProperty("buffer", buffer);
}

}  // namespace klaxor::test
