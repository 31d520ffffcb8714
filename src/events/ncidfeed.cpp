#include "events/ncidfeed.h"

#include "core/clock.h"
#include "core/event.h"

#include <QPointer>

namespace klaxor {

namespace {

constexpr qint64 kReadChunk = 4096;

QByteArray harmless(const QString &value, const char *absent) {
    QString v;
    for (QChar c : value) {
        if (c == u'*')
            v += u'+';
        else if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            v += u' ';
        else
            v += c;
    }
    v = v.trimmed();
    return v.isEmpty() ? QByteArray(absent) : v.toUtf8();
}

}  // namespace

struct NcidFeed::Client {
    std::unique_ptr<NetConnection> connection;
    QString peer;
};

NcidFeed::NcidFeed(Clock &clock, ServerMaker maker, QObject *parent)
    : QObject(parent), clock_(clock), maker_(std::move(maker)) {}

NcidFeed::~NcidFeed() { stop(); }

bool NcidFeed::start(const QString &address, quint16 port, QString *why) {
    stop();
    std::unique_ptr<NetServer> server = maker_ ? maker_() : nullptr;
    if (!server) {
        *why = QStringLiteral("no network");
        return false;
    }
    QPointer<NcidFeed> self(this);
    if (!server->listen(
            address, port,
            [self](std::unique_ptr<NetConnection> c) {
                if (self) self->accepted(std::move(c));
            },
            why))
        return false;
    server_ = std::move(server);
    return true;
}

void NcidFeed::stop() {
    if (server_) server_->close();
    server_.reset();
    for (auto &c : clients_) c->connection->abort();
    clients_.clear();
    retired_.clear();
}

quint16 NcidFeed::port() const { return server_ ? server_->port() : 0; }

QByteArray NcidFeed::cidLine(const char *tag, const Call &call) {
    const QDateTime when = call.when.isValid() ? call.when : QDateTime::currentDateTime();
    QByteArray line(tag);
    line += " *DATE*" + when.toString(QStringLiteral("MMddyyyy")).toLatin1();
    line += "*TIME*" + when.toString(QStringLiteral("HHmm")).toLatin1();
    line += QByteArray("*LINE*") + kLine;
    line += "*NMBR*" + harmless(call.number, "-");
    line += "*MESG*NONE";
    line += "*NAME*" + harmless(call.name, "NO NAME");
    line += "*\n";
    return line;
}

void NcidFeed::accepted(std::unique_ptr<NetConnection> connection) {
    if (int(clients_.size()) >= kMostClients) {
        connection->abort();
        return;
    }
    auto client = std::make_unique<Client>();
    Client *c = client.get();
    c->peer = connection->peerText();
    c->connection = std::move(connection);
    QPointer<NcidFeed> self(this);
    c->connection->setHandlers({
        {},
        // HELLO: lines, empty lines, GOODBYE: read and let go, never kept.
        [self, c] {
            if (!self) return;
            while (!c->connection->read(kReadChunk).isEmpty()) {
            }
        },
        {},
        [self, c](NetProblem, const QString &) {
            if (self) self->remove(c);
        },
    });
    clients_.push_back(std::move(client));
    QByteArray hello = "200 Klaxor NCID feed\n210 API: 1.0 Feature Set 1\n";
    if (log_.isEmpty()) {
        hello += "252 Call log empty\n";
    } else {
        hello += "254 Start of call log\n";
        for (const Call &call : std::as_const(log_)) hello += cidLine("CIDLOG:", call);
        hello += "250 End of call log\n";
    }
    hello += "300 End of connection startup\n";
    send(*c, hello);
}

void NcidFeed::callAnnounced(const Call &call) {
    log_.append(call);
    while (log_.size() > kLoggedCalls) log_.removeFirst();
    inCall_ = true;
    send(cidLine("CID:", call));
}

void NcidFeed::rang() {
    if (!inCall_) return;
    ++rings_;
    send("CIDINFO: *LINE*" + QByteArray(kLine) + "*RING*" + QByteArray::number(rings_) + "*TIME*" +
         clock_.now().toString(QStringLiteral("HH:mm:ss")).toLatin1() + "*\n");
}

void NcidFeed::callEnded() {
    if (!inCall_) return;
    inCall_ = false;
    rings_ = 0;
    // Ringing stopped, as the protocol says it.
    send("CIDINFO: *LINE*" + QByteArray(kLine) + "*RING*0*TIME*" +
         clock_.now().toString(QStringLiteral("HH:mm:ss")).toLatin1() + "*\n");
}

void NcidFeed::heard(const Event &event) {
    if (event.word == u"incoming") {
        // The ring that began it is one.
        if (inCall_) callEnded();
        callAnnounced({event.time, event.shown.isEmpty() ? event.caller : event.shown, event.name});
        rings_ = 1;
    } else if (event.word == u"call") {
        rang();
    } else if (event.word == u"answered") {
        // A phone took it: it rings no more.
        callEnded();
    }
}

void NcidFeed::send(const QByteArray &line) {
    // A copy: a client dropped while sending leaves the list.
    std::vector<Client *> now;
    for (auto &c : clients_) now.push_back(c.get());
    for (Client *c : now) send(*c, line);
}

void NcidFeed::send(Client &client, const QByteArray &data) {
    if (client.connection->bytesToWrite() + data.size() > kMostUnsent) {
        const QString peer = client.peer;
        remove(&client);
        emit dropped(peer);
        return;
    }
    client.connection->write(data);
}

// Freed from the loop: its own callback may be running.
void NcidFeed::remove(Client *client) {
    for (auto it = clients_.begin(); it != clients_.end(); ++it) {
        if (it->get() != client) continue;
        (*it)->connection->abort();
        retired_.push_back(std::move(*it));
        clients_.erase(it);
        if (retired_.size() == 1)
            QMetaObject::invokeMethod(
                this, [this] { retired_.clear(); }, Qt::QueuedConnection);
        return;
    }
}

}  // namespace klaxor
