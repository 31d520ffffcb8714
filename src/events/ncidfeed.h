#pragma once
// An NCID server's feed of Klaxor's calls, for the NCID clients on phones,
// desktops and TVs: on connect the greeting and the last calls as CIDLOG
// lines, then a CID line for each call as it is announced, a CIDINFO line
// for each further ring and one when the call ends. It takes no commands:
// what a client sends is read and discarded. Each client's output is
// bounded; one that does not read is dropped when its share is full, so
// that no client can hold up the loop or a page.

#include "core/netlink.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace klaxor {

class Clock;
struct Event;

class NcidFeed : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 kDefaultPort = 3333;
    static constexpr qsizetype kLoggedCalls = 20;
    static constexpr qint64 kMostUnsent = qint64(64) * 1024;
    static constexpr int kMostClients = 16;
    // What the feed calls its line, where Klaxor knows no other name.
    static constexpr char kLine[] = "KLAXOR";

    struct Call {
        QDateTime when;
        QString number;  // as Klaxor shows it; empty: none
        QString name;    // empty: none
    };
    using ServerMaker = std::function<std::unique_ptr<NetServer>()>;

    NcidFeed(Clock &clock, ServerMaker maker, QObject *parent = nullptr);
    ~NcidFeed() override;

    // Listens; false with why when it cannot.
    bool start(const QString &address, quint16 port, QString *why);
    void stop();
    bool isOn() const { return server_ != nullptr; }
    quint16 port() const;
    int clients() const { return int(clients_.size()); }

    // A call announced, with its caller; a further ring of it; its end.
    void callAnnounced(const Call &call);
    void rang();
    void callEnded();
    // The engine's events: "incoming" announces a call, "call" is each
    // ring of it, "answered" its end.
    void heard(const Event &event);

    // The line as a client gets it: stars (the protocol's separator) and
    // control characters in a value made harmless.
    static QByteArray cidLine(const char *tag, const Call &call);

signals:
    // A client dropped for not reading, with its address.
    void dropped(const QString &peer);

private:
    struct Client;
    void accepted(std::unique_ptr<NetConnection> connection);
    void send(const QByteArray &line);
    void send(Client &client, const QByteArray &data);
    void remove(Client *client);

    Clock &clock_;
    ServerMaker maker_;
    std::unique_ptr<NetServer> server_;
    std::vector<std::unique_ptr<Client>> clients_;
    std::vector<std::unique_ptr<Client>> retired_;  // freed from the loop
    QList<Call> log_;
    bool inCall_ = false;
    int rings_ = 0;
};

}  // namespace klaxor
