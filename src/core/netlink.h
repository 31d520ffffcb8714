#pragma once
// TCP as the network call sources and the NCID feed use it. Qt Network
// lives in a plugin, loaded when one of them is first switched on: a Klaxor
// that uses none never maps it. Plain C++ with callbacks, so that the
// plugin needs nothing of the programs' code, only this header.

#include "core/said.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace klaxor {

// Why a connection ended, or did not begin.
enum class NetProblem {
    None,
    Refused,       // nothing listens there (a box restarting refuses for a while)
    Closed,        // the peer closed it
    TimedOut,      // no answer to the connect, or keep-alive found the peer gone
    HostNotFound,  // the name does not resolve
    Other,         // anything else the socket says
};

// Keep-alive on short intervals: the call monitor and NCID are silent while
// no call comes, so only the kernel's probes find a peer that went away.
// The kernel's own default waits two hours first.
struct KeepAlive {
    int idleSeconds = 20;      // TCP_KEEPIDLE: silence before the first probe
    int intervalSeconds = 10;  // TCP_KEEPINTVL: between probes
    int count = 3;             // TCP_KEEPCNT: probes unanswered before the peer is gone
};

// One TCP connection, made or accepted. Its callbacks run from the event
// loop, never from inside a call to it; after closed() (or close()) none
// runs again.
class NetConnection {
public:
    struct Handlers {
        std::function<void()> connected;  // a connection made by connectTo()
        std::function<void()> readable;   // data waits: read()
        std::function<void()> written;    // some of the data written left
        std::function<void(NetProblem, const QString &why)> closed;
    };
    virtual ~NetConnection() = default;
    virtual void setHandlers(Handlers handlers) = 0;
    virtual void connectTo(const QString &host, quint16 port, const KeepAlive &keepAlive) = 0;
    // Up to max bytes of what has arrived.
    virtual QByteArray read(qint64 max) = 0;
    virtual void write(const QByteArray &data) = 0;
    // What is written but has not left yet.
    virtual qint64 bytesToWrite() const = 0;
    // Ends it at once, without the closed() callback.
    virtual void abort() = 0;
    // The socket, for a check of its options; -1 when there is none.
    virtual qintptr descriptor() const = 0;
    virtual QString peerText() const = 0;
};

// A listening socket that hands over each connection it accepts.
class NetServer {
public:
    using Accepted = std::function<void(std::unique_ptr<NetConnection>)>;
    virtual ~NetServer() = default;
    // Listens on address ("127.0.0.1", "::", "0.0.0.0", a name of this
    // host's) and port (0: any free one); false with why if it cannot.
    virtual bool listen(const QString &address, quint16 port, Accepted accepted, QString *why) = 0;
    virtual quint16 port() const = 0;
    virtual void close() = 0;
};

class NetFactory {
public:
    virtual ~NetFactory() = default;
    virtual std::unique_ptr<NetConnection> connection() = 0;
    virtual std::unique_ptr<NetServer> server() = 0;
};

// The factory from the plugin, loaded once and kept; nullptr, with why (its
// file and what is wrong), when it cannot be loaded.
NetFactory *netFactory(Phrase *why);
// Host and port from "host[:port]", "[v6]:port" or "v6"; the port is
// defaultPort where none is given. False for an empty text or a bad port.
bool splitHostPort(const QString &text, quint16 defaultPort, QString *host, quint16 *port);

}  // namespace klaxor

#define KLAXOR_NET_FACTORY_IID "org.klaxor.Network/1"
Q_DECLARE_INTERFACE(klaxor::NetFactory, KLAXOR_NET_FACTORY_IID)
