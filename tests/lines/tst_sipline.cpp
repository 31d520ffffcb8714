// The SIP line against real peers on loopback: baresip calls, kamailio
// registers and proxies. Klaxor's own timing (the ring limit, the early
// decline, the back-off, the not-a-call summary) runs on the virtual clock;
// SIP's own traffic on the wall clock, waited for by what it brings.

#include "lines/sip/sipline.h"
#include "settings/store.h"
#include "support/sippeers.h"
#include "support/virtualclock.h"

#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>

using namespace klaxor;
using namespace klaxor::test;

namespace {

struct Ended {
    QString callId;
    SipLine::Ended how;
    int cause;
    QString reason;
};

struct Line {
    VirtualClock clock;
    QStringList log;
    QList<SipCaller> began;
    QList<Ended> ended;
    QList<SipLine::Health> health;
    SipLine line{clock};
    Line() {
        QObject::connect(&line, &SipLine::logLine, &line, [this](const Phrase &p) { log << p.source(); });
        QObject::connect(&line, &SipLine::callBegan, &line, [this](const SipCaller &c) { began << c; });
        QObject::connect(&line, &SipLine::callEnded, &line,
                         [this](const QString &id, SipLine::Ended how, int cause, const QString &reason) {
                             ended << Ended{id, how, cause, reason};
                         });
        QObject::connect(&line, &SipLine::healthChanged, &line,
                         [this](SipLine::Health h, int, const QString &) { health << h; });
    }
    bool waitBegan(qsizetype n, int ms = 10000) {
        QElapsedTimer t;
        t.start();
        while (began.size() < n && t.elapsed() < ms) QTest::qWait(20);
        return began.size() >= n;
    }
    bool waitEnded(qsizetype n, int ms = 10000) {
        QElapsedTimer t;
        t.start();
        while (ended.size() < n && t.elapsed() < ms) QTest::qWait(20);
        return ended.size() >= n;
    }
};

SipLine::Config direct(quint16 port, const QStringList &peers) {
    SipLine::Config c;
    c.stack.aor = QStringLiteral("sip:klaxor@127.0.0.1");
    c.stack.localAddress = QStringLiteral("127.0.0.1");
    c.stack.localPort = port;
    c.stack.peers = peers;
    return c;
}

QString callUri(quint16 port, const QString &user = QStringLiteral("klaxor")) {
    return QStringLiteral("sip:%1@127.0.0.1:%2").arg(user).arg(port);
}

// A scanner's INVITE, as sipvicious sends them, from a socket of the test's.
QByteArray scannerInvite(quint16 from, quint16 to, const QString &user, int n) {
    return QStringLiteral("INVITE sip:%1@127.0.0.1:%2 SIP/2.0\r\n"
                          "Via: SIP/2.0/UDP 127.0.0.1:%3;branch=z9hG4bK-scan%4;rport\r\n"
                          "Max-Forwards: 70\r\nFrom: \"sipvicious\"<sip:100@1.1.1.1>;tag=%4\r\n"
                          "To: \"sipvicious\"<sip:%1@127.0.0.1>\r\nCall-ID: scan-%4\r\nCSeq: 1 INVITE\r\n"
                          "Contact: <sip:100@127.0.0.1:%3>\r\nContent-Length: 0\r\n\r\n")
        .arg(user)
        .arg(to)
        .arg(from)
        .arg(n)
        .toUtf8();
}

}  // namespace

class TstSipLine : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { SipLine::setPluginDir(QStringLiteral(KLAXOR_SIP_PLUGIN_DIR)); }
    void directCall_data();
    void directCall();
    void secondCaller();
    void ringEnds_data();
    void ringEnds();
    void unlistedPeer();
    void scannerFlood();
    void contactKept();
};

void TstSipLine::directCall_data() {
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("withheld");
    QTest::newRow("display name and number") << "\"Alice Example\" <sip:5551234@127.0.0.1>;regint=0"
                                             << "5551234"
                                             << "Alice Example" << false;
    QTest::newRow("international number") << "<sip:+441632960123@127.0.0.1>;regint=0"
                                          << "+441632960123"
                                          << "" << false;
    QTest::newRow("anonymous") << "\"Anonymous\" <sip:anonymous@anonymous.invalid>;regint=0"
                               << ""
                               << "" << true;
    QTest::newRow("no digits") << "\"Bob\" <sip:bob@127.0.0.1>;regint=0"
                               << ""
                               << "Bob" << true;
}

// Heard, rung along with, never answered; the caller's CANCEL ends it.
void TstSipLine::directCall() {
    QFETCH(QString, account);
    QFETCH(QString, number);
    QFETCH(QString, name);
    QFETCH(bool, withheld);
    Baresip caller(account);
    QVERIFY(caller.ready());
    Line l;
    const quint16 port = freeSipPorts(1);
    QVERIFY(l.line.start(direct(port, {QStringLiteral("127.0.0.1")})));
    QCOMPARE(l.line.health(), SipLine::Health::Listening);
    caller.dial(callUri(port));
    QVERIFY(l.waitBegan(1));
    QCOMPARE(l.began[0].number, number);
    QCOMPARE(l.began[0].name, name);
    QCOMPARE(l.began[0].withheld, withheld);
    QVERIFY(!l.began[0].callId.isEmpty());
    QVERIFY2(caller.waitFor(QStringLiteral("CALL_RINGING")), qPrintable(caller.events().join(u' ')));
    QCOMPARE(l.line.ringing(), 1);
    caller.hangup();
    QVERIFY(l.waitEnded(1));
    QCOMPARE(l.ended[0].callId, l.began[0].callId);
    QCOMPARE(l.ended[0].how, SipLine::Ended::Cancelled);
    QCOMPARE(l.line.ringing(), 0);
    QVERIFY(caller.waitFor(QStringLiteral("CALL_CLOSED")));
    QVERIFY2(!caller.events().contains(QStringLiteral("CALL_ESTABLISHED")), qPrintable(caller.events().join(u' ')));
    QCOMPARE(l.began.size(), 1);
}

// A second caller while the first rings is a second call.
void TstSipLine::secondCaller() {
    Baresip first(QStringLiteral("\"First\" <sip:1001@127.0.0.1>;regint=0"));
    Baresip second(QStringLiteral("\"Second\" <sip:1002@127.0.0.1>;regint=0"));
    QVERIFY(first.ready() && second.ready());
    Line l;
    const quint16 port = freeSipPorts(1);
    QVERIFY(l.line.start(direct(port, {QStringLiteral("127.0.0.1")})));
    first.dial(callUri(port));
    QVERIFY(l.waitBegan(1));
    second.dial(callUri(port));
    QVERIFY(l.waitBegan(2));
    QCOMPARE(l.began[0].number, QStringLiteral("1001"));
    QCOMPARE(l.began[1].number, QStringLiteral("1002"));
    QVERIFY(l.began[0].callId != l.began[1].callId);
    QCOMPARE(l.line.ringing(), 2);
    first.hangup();
    QVERIFY(l.waitEnded(1));
    QCOMPARE(l.ended[0].callId, l.began[0].callId);
    QCOMPARE(l.line.ringing(), 1);
}

void TstSipLine::ringEnds_data() {
    QTest::addColumn<int>("declineSecs");
    QTest::addColumn<qint64>("endsAtMs");
    QTest::addColumn<int>("how");
    QTest::newRow("ring limit") << 0 << qint64(600000) << int(SipLine::Ended::RingLimit);
    QTest::newRow("declined for voicemail") << 20 << qint64(20000) << int(SipLine::Ended::Declined);
}

// A call nobody answers ends with 480 at Klaxor's own limit, or sooner when
// the user has it declined; not a moment before.
void TstSipLine::ringEnds() {
    QFETCH(int, declineSecs);
    QFETCH(qint64, endsAtMs);
    QFETCH(int, how);
    Baresip caller(QStringLiteral("<sip:5550100@127.0.0.1>;regint=0"));
    QVERIFY(caller.ready());
    Line l;
    const quint16 port = freeSipPorts(1);
    SipLine::Config config = direct(port, {QStringLiteral("127.0.0.1")});
    config.declineSecs = declineSecs;
    QVERIFY(l.line.start(config));
    caller.dial(callUri(port));
    QVERIFY(l.waitBegan(1));
    QVERIFY(caller.waitFor(QStringLiteral("CALL_RINGING")));
    l.clock.advance(endsAtMs - 1);
    QCOMPARE(l.ended.size(), 0);
    QCOMPARE(l.line.ringing(), 1);
    l.clock.advance(1);
    QCOMPARE(l.ended.size(), 1);
    QCOMPARE(int(l.ended[0].how), how);
    QVERIFY(caller.waitFor(QStringLiteral("CALL_CLOSED")));
    const QJsonObject closed = caller.last(QStringLiteral("CALL_CLOSED"));
    QVERIFY2(closed.value(QStringLiteral("param")).toString().contains(QStringLiteral("480")),
             qPrintable(QJsonDocument(closed).toJson()));
}

// Direct calls count only from the peers listed.
void TstSipLine::unlistedPeer() {
    Baresip caller(QStringLiteral("<sip:5550101@127.0.0.1>;regint=0"));
    QVERIFY(caller.ready());
    Line l;
    const quint16 port = freeSipPorts(1);
    QVERIFY(l.line.start(direct(port, {QStringLiteral("192.0.2.7")})));
    caller.dial(callUri(port));
    QVERIFY(caller.waitFor(QStringLiteral("CALL_CLOSED")));
    QVERIFY(caller.last(QStringLiteral("CALL_CLOSED")).value(QStringLiteral("param")).toString().contains(u"403"));
    QTRY_COMPARE(l.line.notCalls(), 1);
    QCOMPARE(l.began.size(), 0);
    QCOMPARE(l.log.filter(QStringLiteral("INVITEs not for this line")).size(), 1);
}

// With a registration, only INVITEs to the contact's own user count: a
// scanner's flood to other users is no call, said at most once a minute,
// and a real call among it is heard.
void TstSipLine::scannerFlood() {
    Line l;
    const quint16 port = freeSipPorts(1);
    SipLine::Config config = direct(port, {});
    // A registrar that is not there: the line still takes its own calls.
    config.stack.registrar = QStringLiteral("sip:127.0.0.1:%1").arg(freeSipPorts(1));
    config.stack.contactUser = QStringLiteral("kq7z3x9w2");
    QVERIFY(l.line.start(config));
    QUdpSocket scanner;
    QVERIFY(scanner.bind(QHostAddress::LocalHost, 0));
    constexpr int kFlood = 10000;
    for (int i = 0; i < kFlood; ++i) {
        scanner.writeDatagram(scannerInvite(scanner.localPort(), port, QStringLiteral("100"), i),
                              QHostAddress::LocalHost, port);
        if (i % 500 == 0) QTest::qWait(5);  // leave room in the socket's buffer
    }
    Baresip caller(QStringLiteral("<sip:5550102@127.0.0.1>;regint=0"));
    QVERIFY(caller.ready());
    caller.dial(callUri(port, config.stack.contactUser));
    QVERIFY(l.waitBegan(1, 30000));
    QCOMPARE(l.began[0].number, QStringLiteral("5550102"));
    // Most of the flood arrives; UDP may drop some on a busy machine.
    QTRY_VERIFY_WITH_TIMEOUT(l.line.notCalls() > kFlood / 2, 30000);
    QCOMPARE(l.began.size(), 1);
    QTest::qWait(500);
    const int before = int(l.log.filter(QStringLiteral("INVITEs not for this line")).size());
    QCOMPARE(before, 1);
    l.clock.advance(60000);
    const QStringList said = l.log.filter(QStringLiteral("INVITEs not for this line"));
    QVERIFY2(said.size() <= 2, qPrintable(said.join(u'\n')));
}

// The contact's user part is made once and kept.
void TstSipLine::contactKept() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Klaxor.conf"));
    QString first;
    {
        SettingsStore store(path);
        first = SipLine::contactUser(store);
    }
    SettingsStore again(path);
    QCOMPARE(SipLine::contactUser(again), first);
    QVERIFY(first.size() >= 16);
    QTemporaryDir other;
    SettingsStore elsewhere(other.filePath(QStringLiteral("Klaxor.conf")));
    QVERIFY(SipLine::contactUser(elsewhere) != first);
}

QTEST_GUILESS_MAIN(TstSipLine)
#include "tst_sipline.moc"
