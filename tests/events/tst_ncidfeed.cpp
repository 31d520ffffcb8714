// The NCID feed: what a client gets on connect and for each call, what it
// sends ignored, a client that does not read dropped without holding up
// the others; and the same through real sockets to two loopback clients.
#include "events/ncidfeed.h"

#include "core/event.h"
#include "core/plugins.h"
#include "support/fakenet.h"
#include "support/virtualclock.h"

#include <QTcpSocket>
#include <QtTest>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace klaxor;
using namespace klaxor::test;
using namespace Qt::StringLiterals;

namespace {

// The call's own time, 09:05, differs from the 09:00 the virtual clock stands at, so the expected
// lines show which of the two each one carries: CID and CIDLOG the call's, CIDINFO the clock's.
const NcidFeed::Call kCall{QDateTime(QDate(2026, 12, 22), QTime(9, 5)), u"01632 960123"_s, u"Jane Roe"_s};

// Text that ends in a line end splits into one empty piece too many, and only that one is taken
// off: "a\nb\n" gives a and b. Blank lines in the middle stay, so a stray one fails a comparison.
QByteArrayList linesOf(const QByteArray &data) {
    QByteArrayList lines = data.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

}  // namespace

class TstNcidFeed : public QObject {
    Q_OBJECT
private slots:
    void cidLine_data();
    void cidLine();
    void startUpAndCalls();
    void clientWhoNeverReadsIsDropped();
    void clientsAreBounded();
    void fromTheEngineEvents();
    void realClients();
};

void TstNcidFeed::cidLine_data() {
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("line");
    const QByteArray head = "CID: *DATE*12222026*TIME*0905*LINE*KLAXOR*";
    QTest::newRow("caller") << u"01632 960123"_s << u"Jane Roe"_s
                            << head + "NMBR*01632 960123*MESG*NONE*NAME*Jane Roe*\n";
    // An empty number is written as "-" and an empty name as "NO NAME", so no field is left blank.
    QTest::newRow("none known") << QString() << QString() << head + "NMBR*-*MESG*NONE*NAME*NO NAME*\n";
    // The star separates the fields, so one inside a name goes out as a plus: "A*B Corp*" becomes
    // "A+B Corp+".
    QTest::newRow("a star in the name") << u"555"_s << u"A*B Corp*"_s << head + "NMBR*555*MESG*NONE*NAME*A+B Corp+*\n";
    // CR and LF each become a space, hence the two spaces after "Evil". Left in, they would end
    // the line early and the client would read "200 x" as a line of its own.
    QTest::newRow("a line end in the name")
        << u"555"_s << u"Evil\r\n200 x"_s << head + "NMBR*555*MESG*NONE*NAME*Evil  200 x*\n";
    QTest::newRow("withheld, as Klaxor shows it")
        << u"private"_s << QString() << head + "NMBR*private*MESG*NONE*NAME*NO NAME*\n";
}

void TstNcidFeed::cidLine() {
    QFETCH(QString, number);
    QFETCH(QString, name);
    QFETCH(QByteArray, line);
    QCOMPARE(NcidFeed::cidLine("CID:", {kCall.when, number, name}), line);
}

void TstNcidFeed::startUpAndCalls() {
    VirtualClock clock;
    FakeNet net;
    FakeServer *server = nullptr;
    // The feed owns the server it is handed; the test keeps a bare pointer to it, null until this
    // function has run and good only while the feed keeps that server.
    NcidFeed feed(clock, [&] {
        auto s = std::make_unique<FakeServer>(net);
        server = s.get();
        return s;
    });
    QString why;
    QVERIFY(feed.start(u"127.0.0.1"_s, 0, &why));
    FakeConnection *first = server->connectClient();
    QCOMPARE(linesOf(first->out), (QByteArrayList{"200 Klaxor NCID feed", "210 API: 1.0 Feature Set 1",
                                                  "252 Call log empty", "300 End of connection startup"}));
    // Emptied so that the comparison further down sees the call's lines alone, without the
    // greeting.
    first->out.clear();
    // What a client says is read and let go.
    first->send("HELLO: IDENT: client ncid 1.17\nHELLO: CMD: no_log\n\n\nGOODBYE\n");
    // The feed reads as the event loop turns, so this has to wait. GOODBYE does not end the
    // connection either: both clients are still counted at the end.
    QTRY_COMPARE(first->waiting(), 0);
    feed.callAnnounced(kCall);
    feed.rang();
    // A client that connects during the call gets it in the log.
    FakeConnection *second = server->connectClient();
    feed.rang();
    feed.callEnded();
    QCOMPARE(linesOf(first->out),
             (QByteArrayList{
                 "CID: *DATE*12222026*TIME*0905*LINE*KLAXOR*NMBR*01632 960123*MESG*NONE*NAME*Jane Roe*",
                 "CIDINFO: *LINE*KLAXOR*RING*1*TIME*09:00:00*",
                 "CIDINFO: *LINE*KLAXOR*RING*2*TIME*09:00:00*",
                 "CIDINFO: *LINE*KLAXOR*RING*0*TIME*09:00:00*",
             }));
    // Ring 1 came before this client connected and is not replayed: the call itself arrives as a
    // CIDLOG line between 254 and 250, and the live lines go on from ring 2.
    QCOMPARE(
        linesOf(second->out),
        (QByteArrayList{"200 Klaxor NCID feed", "210 API: 1.0 Feature Set 1", "254 Start of call log",
                        "CIDLOG: *DATE*12222026*TIME*0905*LINE*KLAXOR*NMBR*01632 960123*MESG*NONE*NAME*Jane Roe*",
                        "250 End of call log", "300 End of connection startup",
                        "CIDINFO: *LINE*KLAXOR*RING*2*TIME*09:00:00*", "CIDINFO: *LINE*KLAXOR*RING*0*TIME*09:00:00*"}));
    QCOMPARE(feed.clients(), 2);
}

void TstNcidFeed::clientWhoNeverReadsIsDropped() {
    VirtualClock clock;
    FakeNet net;
    FakeServer *server = nullptr;
    NcidFeed feed(clock, [&] {
        auto s = std::make_unique<FakeServer>(net);
        server = s.get();
        return s;
    });
    QString why;
    QVERIFY(feed.start(u"127.0.0.1"_s, 0, &why));
    QStringList dropped;
    connect(&feed, &NcidFeed::dropped, this, [&](const QString &peer) { dropped << peer; });
    FakeConnection *reader = server->connectClient();
    FakeConnection *stuck = server->connectClient();
    stuck->stalled = true;
    const qsizetype line = NcidFeed::cidLine("CID:", kCall).size();
    // Whole lines that still fit beside what already waits for this client, rounded down. A line
    // of kCall is 85 bytes, so room for 1000 bytes would give 11 (935 bytes), and a twelfth would
    // pass the limit. The sum relies on each announcement sending exactly one line.
    const int fit = int((NcidFeed::kMostUnsent - stuck->unsent) / line);
    for (int i = 0; i < fit; ++i) feed.callAnnounced(kCall);
    QCOMPARE(feed.clients(), 2);
    QVERIFY(dropped.isEmpty());
    feed.callAnnounced(kCall);
    QCOMPARE(feed.clients(), 1);
    QCOMPARE(dropped.size(), 1);
    // The one that reads has every call.
    QCOMPARE(reader->out.count("CID:"), fit + 1);
    // Aborted, since an orderly close would first wait to deliver bytes that this client never
    // takes.
    QVERIFY(stuck->aborted);
}

void TstNcidFeed::clientsAreBounded() {
    VirtualClock clock;
    FakeNet net;
    FakeServer *server = nullptr;
    NcidFeed feed(clock, [&] {
        auto s = std::make_unique<FakeServer>(net);
        server = s.get();
        return s;
    });
    QString why;
    QVERIFY(feed.start(u"127.0.0.1"_s, 0, &why));
    for (int i = 0; i < NcidFeed::kMostClients; ++i) server->connectClient();
    QCOMPARE(feed.clients(), NcidFeed::kMostClients);
    // One connection past the limit: the count must stay where the loop left it.
    server->connectClient();
    QCOMPARE(feed.clients(), NcidFeed::kMostClients);
}

// "incoming" announces (with the caller as the log shows it), each later
// "call" is a ring; the log keeps the last calls only.
void TstNcidFeed::fromTheEngineEvents() {
    VirtualClock clock;
    FakeNet net;
    FakeServer *server = nullptr;
    NcidFeed feed(clock, [&] {
        auto s = std::make_unique<FakeServer>(net);
        server = s.get();
        return s;
    });
    QString why;
    QVERIFY(feed.start(u"127.0.0.1"_s, 0, &why));
    FakeConnection *client = server->connectClient();
    client->out.clear();
    Event ring{u"call"_s, clock.now()};
    Event incoming{u"incoming"_s, clock.now()};
    incoming.caller = u"+441632960123"_s;
    // The line carries this form of the number, not the one in caller.
    incoming.shown = u"01632 960123"_s;
    incoming.name = u"Jane"_s;
    // A ring with no call announced before it sends nothing.
    feed.heard(ring);
    feed.heard(incoming);
    // The announcement counts as the first ring, so this one goes out as RING*2 and no RING*1 is
    // sent. "answered" then ends the call with RING*0.
    feed.heard(ring);
    feed.heard({u"answered"_s, clock.now()});
    // Ended: no further ring of it, and no second end.
    feed.heard(ring);
    feed.heard({u"answered"_s, clock.now()});
    QCOMPARE(
        linesOf(client->out),
        (QByteArrayList{"CID: *DATE*12222026*TIME*0900*LINE*KLAXOR*NMBR*01632 960123*MESG*NONE*NAME*Jane*",
                        "CIDINFO: *LINE*KLAXOR*RING*2*TIME*09:00:00*", "CIDINFO: *LINE*KLAXOR*RING*0*TIME*09:00:00*"}));
    // With the call above, that makes six more than the log holds. None of these is ended before
    // the next comes, and each still counts as a call of its own.
    for (int i = 0; i < NcidFeed::kLoggedCalls + 5; ++i) feed.heard(incoming);
    FakeConnection *late = server->connectClient();
    QCOMPARE(late->out.count("CIDLOG:"), NcidFeed::kLoggedCalls);
}

// Through the plugin: two clients on loopback, one of which never reads;
// the other gets every call while the first is dropped.
void TstNcidFeed::realClients() {
    Phrase why;
    // Has to come before netFactory(), which looks for the plugin in these folders.
    setPluginDirs({QStringLiteral(KLAXOR_PLUGIN_DIR)});
    NetFactory *factory = netFactory(&why);
    QVERIFY2(factory, qPrintable(why.source()));
    NcidFeed feed(systemClock(), [factory] { return factory->server(); });
    QString notListening;
    QVERIFY2(feed.start(u"127.0.0.1"_s, 0, &notListening), qPrintable(notListening));
    QTcpSocket reader;
    // Port 0 above lets the system choose a free port, so the real one is asked of the feed.
    reader.connectToHost(QHostAddress::LocalHost, feed.port());
    QVERIFY(reader.waitForConnected(5000));
    QByteArray got;
    connect(&reader, &QTcpSocket::readyRead, this, [&] { got += reader.readAll(); });
    QTRY_VERIFY(got.contains("300 End of connection startup\n"));
    reader.write("HELLO: IDENT: client test 1\n\nGOODBYE\n");
    // A client that never reads, with a small window.
    const int stuck = ::socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(stuck >= 0);
    // Set before connecting, as the window is agreed on during the handshake. A small one fills
    // early, so that the feed's unsent bytes start to pile up sooner.
    const int small = 4096;
    ::setsockopt(stuck, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(feed.port());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The kernel completes this without the feed's help; the feed takes the connection only once
    // the loop turns, hence the wait on the next line.
    QCOMPARE(::connect(stuck, reinterpret_cast<sockaddr *>(&to), sizeof to), 0);
    QTRY_COMPARE(feed.clients(), 2);
    int dropped = 0;
    connect(&feed, &NcidFeed::dropped, this, [&] { ++dropped; });
    // Calls in turns of the loop, as they come: the reader keeps up.
    int sent = 0;
    // How much the kernel buffers before the feed's own count grows is not known beforehand, so
    // calls are sent until the drop comes. The cap ends a run in which it never does, and the
    // check after the loop then fails.
    while (dropped == 0 && sent < 200'000) {
        for (int i = 0; i < 200; ++i, ++sent) feed.callAnnounced(kCall);
        // Each batch is about 17,000 bytes (200 lines of 85). Waiting for it here runs the loop,
        // so the reader's share is drained before more is added. The space in "CID: " keeps other
        // line types out of the count.
        QTRY_COMPARE(got.count("CID: "), sent);
    }
    QCOMPARE(dropped, 1);
    QCOMPARE(feed.clients(), 1);
    ::close(stuck);
}

QTEST_MAIN(TstNcidFeed)
#include "tst_ncidfeed.moc"
