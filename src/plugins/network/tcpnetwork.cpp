// TCP over Qt Network, as a plugin of its own: the network call sources'
// connections and the NCID feed's listening socket.
#include "core/netlink.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace klaxor {

namespace {

// What arrives is read as it comes; a peer that sends faster than that is
// held back by TCP rather than by our memory.
constexpr qint64 kReadBuffer = 64 * 1024;

NetProblem problemOf(QAbstractSocket::SocketError error) {
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return NetProblem::Refused;
    case QAbstractSocket::RemoteHostClosedError: return NetProblem::Closed;
    case QAbstractSocket::SocketTimeoutError:
    case QAbstractSocket::NetworkError: return NetProblem::TimedOut;
    case QAbstractSocket::HostNotFoundError: return NetProblem::HostNotFound;
    default: return NetProblem::Other;
    }
}

void setKeepAlive(qintptr fd, const KeepAlive &k) {
    if (fd < 0) return;
    const int on = 1;
    ::setsockopt(int(fd), SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    ::setsockopt(int(fd), IPPROTO_TCP, TCP_KEEPIDLE, &k.idleSeconds, sizeof k.idleSeconds);
    ::setsockopt(int(fd), IPPROTO_TCP, TCP_KEEPINTVL, &k.intervalSeconds, sizeof k.intervalSeconds);
    ::setsockopt(int(fd), IPPROTO_TCP, TCP_KEEPCNT, &k.count, sizeof k.count);
}

class TcpConnection final : public NetConnection {
public:
    explicit TcpConnection(QTcpSocket *socket = nullptr) : socket_(socket ? socket : new QTcpSocket) {
        socket_->setParent(nullptr);
        socket_->setReadBufferSize(kReadBuffer);
        QObject::connect(socket_, &QTcpSocket::connected, socket_, [this] {
            setKeepAlive(socket_->socketDescriptor(), keepAlive_);
            if (handlers_.connected) handlers_.connected();
        });
        QObject::connect(socket_, &QTcpSocket::readyRead, socket_, [this] {
            if (handlers_.readable) handlers_.readable();
        });
        QObject::connect(socket_, &QTcpSocket::bytesWritten, socket_, [this] {
            if (handlers_.written) handlers_.written();
        });
        QObject::connect(socket_, &QTcpSocket::errorOccurred, socket_,
                         [this](QAbstractSocket::SocketError error) { end(problemOf(error), socket_->errorString()); });
        QObject::connect(socket_, &QTcpSocket::disconnected, socket_,
                         [this] { end(NetProblem::Closed, QStringLiteral("closed by peer")); });
    }
    ~TcpConnection() override {
        socket_->disconnect();
        socket_->abort();
        delete socket_;
    }

    void setHandlers(Handlers handlers) override { handlers_ = std::move(handlers); }
    void connectTo(const QString &host, quint16 port, const KeepAlive &keepAlive) override {
        keepAlive_ = keepAlive;
        ended_ = false;
        socket_->connectToHost(host, port);
    }
    QByteArray read(qint64 max) override { return socket_->read(max); }
    void write(const QByteArray &data) override { socket_->write(data); }
    qint64 bytesToWrite() const override { return socket_->bytesToWrite(); }
    void abort() override {
        ended_ = true;
        socket_->abort();
    }
    qintptr descriptor() const override { return socket_->socketDescriptor(); }
    QString peerText() const override {
        return socket_->peerAddress().toString() + QLatin1Char(':') + QString::number(socket_->peerPort());
    }

private:
    // Said once, from the loop: the socket may say both an error and its
    // disconnection, and from inside a write.
    void end(NetProblem problem, const QString &why) {
        if (ended_) return;
        ended_ = true;
        QPointer<QTcpSocket> alive(socket_);
        QMetaObject::invokeMethod(
            socket_,
            [this, alive, problem, why] {
                if (alive && handlers_.closed) handlers_.closed(problem, why);
            },
            Qt::QueuedConnection);
    }

    QTcpSocket *socket_;
    Handlers handlers_;
    KeepAlive keepAlive_;
    bool ended_ = false;
};

class TcpServer final : public NetServer {
public:
    bool listen(const QString &address, quint16 port, Accepted accepted, QString *why) override {
        accepted_ = std::move(accepted);
        QHostAddress host;
        if (!host.setAddress(address)) {
            *why = QStringLiteral("not an address: %1").arg(address);
            return false;
        }
        if (!server_.listen(host, port)) {
            *why = server_.errorString();
            return false;
        }
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket *socket = server_.nextPendingConnection()) {
                // A client gone without a word is found as a peer is.
                setKeepAlive(socket->socketDescriptor(), KeepAlive{});
                if (accepted_) accepted_(std::make_unique<TcpConnection>(socket));
            }
        });
        return true;
    }
    quint16 port() const override { return server_.serverPort(); }
    void close() override { server_.close(); }

private:
    QTcpServer server_;
    Accepted accepted_;
};

}  // namespace

class TcpNetworkPlugin final : public QObject, public NetFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID KLAXOR_NET_FACTORY_IID)
    Q_INTERFACES(klaxor::NetFactory)
public:
    std::unique_ptr<NetConnection> connection() override { return std::make_unique<TcpConnection>(); }
    std::unique_ptr<NetServer> server() override { return std::make_unique<TcpServer>(); }
};

}  // namespace klaxor

#include "tcpnetwork.moc"
