#pragma once
// Connections that the test plays the peer of, without sockets: each
// connection made is kept, and answers its connect as told (accept, refuse,
// or say nothing); the test then feeds it lines or closes it. Callbacks run
// from the event loop, as a socket's do.

#include "core/netlink.h"

#include <QCoreApplication>
#include <QList>
#include <QPointer>
#include <memory>

namespace klaxor::test {

class FakeNet;

class FakeConnection final : public NetConnection {
public:
    explicit FakeConnection(FakeNet &net) : net_(net) {}
    ~FakeConnection() override { *alive_ = false; }

    void setHandlers(Handlers handlers) override { handlers_ = std::move(handlers); }
    void connectTo(const QString &host, quint16 port, const KeepAlive &keepAlive) override;
    QByteArray read(qint64 max) override {
        const QByteArray part = in_.left(max);
        in_.remove(0, part.size());
        return part;
    }
    // A peer that does not read keeps what is written unsent.
    void write(const QByteArray &data) override {
        out += data;
        if (stalled) unsent += data.size();
    }
    qint64 bytesToWrite() const override { return unsent; }
    void abort() override;
    qintptr descriptor() const override { return -1; }
    QString peerText() const override { return host + u':' + QString::number(port); }

    // The peer's side.
    void accept() {
        later([this] { handlers_.connected(); });
    }
    void refuse() {
        later([this] { handlers_.closed(NetProblem::Refused, QStringLiteral("refused")); });
    }
    void hangUp() {
        later([this] { handlers_.closed(NetProblem::Closed, QStringLiteral("closed")); });
    }
    void send(const QByteArray &data) {
        in_ += data;
        later([this] { handlers_.readable(); });
    }
    qsizetype waiting() const { return in_.size(); }

    QString host;
    quint16 port = 0;
    KeepAlive keepAlive;
    QByteArray out;
    bool aborted = false;
    bool stalled = false;
    qint64 unsent = 0;

private:
    template <typename F>
    void later(F f) {
        std::shared_ptr<bool> alive = alive_;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [alive, this, f] {
                if (*alive && !aborted) f();
            },
            Qt::QueuedConnection);
    }
    FakeNet &net_;
    Handlers handlers_;
    QByteArray in_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class FakeNet {
public:
    enum class Answer { Accept, Refuse, Silent };
    Answer answer = Answer::Accept;
    // Every connection asked for, in order; the owner frees them.
    QList<FakeConnection *> made;
    int connects = 0;
    int aborts = 0;  // connections ended from our side

    std::unique_ptr<NetConnection> make() {
        auto c = std::make_unique<FakeConnection>(*this);
        made.append(c.get());
        return c;
    }
    FakeConnection *last() const { return made.isEmpty() ? nullptr : made.last(); }
    // Forgets those freed: call only while the last is alive.
    void forgetAllButLast() {
        if (!made.isEmpty()) made = {made.last()};
    }
};

// A listening socket whose clients the test connects.
class FakeServer final : public NetServer {
public:
    explicit FakeServer(FakeNet &net) : net_(net) {}
    bool listen(const QString &a, quint16 p, Accepted accepted, QString *) override {
        address = a;
        port_ = p ? p : 3333;
        accepted_ = std::move(accepted);
        return true;
    }
    quint16 port() const override { return port_; }
    void close() override { accepted_ = {}; }
    // A client connects; the feed owns it from here.
    FakeConnection *connectClient() {
        auto c = std::make_unique<FakeConnection>(net_);
        FakeConnection *raw = c.get();
        if (accepted_) accepted_(std::move(c));
        return raw;
    }
    QString address;

private:
    FakeNet &net_;
    quint16 port_ = 0;
    Accepted accepted_;
};

inline void FakeConnection::abort() {
    if (!aborted) ++net_.aborts;
    aborted = true;
}

inline void FakeConnection::connectTo(const QString &h, quint16 p, const KeepAlive &k) {
    host = h;
    port = p;
    keepAlive = k;
    ++net_.connects;
    switch (net_.answer) {
    case FakeNet::Answer::Accept: accept(); break;
    case FakeNet::Answer::Refuse: refuse(); break;
    case FakeNet::Answer::Silent: break;
    }
}

}  // namespace klaxor::test
