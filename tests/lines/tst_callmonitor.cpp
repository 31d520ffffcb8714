// The call monitor as a call source: its lines through the source, the box
// restarting, refusing, going silent (back-off on the virtual clock), and a
// real socket to a peer that plays the box.
#include "lines/network/callmonitorsource.h"

#include "core/plugins.h"
#include "support/fakenet.h"
#include "support/sourcelog.h"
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
        QObject::connect(&s, &CallMonitorSource::callHeard, [this](const NetworkCall &c) {
            lines << QStringLiteral("began %1 %2%3 to %4 on %5")
                         .arg(c.id, c.number, c.withheld ? QStringLiteral("(withheld)") : QString(), c.called, c.line);
        });
        QObject::connect(&s, &CallMonitorSource::answeredElsewhere, [this](const QString &id, const QString &ext) {
            lines << u"answered "_s + id + u" by "_s + ext;
        });
        QObject::connect(&s, &CallMonitorSource::callEnded, [this](const QString &id) { lines << u"ended "_s + id; });
        QObject::connect(&s, &CallMonitorSource::strayLine,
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
    void asCallSource_data();
    void asCallSource();
    void healthAndWhy();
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
    QTest::newRow("ring") << all << kRing << QStringList{"began 1 07700900123 to 0301234567 on SIP0"};
    QTest::newRow("withheld caller") << all << QByteArray("03.01.27 14:05:09;RING;1;;555;POTS;\r\n")
                                     << QStringList{"began 1 (withheld) to 555 on POTS"};
    QTest::newRow("answered by a phone, then ended")
        << all << kRing + "03.01.27 14:05:15;CONNECT;0;1;07700900123;\n03.01.27 14:07:15;DISCONNECT;0;120;\n"
        << QStringList{"began 1 07700900123 to 0301234567 on SIP0", "answered 1 by 1", "ended 1"};
    QTest::newRow("taken by the answering machine")
        << all << kRing + "03.01.27 14:05:40;CONNECT;0;40;07700900123;\n03.01.27 14:06:40;DISCONNECT;0;60;\n"
        << QStringList{"began 1 07700900123 to 0301234567 on SIP0", "ended 1"};
    QTest::newRow("outgoing call is none")
        << all
        << QByteArray("03.01.27 14:06:00;CALL;3;10;555;07700900123;SIP1;\n03.01.27 14:06:05;CONNECT;3;10;"
                      "07700900123;\n03.01.27 14:07:00;DISCONNECT;3;55;\n")
        << QStringList{};
    QTest::newRow("malformed line") << all << QByteArray("03.01.27 14:05:09;HOLD;0;1;\n")
                                    << QStringList{"not a call 03.01.27 14:05:09;HOLD;0;1;"};
    QTest::newRow("empty lines") << all << QByteArray("\n\r\n\n") << QStringList{};
    QTest::newRow("watched called number, written otherwise")
        << QStringList{"+49 30 1234567"} << kRing << QStringList{"began 1 07700900123 to 0301234567 on SIP0"};
    QTest::newRow("unwatched called number, and its later lines")
        << QStringList{"0309999999"}
        << kRing + "03.01.27 14:05:15;CONNECT;0;1;07700900123;\n03.01.27 14:07:15;DISCONNECT;0;120;\n"
        << QStringList{};
    QTest::newRow("a line split across reads")
        << all << QByteArray("03.01.27 14:05:09;RI") + QByteArray("NG;2;5551212;555;ISDN;\n")
        << QStringList{"began 1 5551212 to 555 on ISDN"};
    // The box gives a call's slot to the next one: each is a call of its own.
    QTest::newRow("the next call in the same slot")
        << all << kRing + "03.01.27 14:05:30;DISCONNECT;0;0;\n03.01.27 14:06:00;RING;0;5551212;0301234567;SIP0;\n"
        << QStringList{"began 1 07700900123 to 0301234567 on SIP0", "ended 1", "began 2 5551212 to 0301234567 on SIP0"};
    QTest::newRow("a RING in a slot still open ends its call")
        << all << kRing + "03.01.27 14:06:00;RING;0;5551212;0301234567;SIP0;\n"
        << QStringList{"began 1 07700900123 to 0301234567 on SIP0", "ended 1", "began 2 5551212 to 0301234567 on SIP0"};
    QTest::newRow("answered by an extension outside the default range")
        << all << kRing + "03.01.27 14:05:15;CONNECT;0;45;07700900123;\n"
        << QStringList{"began 1 07700900123 to 0301234567 on SIP0", "answered 1 by 45"};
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
    QTRY_COMPARE(source.link().health(), LineLink::Health::Up);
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

void TstCallMonitor::asCallSource_data() {
    QTest::addColumn<QString>("ignore");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("said");
    const QString machines = u"40-44"_s;
    QTest::newRow("a caller") << machines << kRing << QStringList{"began 1", "caller 1 07700900123 at 0103 1405"};
    QTest::newRow("withheld") << machines << QByteArray("03.01.27 14:05:09;RING;4;;555;POTS;\n")
                              << QStringList{"began 1", "caller 1 private at 0103 1405"};
    QTest::newRow("answered by a phone")
        << machines << kRing + "03.01.27 14:05:15;CONNECT;0;1;07700900123;\n03.01.27 14:07:15;DISCONNECT;0;120;\n"
        << QStringList{"began 1", "caller 1 07700900123 at 0103 1405", "answered 1 by 1", "ended 1"};
    QTest::newRow("taken by an extension the user names no phone")
        << u"40-44, 5"_s << kRing + "03.01.27 14:05:15;CONNECT;0;5;07700900123;\n"
        << QStringList{"began 1", "caller 1 07700900123 at 0103 1405"};
    QTest::newRow("no extension ignored")
        << QString() << kRing + "03.01.27 14:05:15;CONNECT;0;40;07700900123;\n"
        << QStringList{"began 1", "caller 1 07700900123 at 0103 1405", "answered 1 by 40"};
    QTest::newRow("a line of no shape, its control characters left out")
        << machines << QByteArray("03.01.27 14:05:09;HOLD;\x1b[2J;\n")
        << QStringList{"told [Not a call (03.01.27 14:05:09;HOLD;[2J;)] "};
}

void TstCallMonitor::asCallSource() {
    QFETCH(QString, ignore);
    QFETCH(QByteArray, input);
    QFETCH(QStringList, said);
    VirtualClock clock;
    FakeNet net;
    CallMonitorSource source(clock, [&] { return net.make(); });
    source.setAnsweredIgnore(ignore);
    source.start(u"fritz.box"_s, CallMonitorSource::kDefaultPort);
    QTRY_COMPARE(source.health(), CallSource::Health::Up);
    SourceLog out;
    out.listen(source);
    net.last()->send(input);
    QTRY_COMPARE(net.last()->waiting(), 0);
    QCoreApplication::processEvents();
    QCOMPARE(out.lines, said);
}

// Up and down as a call source says it, with why, and each change told
// once with its event.
void TstCallMonitor::healthAndWhy() {
    VirtualClock clock;
    FakeNet net;
    CallMonitorSource source(clock, [&] { return net.make(); });
    SourceLog out;
    out.listen(source);
    QCOMPARE(source.health(), CallSource::Health::Off);
    QCOMPARE(source.kind(), u"callmonitor"_s);
    source.start(u"fritz.box"_s, CallMonitorSource::kDefaultPort);
    QCOMPARE(source.health(), CallSource::Health::Starting);
    QTRY_COMPARE(source.health(), CallSource::Health::Up);
    QVERIFY(source.why().isEmpty());
    net.answer = FakeNet::Answer::Refuse;
    net.last()->hangUp();
    QTRY_COMPARE(source.health(), CallSource::Health::Down);
    QCOMPARE(source.why().source(), u"closed by the other end"_s);
    // Refused again and again: down all along, said once.
    clock.advance(8'000);
    QCOMPARE(source.why().source(), u"closed by the other end"_s);
    net.answer = FakeNet::Answer::Accept;
    QVERIFY(clock.advanceUntil([&] { return source.health() == CallSource::Health::Up; }, 60'000));
    QVERIFY(source.why().isEmpty());
    source.stop();
    QCOMPARE(source.health(), CallSource::Health::Off);
    const auto h = &SourceLog::health;
    QCOMPARE(out.lines,
             (QStringList{h(CallSource::Health::Starting), h(CallSource::Health::Up),
                          "told [Call monitor lost: closed by the other end] callmonitor-lost",
                          h(CallSource::Health::Down), h(CallSource::Health::Up),
                          "told [Call monitor back: fritz.box:1012] callmonitor-back", h(CallSource::Health::Off)}));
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
    QTRY_COMPARE(source.link().health(), LineLink::Health::Up);
    FakeConnection *c = net.last();
    for (int i = 0; i < 25; ++i) c->send(QByteArray(4000, '1'));
    c->send("\n" + kRing);
    QTRY_COMPARE(c->waiting(), 0);
    QCoreApplication::processEvents();
    QCOMPARE(out.lines,
             (QStringList{"not a call 111111111111111111111111111111", "began 1 07700900123 to 0301234567 on SIP0"}));
}

void TstCallMonitor::notACallOnceAMinute() {
    VirtualClock clock;
    FakeNet net;
    CallMonitorSource source(clock, [&] { return net.make(); });
    Heard out;
    out.listen(source);
    source.start(u"box"_s, 1012);
    QTRY_COMPARE(source.link().health(), LineLink::Health::Up);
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
    QTRY_COMPARE(source.link().health(), LineLink::Health::Up);
    net.last()->send(kRing);
    QTRY_COMPARE(out.count(u"began"_s), 1);
    net.last()->hangUp();
    QTRY_COMPARE(source.link().health(), LineLink::Health::Lost);
    // The call the box can no longer end is ended with the connection's
    // next start; no try before the back-off's first wait.
    QCOMPARE(net.connects, 1);
    clock.advance(LineLink::kFirstRetryMs - 1);
    QCOMPARE(net.connects, 1);
    clock.advance(1);
    QTRY_COMPARE(source.link().health(), LineLink::Health::Up);
    QCOMPARE(net.connects, 2);
    QCOMPARE(out.lines, (QStringList{"began 1 07700900123 to 0301234567 on SIP0",
                                     u"lost "_s + QString::number(int(NetProblem::Closed)), "ended 1", "back"}));
}

void TstCallMonitor::boxRefusesForTwentySeconds() {
    VirtualClock clock;
    FakeNet net;
    CallMonitorSource source(clock, [&] { return net.make(); });
    Heard out;
    out.listen(source);
    source.start(u"box"_s, 1012);
    QTRY_COMPARE(source.link().health(), LineLink::Health::Up);
    net.answer = FakeNet::Answer::Refuse;
    net.last()->hangUp();
    QTRY_COMPARE(source.link().health(), LineLink::Health::Lost);
    // 20 s of refusals: tries 1, 2, 4 and 8 s apart, all refused, one loss said.
    clock.advance(20'000);
    QCOMPARE(net.connects, 5);
    QCOMPARE(source.link().retryInMs(), 16'000);
    // The next, 16 s after the one at 15 s: the box listens again by then.
    net.answer = FakeNet::Answer::Accept;
    clock.advance(10'999);
    QCOMPARE(net.connects, 5);
    clock.advance(1);
    QTRY_COMPARE(source.link().health(), LineLink::Health::Up);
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
    QCOMPARE(source.link().health(), LineLink::Health::Connecting);
    clock.advance(LineLink::kConnectTimeoutMs - 1);
    QCOMPARE(source.link().health(), LineLink::Health::Connecting);
    clock.advance(1);
    QCOMPARE(source.link().health(), LineLink::Health::Lost);
    QCOMPARE(net.aborts, 1);
    net.answer = FakeNet::Answer::Accept;
    clock.advance(LineLink::kFirstRetryMs);
    QTRY_COMPARE(source.link().health(), LineLink::Health::Up);
    QCOMPARE(out.lines, (QStringList{u"lost "_s + QString::number(int(NetProblem::TimedOut)), "back"}));
}

void TstCallMonitor::restartedThreeTimesInARow() {
    VirtualClock clock;
    FakeNet net;
    CallMonitorSource source(clock, [&] { return net.make(); });
    Heard out;
    out.listen(source);
    source.start(u"box"_s, 1012);
    QTRY_COMPARE(source.link().health(), LineLink::Health::Up);
    for (int restart = 0; restart < 3; ++restart) {
        // It closes, refuses a while, then takes the connection again.
        net.answer = FakeNet::Answer::Refuse;
        net.last()->hangUp();
        QTRY_COMPARE(source.link().health(), LineLink::Health::Lost);
        clock.advance(5'000);
        net.answer = FakeNet::Answer::Accept;
        QVERIFY(clock.advanceUntil([&] { return source.link().health() == LineLink::Health::Up; }, 60'000));
        QTRY_COMPARE(source.link().health(), LineLink::Health::Up);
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
    QTRY_COMPARE(source.link().health(), LineLink::Health::Up);
    // Closed at once after each connect: the waits double.
    net.last()->hangUp();
    QTRY_COMPARE(source.link().health(), LineLink::Health::Lost);
    QCOMPARE(source.link().retryInMs(), 1'000);
    clock.advance(1'000);
    QTRY_COMPARE(source.link().health(), LineLink::Health::Up);
    net.last()->hangUp();
    QTRY_COMPARE(source.link().health(), LineLink::Health::Lost);
    QCOMPARE(source.link().retryInMs(), 2'000);
    clock.advance(2'000);
    QTRY_COMPARE(source.link().health(), LineLink::Health::Up);
    // Held for a minute: the next wait is the first again.
    clock.advance(LineLink::kSteadyMs);
    net.last()->hangUp();
    QTRY_COMPARE(source.link().health(), LineLink::Health::Lost);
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
    QTRY_COMPARE(source.link().health(), LineLink::Health::Up);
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
    QTRY_COMPARE(source.link().health(), LineLink::Health::Lost);
    QVERIFY(box.listen(QHostAddress::LocalHost, port));
    QTRY_COMPARE_WITH_TIMEOUT(source.link().health(), LineLink::Health::Up, 15'000);
    QCOMPARE(out.count(u"lost"_s), 1);
    QCOMPARE(out.count(u"back"_s), 1);
}

QTEST_MAIN(TstCallMonitor)
#include "tst_callmonitor.moc"
