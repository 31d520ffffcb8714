// The calls from the network as the program wires them: a call monitor set
// in the store is connected to, its loss and return said once each in the
// log and as events, its calls handed on; a feed set in the store serves
// the engine's calls. Real loopback sockets, the back-off on the virtual
// clock.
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

}  // namespace

class TstNetworkWiring : public QObject {
    Q_OBJECT
private slots:
    void pluginMissing();
    void callMonitorLostAndBack();
    void ncidCallsHandedOn();
    void badAddressSaidOnce();
    void feedServesTheEnginesCalls();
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

void TstNetworkWiring::callMonitorLostAndBack() {
    setPluginDirs({QStringLiteral(KLAXOR_PLUGIN_DIR)});
    QTcpServer box;
    QVERIFY(box.listen(QHostAddress::LocalHost));
    const quint16 port = box.serverPort();
    auto rig = Rig::ready({{"callmonitor", u"127.0.0.1:%1"_s.arg(port)}, {"callmonitornumbers", "555"}});
    QTRY_VERIFY(box.hasPendingConnections());
    QTcpSocket *peer = box.nextPendingConnection();
    CallMonitorSource *source = rig->wiring.network.callMonitor();
    QVERIFY(source);
    QTRY_COMPARE(source->health(), LineLink::Health::Up);
    QList<NetworkCall> calls;
    connect(&rig->wiring.network, &NetworkCalls::callBegan, this, [&](const NetworkCall &c) { calls << c; });
    peer->write("03.01.27 14:05:09;RING;0;07700900123;555;SIP0;\n"
                "03.01.27 14:05:19;RING;1;07700900124;556;SIP0;\n");
    QTRY_COMPARE(calls.size(), 1);
    QCOMPARE(calls.at(0).id, u"callmonitor:0"_s);
    QCOMPARE(calls.at(0).number, u"07700900123"_s);
    // The box restarts: gone, refusing, back.
    peer->close();
    box.close();
    QTRY_COMPARE(source->health(), LineLink::Health::Lost);
    QVERIFY(box.listen(QHostAddress::LocalHost, port));
    QVERIFY(rig->clock.advanceUntil(
        [&] {
            QCoreApplication::processEvents();
            return source->health() == LineLink::Health::Up;
        },
        60'000));
    QTRY_COMPARE(rig->eventsNamed(u"callmonitor-back").size(), 1);
    QCOMPARE(rig->eventsNamed(u"callmonitor-lost").size(), 1);
    QCOMPARE(rig->log.filter("Call monitor lost: ").size(), 1);
    QVERIFY2(rig->log.filter("Call monitor lost: closed by the other end").size() == 1 ||
                 rig->log.filter("Call monitor lost: connection refused").size() == 1,
             qPrintable(rig->log.join(u'\n')));
    QCOMPARE(rig->log.filter(u"Call monitor back: 127.0.0.1:%1"_s.arg(port)).size(), 1);
}

// An NCID server's calls handed on with their source's id; a line that is
// no call logged; the server's going said once with its event.
void TstNetworkWiring::ncidCallsHandedOn() {
    setPluginDirs({QStringLiteral(KLAXOR_PLUGIN_DIR)});
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    auto rig = Rig::ready({{"ncid", u"127.0.0.1:%1"_s.arg(server.serverPort())}, {"ncidlines", "POTS"}});
    QTRY_VERIFY(server.hasPendingConnections());
    QTcpSocket *peer = server.nextPendingConnection();
    QList<NetworkCall> calls;
    QStringList ended;
    connect(&rig->wiring.network, &NetworkCalls::callBegan, this, [&](const NetworkCall &c) { calls << c; });
    connect(&rig->wiring.network, &NetworkCalls::callEnded, this, [&](const QString &id) { ended << id; });
    peer->write("200 NCID Server: test\n"
                "CIDLOG: *DATE*12212026*TIME*0930*LINE*POTS*NMBR*5550001*MESG*NONE*NAME*OLD*\n"
                "250 End of call log\n300 End of connection startup\n"
                "CID: *DATE*12222026*TIME*0900*LINE*SIP0*NMBR*5550002*MESG*NONE*NAME*OTHER LINE*\n"
                "CID: junk\n"
                "CID: *DATE*12222026*TIME*0900*LINE*POTS*NMBR*5550003*MESG*NONE*NAME*JANE*\n"
                "CIDINFO: *LINE*POTS*RING*0*\n");
    QTRY_COMPARE(ended.size(), 1);
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.at(0).id, u"ncid:1"_s);
    QCOMPARE(calls.at(0).number, u"5550003"_s);
    QCOMPARE(calls.at(0).name, u"JANE"_s);
    QCOMPARE(ended, QStringList{u"ncid:1"_s});
    QCOMPARE(rig->log.filter("Not a call (CID: junk)").size(), 1);
    peer->close();
    QTRY_COMPARE(rig->eventsNamed(u"ncid-lost").size(), 1);
    QCOMPARE(rig->log.filter("NCID server lost: closed by the other end").size(), 1);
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

QTEST_MAIN(TstNetworkWiring)
#include "tst_networkwiring.moc"
