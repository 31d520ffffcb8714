#pragma once
// A loopback HTTP server for tests: records each request and answers as
// told, in order: a status (200, 429, 503, ...), or nothing at all. With
// tls, HTTPS with a self-signed certificate no system trusts.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QTcpServer>
#include <QUrl>
#include <memory>

namespace klaxor::test {

class HttpPeer : public QObject {
    Q_OBJECT
public:
    static constexpr int kSilent = 0;  // keeps the connection open, answers nothing
    // 200 with a body of 4 GB, written as fast as the client reads it.
    static constexpr int kEndless = -1;

    struct Request {
        QByteArray method;
        QByteArray target;                     // path and query, as sent
        QMap<QByteArray, QByteArray> headers;  // names in lower case
        QByteArray body;
    };

    // port 0: any free one.
    explicit HttpPeer(bool tls = false, quint16 port = 0);
    quint16 port() const { return server_->serverPort(); }
    QUrl url(const QString &path = {}) const;
    // Answers to come, one per request; when none are left, `otherwise`.
    void answer(QList<int> statuses) { answers_ += statuses; }
    int otherwise = 200;

    QList<Request> requests;
    // TLS handshakes that failed on this side.
    int refusedHandshakes = 0;
    // Of an endless answer: the bytes written, and whether the client closed it.
    qint64 endlessWritten = 0;
    bool endlessClosed = false;

signals:
    void received();

private:
    void serve(QTcpSocket *socket);
    std::unique_ptr<QTcpServer> server_;
    QList<int> answers_;
};

}  // namespace klaxor::test
