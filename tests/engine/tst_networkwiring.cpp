// The calls from the network as the program wires them: a call monitor or
// an NCID server set in the store is connected to through the plugin, its
// calls counted down and paged on the modem under the same rules and phone
// book, a call a phone answered elsewhere left unpaged where the user wants
// that, its loss and return said once each in the log and as events; a feed
// set in the store serves the engine's calls. Real loopback sockets played
// by the test, the countdown and the back-off on the virtual clock.
#include "core/netlink.h"
#include "core/plugins.h"
#include "settings/keys.h"
#include "support/rig.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

using namespace klaxor;
using namespace klaxor::test;
using namespace Qt::StringLiterals;

namespace {

quint16 freePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost)) return 0;
    return probe.serverPort();
}

const QByteArray kRing = "03.01.27 14:05:09;RING;0;01632960123;0301234567;SIP0;\n";

// A peer the test plays (the box, an NCID server) on a loopback port, and
// the Rig connected to it.
struct Peer {
    QTcpServer server;
    QTcpSocket *socket = nullptr;
    int taken = 0;  // lines the source has taken

    bool listen(quint16 port = 0) { return server.listen(QHostAddress::LocalHost, port); }
    QString address() const { return u"127.0.0.1:%1"_s.arg(server.serverPort()); }
    // The next connection the source makes, once made; the source's lines
    // counted as it takes them (after it, on the same signal).
    bool accept(NetworkSource *source) {
        if (!source || !QTest::qWaitFor([&] { return server.hasPendingConnections(); }, 10'000)) return false;
        socket = server.nextPendingConnection();
        if (!counting_) {
            QObject::connect(&source->link(), &LineLink::lineReceived, [this] { ++taken; });
            counting_ = true;
        }
        return socket;
    }
    // After a loss: the clock moved on to the source's next try, which is
    // then awaited in real time with the clock standing, so that no
    // time-out of the virtual clock can cut it short.
    bool reconnect(Rig &rig, NetworkSource *source) {
        if (!rig.clock.advanceUntil([&] { return source->link().retryInMs() == 0; }, 60'000)) return false;
        return accept(source);
    }
    // True once the source has taken every line sent.
    bool send(const QByteArray &lines) {
        const int wanted = taken + int(lines.count('\n'));
        socket->write(lines);
        return QTest::qWaitFor([&] { return taken >= wanted; }, 10'000);
    }

private:
    bool counting_ = false;
};

bool paged(const Rig &rig) { return rig.commands().contains(u"ATDT5551234;"_s); }

}  // namespace

class TstNetworkWiring : public QObject {
    Q_OBJECT
private slots:
    void pluginMissing();
    void callMonitorCallPaged_data();
    void callMonitorCallPaged();
    void rulesAndPhoneBook_data();
    void rulesAndPhoneBook();
    void boxRestartsAndTheNextCallIsPaged();
    void boxGoneDuringTheCountdown();
    void ncidCallPaged_data();
    void ncidCallPaged();
    void ncidLostAndBack();
    void badAddressSaidOnce();
    void feedServesTheEnginesCalls();
    void callMonitorCallOnTheFeed();
};

// Without the plugin the sources are off, said once, and the rest of
// Klaxor runs as ever.
void TstNetworkWiring::pluginMissing() {
    QTemporaryDir empty;
    setPluginDirs({empty.path()});
    auto rig = std::make_unique<Rig>();
    rig->start({{"callmonitor", "127.0.0.1"}, {"ncid", "127.0.0.1"}});
    QCOMPARE(rig->log.filter("Calls from the network off: ").size(), 1);
    QVERIFY2(rig->log.filter("libklaxornetwork.so not found").size() == 1, qPrintable(rig->log.join(u'\n')));
    QCOMPARE(rig->wiring.network.callMonitor(), nullptr);
    QCOMPARE(rig->wiring.network.ncid(), nullptr);
    rig->ring();
    QVERIFY(rig->clock.advanceUntil([&] { return !rig->eventsNamed(u"incoming").isEmpty(); }, 30'000));
    setPluginDirs({QStringLiteral(KLAXOR_PLUGIN_DIR)});
}

// A RING through the plugin is counted down and paged on the modem, unless
// a phone took it before the countdown ended and the user wants no page then.
void TstNetworkWiring::callMonitorCallPaged_data() {
    QTest::addColumn<QString>("skipAnswered");
    QTest::addColumn<QString>("answeredIgnore");
    QTest::addColumn<QByteArray>("after");  // lines after the RING, before the countdown ends
    QTest::addColumn<bool>("paged");
    const QByteArray byPhone = "03.01.27 14:05:15;CONNECT;0;1;01632960123;\n";
    QTest::newRow("a ring") << "1"
                            << "40-44" << QByteArray() << true;
    QTest::newRow("answered by a phone, no page wanted") << "1"
                                                         << "40-44" << byPhone << false;
    QTest::newRow("answered by a phone, paged as ever") << "0"
                                                        << "40-44" << byPhone << true;
    QTest::newRow("answered and hung up") << "1"
                                          << "40-44" << byPhone + "03.01.27 14:05:25;DISCONNECT;0;10;\n"
                                          << false;
    QTest::newRow("taken by the answering machine")
        << "1"
        << "40-44" << QByteArray("03.01.27 14:05:30;CONNECT;0;40;01632960123;\n") << true;
    QTest::newRow("taken by an extension the user names no phone")
        << "1"
        << "40-44,5" << QByteArray("03.01.27 14:05:30;CONNECT;0;5;01632960123;\n") << true;
    QTest::newRow("another call answered") << "1"
                                           << "40-44"
                                           << QByteArray("03.01.27 14:05:12;RING;1;01632960999;0301234567;SIP0;\n"
                                                         "03.01.27 14:05:14;CONNECT;1;1;01632960999;\n")
                                           << true;
    QTest::newRow("the call ended unanswered") << "1"
                                               << "40-44" << QByteArray("03.01.27 14:05:29;DISCONNECT;0;0;\n") << true;
}

void TstNetworkWiring::callMonitorCallPaged() {
    QFETCH(QString, skipAnswered);
    QFETCH(QString, answeredIgnore);
    QFETCH(QByteArray, after);
    QFETCH(bool, paged);
    setPluginDirs({QStringLiteral(KLAXOR_PLUGIN_DIR)});
    Peer box;
    QVERIFY(box.listen());
    auto rig = Rig::ready({{"callmonitor", box.address()},
                           {"callout", "20"},
                           {"number", "5551234"},
                           {"region", "GB"},
                           {"skipanswered", skipAnswered},
                           {"answeredignore", answeredIgnore}});
    QVERIFY(box.accept(rig->wiring.network.callMonitor()));
    QVERIFY(box.send(kRing));
    QCOMPARE(rig->engine.state(), Engine::State::CountingDown);
    QCOMPARE(rig->eventsNamed(u"call").size(), 1);
    const QList<Event> callers = rig->eventsNamed(u"caller");
    QCOMPARE(callers.size(), 1);
    QCOMPARE(callers.first().caller, u"01632960123"_s);
    QCOMPARE(rig->log.filter(u"Caller 01632 960123  "_s).size(), 1);
    rig->seconds(10);
    QVERIFY(box.send(after));
    QCOMPARE(rig->engine.state(), paged ? Engine::State::CountingDown : Engine::State::Waiting);
    rig->seconds(15);
    QCOMPARE(::paged(*rig), paged);
    QCOMPARE(rig->eventsNamed(u"answered").size(), paged ? 0 : 1);
    QCOMPARE(rig->log.filter(u"Call answered elsewhere  "_s).size(), paged ? 0 : 1);
    if (!paged) QCOMPARE(rig->eventsNamed(u"answered").first().caller, u"01632960123"_s);
}

// The call monitor's callers go through the rules and the phone book as
// caller ID's do.
void TstNetworkWiring::rulesAndPhoneBook_data() {
    QTest::addColumn<QString>("ignore");
    QTest::addColumn<QString>("only");
    QTest::addColumn<QByteArray>("ring");
    QTest::addColumn<QString>("callerLine");
    QTest::addColumn<bool>("paged");
    QTest::newRow("named by the phone book") << ""
                                             << "" << kRing << "Caller 01632 960123 Jane Doe (phone book)" << true;
    QTest::newRow("never paged for") << "+44 1632 960123"
                                     << "" << kRing << "Caller 01632 960123 Jane Doe (phone book)" << false;
    QTest::newRow("paged only for another")
        << ""
        << "01632 960999" << kRing << "Caller 01632 960123 Jane Doe (phone book)" << false;
    QTest::newRow("withheld, paged only for another")
        << ""
        << "01632 960999" << QByteArray("03.01.27 14:05:09;RING;0;;0301234567;SIP0;\n") << "Caller private" << true;
}

void TstNetworkWiring::rulesAndPhoneBook() {
    QFETCH(QString, ignore);
    QFETCH(QString, only);
    QFETCH(QByteArray, ring);
    QFETCH(QString, callerLine);
    QFETCH(bool, paged);
    setPluginDirs({QStringLiteral(KLAXOR_PLUGIN_DIR)});
    QTemporaryDir dir;
    const QString book = dir.filePath(u"names.txt"_s);
    {
        QFile f(book);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("01632960123 Jane Doe\n");
    }
    Peer box;
    QVERIFY(box.listen());
    auto rig = Rig::ready({{"callmonitor", box.address()},
                           {"callout", "20"},
                           {"number", "5551234"},
                           {"region", "GB"},
                           {"phonebook", book},
                           {"ignore", ignore},
                           {"only", only}});
    QVERIFY(QTest::qWaitFor([&] { return !rig->wiring.phoneBook.loading(); }, 60'000));
    QVERIFY(box.accept(rig->wiring.network.callMonitor()));
    QVERIFY(box.send(ring));
    QVERIFY2(rig->log.filter(callerLine + u"  "_s).size() == 1, qPrintable(rig->log.join(u'\n')));
    QCOMPARE(rig->eventsNamed(u"not-paged").size(), paged ? 0 : 1);
    rig->seconds(25);
    QCOMPARE(::paged(*rig), paged);
}

// The field's famous fault: after the box restarts, the monitor is followed
// again, and the call after it is paged.
void TstNetworkWiring::boxRestartsAndTheNextCallIsPaged() {
    setPluginDirs({QStringLiteral(KLAXOR_PLUGIN_DIR)});
    Peer box;
    QVERIFY(box.listen());
    const quint16 port = box.server.serverPort();
    auto rig = Rig::ready({{"callmonitor", box.address()}, {"callout", "20"}, {"number", "5551234"}});
    QVERIFY(box.accept(rig->wiring.network.callMonitor()));
    CallMonitorSource *source = rig->wiring.network.callMonitor();
    QVERIFY(source);
    QTRY_COMPARE(source->health(), CallSource::Health::Up);
    for (int restart = 1; restart <= 2; ++restart) {
        // Gone, refusing while it starts, listening again.
        box.socket->close();
        box.server.close();
        QTRY_COMPARE(source->health(), CallSource::Health::Down);
        rig->seconds(5);
        QVERIFY(box.listen(port));
        QVERIFY(box.reconnect(*rig, source));
        QTRY_COMPARE(source->health(), CallSource::Health::Up);
        QTRY_COMPARE(rig->eventsNamed(u"callmonitor-back").size(), restart);
        QCOMPARE(rig->eventsNamed(u"callmonitor-lost").size(), restart);
        QVERIFY(box.send(kRing));
        QCOMPARE(rig->engine.state(), Engine::State::CountingDown);
        rig->seconds(25);
        QVERIFY(::paged(*rig));
        QCOMPARE(rig->commands().filter(u"ATDT5551234;"_s).size(), restart);
        // Grace, then the next call.
        QVERIFY(rig->clock.advanceUntil([&] { return rig->engine.state() == Engine::State::Waiting; }, 15 * 60'000));
    }
    QCOMPARE(rig->log.filter(u"Call monitor lost: "_s).size(), 2);
    QVERIFY2(rig->log.filter(u"Call monitor lost: closed by the other end"_s).size() +
                     rig->log.filter(u"Call monitor lost: connection refused"_s).size() ==
                 2,
             qPrintable(rig->log.join(u'\n')));
    QCOMPARE(rig->log.filter(u"Call monitor back: 127.0.0.1:%1"_s.arg(port)).size(), 2);
}

// The box gone while a call is counted down, and back before its end: the
// call it can no longer speak of is paged all the same, and a slot number
// the box gives again after its restart is a new call.
void TstNetworkWiring::boxGoneDuringTheCountdown() {
    setPluginDirs({QStringLiteral(KLAXOR_PLUGIN_DIR)});
    Peer box;
    QVERIFY(box.listen());
    auto rig =
        Rig::ready({{"callmonitor", box.address()}, {"callout", "20"}, {"number", "5551234"}, {"skipanswered", "1"}});
    CallMonitorSource *source = rig->wiring.network.callMonitor();
    QVERIFY(box.accept(source));
    QVERIFY(box.send(kRing));
    QCOMPARE(rig->engine.state(), Engine::State::CountingDown);
    box.socket->close();
    QTRY_COMPARE(source->health(), CallSource::Health::Down);
    QVERIFY(box.reconnect(*rig, source));
    QTRY_COMPARE(source->health(), CallSource::Health::Up);
    // Slot 0 again, now another call's: its answer is not the first call's.
    QVERIFY(box.send("03.01.27 14:05:20;RING;0;01632960999;0301234567;SIP0;\n"
                     "03.01.27 14:05:22;CONNECT;0;1;01632960999;\n"));
    QCOMPARE(rig->engine.state(), Engine::State::CountingDown);
    rig->seconds(25);
    QVERIFY(::paged(*rig));
    QVERIFY(rig->eventsNamed(u"answered").isEmpty());
}

// An NCID server's CID line is a call with its caller, paged; its start-up
// log is history; the lines not taken are no call.
void TstNetworkWiring::ncidCallPaged_data() {
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<QString>("callerLine");  // empty: no call
    QTest::newRow("a CID line")
        << QByteArray("CID: *DATE*12222026*TIME*0900*LINE*POTS*NMBR*01632960123*MESG*NONE*NAME*JANE*\n")
        << "Caller 01632 960123 JANE";
    QTest::newRow("fields in another order, a star in the name")
        << QByteArray("CID: *NAME*A*B LTD*LINE*POTS*NMBR*01632960123*TIME*0900*DATE*12222026*\n")
        << "Caller 01632 960123 A*B LTD";
    QTest::newRow("withheld") << QByteArray("CID: *DATE*12222026*TIME*0900*LINE*POTS*NMBR*PRIVATE*NAME*PRIVATE*\n")
                              << "Caller private";
    QTest::newRow("a line not taken")
        << QByteArray("CID: *DATE*12222026*TIME*0900*LINE*SIP0*NMBR*01632960123*MESG*NONE*NAME*JANE*\n") << "";
    QTest::newRow("a caller waiting on a busy line")
        << QByteArray("WID: *DATE*12222026*TIME*0900*LINE*POTS*NMBR*01632960123*MESG*NONE*NAME*JANE*\n") << "";
}

void TstNetworkWiring::ncidCallPaged() {
    QFETCH(QByteArray, lines);
    QFETCH(QString, callerLine);
    setPluginDirs({QStringLiteral(KLAXOR_PLUGIN_DIR)});
    Peer server;
    QVERIFY(server.listen());
    auto rig = Rig::ready({{"ncid", server.address()},
                           {"ncidlines", "POTS"},
                           {"callout", "20"},
                           {"number", "5551234"},
                           {"region", "GB"}});
    QVERIFY(server.accept(rig->wiring.network.ncid()));
    QVERIFY(server.send("200 NCID Server: test\n254 Start of call log\n"
                        "CIDLOG: *DATE*12212026*TIME*0930*LINE*POTS*NMBR*01632960999*MESG*NONE*NAME*OLD*\n"
                        "250 End of call log\n300 End of connection startup\n"));
    QCOMPARE(rig->engine.state(), Engine::State::Waiting);
    QVERIFY(server.send(lines));
    const bool call = !callerLine.isEmpty();
    QCOMPARE(rig->engine.state(), call ? Engine::State::CountingDown : Engine::State::Waiting);
    QCOMPARE(rig->eventsNamed(u"call").size(), call ? 1 : 0);
    if (call) QVERIFY2(rig->log.filter(callerLine + u"  "_s).size() == 1, qPrintable(rig->log.join(u'\n')));
    rig->seconds(25);
    QCOMPARE(::paged(*rig), call);
}

// The server's going and return said once each, with their events.
void TstNetworkWiring::ncidLostAndBack() {
    setPluginDirs({QStringLiteral(KLAXOR_PLUGIN_DIR)});
    Peer server;
    QVERIFY(server.listen());
    const quint16 port = server.server.serverPort();
    auto rig = Rig::ready({{"ncid", server.address()}});
    QVERIFY(server.accept(rig->wiring.network.ncid()));
    NcidSource *source = rig->wiring.network.ncid();
    QVERIFY(source);
    QTRY_COMPARE(source->health(), CallSource::Health::Up);
    server.socket->close();
    QTRY_COMPARE(rig->eventsNamed(u"ncid-lost").size(), 1);
    QCOMPARE(rig->log.filter("NCID server lost: closed by the other end").size(), 1);
    QCOMPARE(source->health(), CallSource::Health::Down);
    QVERIFY(server.reconnect(*rig, source));
    QTRY_COMPARE(rig->eventsNamed(u"ncid-back").size(), 1);
    QCOMPARE(rig->log.filter(u"NCID server back: 127.0.0.1:%1"_s.arg(port)).size(), 1);
    QCOMPARE(rig->eventsNamed(u"ncid-lost").size(), 1);
}

void TstNetworkWiring::badAddressSaidOnce() {
    auto rig = std::make_unique<Rig>();
    rig->start({{"callmonitor", "box:99999"}});
    const QString said = u"Setting callmonitor=box:99999 not used: not host[:port]"_s;
    QCOMPARE(rig->log.filter(said).size(), 1);
    QVERIFY(!rig->wiring.network.callMonitor());
    // A reload with the value unchanged says nothing again.
    rig->wiring.loadEventSettings();
    QCOMPARE(rig->log.filter(said).size(), 1);
    QCOMPARE(rig->wiring.network.callMonitor(), nullptr);
}

void TstNetworkWiring::feedServesTheEnginesCalls() {
    const quint16 port = freePort();
    QVERIFY(port);
    auto rig = Rig::ready({{"ncidserver", QString::number(port)}});
    QVERIFY(rig->wiring.network.feed());
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(client.waitForConnected(5000));
    QByteArray got;
    connect(&client, &QTcpSocket::readyRead, this, [&] { got += client.readAll(); });
    QTRY_VERIFY(got.contains("300 End of connection startup\n"));
    rig->ring();
    QVERIFY(rig->clock.advanceUntil([&] { return !rig->eventsNamed(u"incoming").isEmpty(); }, 30'000));
    QTRY_VERIFY2(got.contains("CID: *DATE*"), got.constData());
    QVERIFY(got.contains("*NMBR*-*MESG*NONE*NAME*NO NAME*\n"));
}

// A call from the box goes out on the feed with its caller as the log shows
// it; a phone taking it ends it there.
void TstNetworkWiring::callMonitorCallOnTheFeed() {
    setPluginDirs({QStringLiteral(KLAXOR_PLUGIN_DIR)});
    const quint16 feedPort = freePort();
    QVERIFY(feedPort);
    Peer box;
    QVERIFY(box.listen());
    auto rig = Rig::ready({{"callmonitor", box.address()},
                           {"ncidserver", QString::number(feedPort)},
                           {"skipanswered", "1"},
                           {"region", "GB"}});
    QVERIFY(box.accept(rig->wiring.network.callMonitor()));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, feedPort);
    QVERIFY(client.waitForConnected(5000));
    QByteArray got;
    connect(&client, &QTcpSocket::readyRead, this, [&] { got += client.readAll(); });
    QTRY_VERIFY(got.contains("300 End of connection startup\n"));
    QVERIFY(box.send(kRing));
    QTRY_VERIFY2(got.contains("*LINE*KLAXOR*NMBR*01632 960123*MESG*NONE*NAME*NO NAME*\n"), got.constData());
    QVERIFY(box.send("03.01.27 14:05:15;CONNECT;0;1;01632960123;\n"));
    QCOMPARE(rig->engine.state(), Engine::State::Waiting);
    QTRY_VERIFY2(got.contains("CIDINFO: *LINE*KLAXOR*RING*0*"), got.constData());
}

QTEST_MAIN(TstNetworkWiring)
#include "tst_networkwiring.moc"
