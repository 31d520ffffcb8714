// The call monitor as a call source: its lines through the source, the box
// restarting, refusing, going silent (back-off on the virtual clock), and a
// real socket to a peer that plays the box.
#include "lines/network/callmonitorsource.h"

#include "core/plugins.h"
#include "support/fakenet.h"
#include "support/virtualclock.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

using namespace klaxor;
using namespace klaxor::test;
using namespace Qt::StringLiterals;

namespace {

// Every signal of the source, as one text a line.
struct Heard {
    QStringList lines;
    void listen(CallMonitorSource &s) {
        QObject::connect(&s, &CallMonitorSource::callBegan, [this](const NetworkCall &c) {
            lines << QStringLiteral("began %1 %2%3 to %4 on %5")
                         .arg(c.id, c.number, c.withheld ? QStringLiteral("(withheld)") : QString(), c.called, c.line);
        });
        QObject::connect(&s, &CallMonitorSource::answeredElsewhere, [this](const QString &id, const QString &ext) {
            lines << u"answered "_s + id + u" by "_s + ext;
        });
        QObject::connect(&s, &CallMonitorSource::callEnded, [this](const QString &id) { lines << u"ended "_s + id; });
        QObject::connect(&s, &CallMonitorSource::notACall,
                         [this](const QString &l) { lines << u"not a call "_s + l.left(30); });
        QObject::connect(&s, &CallMonitorSource::lost,
                         [this](NetProblem p, const QString &) { lines << u"lost "_s + QString::number(int(p)); });
        QObject::connect(&s, &CallMonitorSource::back, [this] { lines << u"back"_s; });
    }
    int count(const QString &start) const {
        return int(std::count_if(lines.begin(), lines.end(), [&](const QString &l) { return l.startsWith(start); }));
    }
};

const QByteArray kRing = "03.01.27 14:05:09;RING;0;07700900123;0301234567;SIP0;\n";

}  // namespace

class TstCallMonitor : public QObject {
    Q_OBJECT
private slots:
    void lines_data();
    void lines();
    void overlongLineGrowsNothing();
    void notACallOnceAMinute();
    void boxClosesAndComesBack();
    void boxRefusesForTwentySeconds();
    void boxSilentOnConnect();
    void restartedThreeTimesInARow();
    void steadyConnectionStartsTheBackOffAfresh();
    void realSocket();
};

void TstCallMonitor::lines_data() {
    QTest::addColumn<QStringList>("watched");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("said");
    const QStringList all;
    QTest::newRow("ring") << all << kRing << QStringList{"began 0 07700900123 to 0301234567 on SIP0"};
    QTest::newRow("withheld caller") << all << QByteArray("03.01.27 14:05:09;RING;1;;555;POTS;\r\n")
                                     << QStringList{"began 1 (withheld) to 555 on POTS"};
    QTest::newRow("answered by a phone, then ended")
        << all << kRing + "03.01.27 14:05:15;CONNECT;0;1;07700900123;\n03.01.27 14:07:15;DISCONNECT;0;120;\n"
        << QStringList{"began 0 07700900123 to 0301234567 on SIP0", "answered 0 by 1", "ended 0"};
    QTest::newRow("taken by the answering machine")
        << all << kRing + "03.01.27 14:05:40;CONNECT;0;40;07700900123;\n03.01.27 14:06:40;DISCONNECT;0;60;\n"
        << QStringList{"began 0 07700900123 to 0301234567 on SIP0", "ended 0"};
    QTest::newRow("outgoing call is none")
        << all
        << QByteArray("03.01.27 14:06:00;CALL;3;10;555;07700900123;SIP1;\n03.01.27 14:06:05;CONNECT;3;10;"
                      "07700900123;\n03.01.27 14:07:00;DISCONNECT;3;55;\n")
        << QStringList{};
    QTest::newRow("malformed line") << all << QByteArray("03.01.27 14:05:09;HOLD;0;1;\n")
                                    << QStringList{"not a call 03.01.27 14:05:09;HOLD;0;1;"};
    QTest::newRow("empty lines") << all << QByteArray("\n\r\n\n") << QStringList{};
    QTest::newRow("watched called number, written otherwise")
        << QStringList{"+49 30 1234567"} << kRing << QStringList{"began 0 07700900123 to 0301234567 on SIP0"};
    QTest::newRow("unwatched called number, and its later lines")
        << QStringList{"0309999999"}
        << kRing + "03.01.27 14:05:15;CONNECT;0;1;07700900123;\n03.01.27 14:07:15;DISCONNECT;0;120;\n"
        << QStringList{};
    QTest::newRow("a line split across reads")
        << all << QByteArray("03.01.27 14:05:09;RI") + QByteArray("NG;2;5551212;555;ISDN;\n")
        << QStringList{"began 2 5551212 to 555 on ISDN"};
}

void TstCallMonitor::lines() {
    QFETCH(QStringList, watched);
    QFETCH(QByteArray, input);
    QFETCH(QStringList, said);
    VirtualClock clock;
    FakeNet net;
    CallMonitorSource source(clock, [&] { return net.make(); });
    Heard out;
    out.listen(source);
    source.setWatchedNumbers(watched);
    source.start(u"fritz.box"_s, CallMonitorSource::kDefaultPort);
    QTRY_COMPARE(source.health(), LineLink::Health::Up);
    QCOMPARE(net.last()->port, quint16(1012));
    // Byte by byte where the row splits it; else as it comes.
    if (QByteArray(QTest::currentDataTag()).contains("split")) {
        for (const QByteArray &part : {input.left(20), input.mid(20)}) net.last()->send(part);
    } else {
        net.last()->send(input);
    }
    QTRY_COMPARE(net.last()->waiting(), 0);
    QCoreApplication::processEvents();
    QCOMPARE(out.lines, said);
}

// A 100 kB line: said once as no call, dropped as it comes (never held
// whole), and the line after it is read.
void TstCallMonitor::overlongLineGrowsNothing() {
    VirtualClock clock;
    FakeNet net;
    CallMonitorSource source(clock, [&] { return net.make(); });
    Heard out;
    out.listen(source);
    source.start(u"box"_s, 1012);
    QTRY_COMPARE(source.health(), LineLink::Health::Up);
    FakeConnection *c = net.last();
    for (int i = 0; i < 25; ++i) c->send(QByteArray(4000, '1'));
    c->send("\n" + kRing);
    QTRY_COMPARE(c->waiting(), 0);
    QCoreApplication::processEvents();
    QCOMPARE(out.lines,
             (QStringList{"not a call 111111111111111111111111111111", "began 0 07700900123 to 0301234567 on SIP0"}));
}

void TstCallMonitor::notACallOnceAMinute() {
    VirtualClock clock;
    FakeNet net;
    CallMonitorSource source(clock, [&] { return net.make(); });
    Heard out;
    out.listen(source);
    source.start(u"box"_s, 1012);
    QTRY_COMPARE(source.health(), LineLink::Health::Up);
    net.last()->send("garbage 1\ngarbage 2\n");
    QTRY_COMPARE(net.last()->waiting(), 0);
    clock.advance(59'000);
    net.last()->send("garbage 3\n");
    QTRY_COMPARE(net.last()->waiting(), 0);
    clock.advance(1'001);
    net.last()->send("garbage 4\n");
    QTRY_COMPARE(net.last()->waiting(), 0);
    QCoreApplication::processEvents();
    QCOMPARE(out.lines, (QStringList{"not a call garbage 1", "not a call garbage 4"}));
}

void TstCallMonitor::boxClosesAndComesBack() {
    VirtualClock clock;
    FakeNet net;
    CallMonitorSource source(clock, [&] { return net.make(); });
    Heard out;
    out.listen(source);
    source.start(u"box"_s, 1012);
    QTRY_COMPARE(source.health(), LineLink::Health::Up);
    net.last()->send(kRing);
    QTRY_COMPARE(out.count(u"began"_s), 1);
    net.last()->hangUp();
    QTRY_COMPARE(source.health(), LineLink::Health::Lost);
    // The call the box can no longer end is ended with the connection's
    // next start; no try before the back-off's first wait.
    QCOMPARE(net.connects, 1);
    clock.advance(LineLink::kFirstRetryMs - 1);
    QCOMPARE(net.connects, 1);
    clock.advance(1);
    QTRY_COMPARE(source.health(), LineLink::Health::Up);
    QCOMPARE(net.connects, 2);
    QCOMPARE(out.lines, (QStringList{"began 0 07700900123 to 0301234567 on SIP0",
                                     u"lost "_s + QString::number(int(NetProblem::Closed)), "ended 0", "back"}));
}

void TstCallMonitor::boxRefusesForTwentySeconds() {
    VirtualClock clock;
    FakeNet net;
    CallMonitorSource source(clock, [&] { return net.make(); });
    Heard out;
    out.listen(source);
    source.start(u"box"_s, 1012);
    QTRY_COMPARE(source.health(), LineLink::Health::Up);
    net.answer = FakeNet::Answer::Refuse;
    net.last()->hangUp();
    QTRY_COMPARE(source.health(), LineLink::Health::Lost);
    // 20 s of refusals: tries 1, 2, 4 and 8 s apart, all refused, one loss said.
    clock.advance(20'000);
    QCOMPARE(net.connects, 5);
    QCOMPARE(source.link().retryInMs(), 16'000);
    // The next, 16 s after the one at 15 s: the box listens again by then.
    net.answer = FakeNet::Answer::Accept;
    clock.advance(10'999);
    QCOMPARE(net.connects, 5);
    clock.advance(1);
    QTRY_COMPARE(source.health(), LineLink::Health::Up);
    QCOMPARE(out.lines, (QStringList{u"lost "_s + QString::number(int(NetProblem::Closed)), "back"}));
}

// A connect that nothing answers is silence: given up after the time-out,
// tried again after the back-off.
void TstCallMonitor::boxSilentOnConnect() {
    VirtualClock clock;
    FakeNet net;
    net.answer = FakeNet::Answer::Silent;
    CallMonitorSource source(clock, [&] { return net.make(); });
    Heard out;
    out.listen(source);
    source.start(u"box"_s, 1012);
    QCOMPARE(source.health(), LineLink::Health::Connecting);
    clock.advance(LineLink::kConnectTimeoutMs - 1);
    QCOMPARE(source.health(), LineLink::Health::Connecting);
    clock.advance(1);
    QCOMPARE(source.health(), LineLink::Health::Lost);
    QCOMPARE(net.aborts, 1);
    net.answer = FakeNet::Answer::Accept;
    clock.advance(LineLink::kFirstRetryMs);
    QTRY_COMPARE(source.health(), LineLink::Health::Up);
    QCOMPARE(out.lines, (QStringList{u"lost "_s + QString::number(int(NetProblem::TimedOut)), "back"}));
}

void TstCallMonitor::restartedThreeTimesInARow() {
    VirtualClock clock;
    FakeNet net;
    CallMonitorSource source(clock, [&] { return net.make(); });
    Heard out;
    out.listen(source);
    source.start(u"box"_s, 1012);
    QTRY_COMPARE(source.health(), LineLink::Health::Up);
    for (int restart = 0; restart < 3; ++restart) {
        // It closes, refuses a while, then takes the connection again.
        net.answer = FakeNet::Answer::Refuse;
        net.last()->hangUp();
        QTRY_COMPARE(source.health(), LineLink::Health::Lost);
        clock.advance(5'000);
        net.answer = FakeNet::Answer::Accept;
        QVERIFY(clock.advanceUntil([&] { return source.health() == LineLink::Health::Up; }, 60'000));
        QTRY_COMPARE(source.health(), LineLink::Health::Up);
        net.last()->send(kRing);
        QTRY_COMPARE(out.count(u"began"_s), restart + 1);
    }
    QCOMPARE(out.count(u"lost"_s), 3);
    QCOMPARE(out.count(u"back"_s), 3);
}

void TstCallMonitor::steadyConnectionStartsTheBackOffAfresh() {
    VirtualClock clock;
    FakeNet net;
    CallMonitorSource source(clock, [&] { return net.make(); });
    source.start(u"box"_s, 1012);
    QTRY_COMPARE(source.health(), LineLink::Health::Up);
    // Closed at once after each connect: the waits double.
    net.last()->hangUp();
    QTRY_COMPARE(source.health(), LineLink::Health::Lost);
    QCOMPARE(source.link().retryInMs(), 1'000);
    clock.advance(1'000);
    QTRY_COMPARE(source.health(), LineLink::Health::Up);
    net.last()->hangUp();
    QTRY_COMPARE(source.health(), LineLink::Health::Lost);
    QCOMPARE(source.link().retryInMs(), 2'000);
    clock.advance(2'000);
    QTRY_COMPARE(source.health(), LineLink::Health::Up);
    // Held for a minute: the next wait is the first again.
    clock.advance(LineLink::kSteadyMs);
    net.last()->hangUp();
    QTRY_COMPARE(source.health(), LineLink::Health::Lost);
    QCOMPARE(source.link().retryInMs(), 1'000);
}

// Through the plugin to a loopback peer: the lines arrive, keep-alive is on
// with short intervals, and the peer going away is a loss.
void TstCallMonitor::realSocket() {
    Phrase why;
    setPluginDirs({QStringLiteral(KLAXOR_PLUGIN_DIR)});
    NetFactory *factory = netFactory(&why);
    QVERIFY2(factory, qPrintable(why.source()));
    QTcpServer box;
    QVERIFY(box.listen(QHostAddress::LocalHost));
    CallMonitorSource source(systemClock(), [factory] { return factory->connection(); });
    Heard out;
    out.listen(source);
    source.start(u"127.0.0.1"_s, box.serverPort());
    QTRY_VERIFY(box.hasPendingConnections());
    QTcpSocket *peer = box.nextPendingConnection();
    QTRY_COMPARE(source.health(), LineLink::Health::Up);
    const int fd = int(source.link().connection()->descriptor());
    int on = 0, idle = 0, interval = 0, count = 0;
    socklen_t n = sizeof(int);
    QCOMPARE(::getsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, &n), 0);
    QCOMPARE(::getsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, &n), 0);
    QCOMPARE(::getsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, &n), 0);
    QCOMPARE(::getsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, &n), 0);
    const KeepAlive wanted;
    QCOMPARE(on, 1);
    QCOMPARE(idle, wanted.idleSeconds);
    QCOMPARE(interval, wanted.intervalSeconds);
    QCOMPARE(count, wanted.count);
    peer->write(kRing);
    QTRY_COMPARE(out.count(u"began"_s), 1);
    // The box restarts: closed, then refused until it listens again.
    const quint16 port = box.serverPort();
    peer->close();
    box.close();
    QTRY_COMPARE(source.health(), LineLink::Health::Lost);
    QVERIFY(box.listen(QHostAddress::LocalHost, port));
    QTRY_COMPARE_WITH_TIMEOUT(source.health(), LineLink::Health::Up, 15'000);
    QCOMPARE(out.count(u"lost"_s), 1);
    QCOMPARE(out.count(u"back"_s), 1);
}

QTEST_MAIN(TstCallMonitor)
#include "tst_callmonitor.moc"
