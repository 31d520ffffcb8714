// The SIP line against real peers on loopback: baresip calls, kamailio
// registers and proxies. Klaxor's own timing (the ring limit, the early
// decline, the back-off, the not-a-call summary) runs on the virtual clock;
// SIP's own traffic on the wall clock, waited for by what it brings.

#include "lines/sip/sipline.h"
#include "settings/store.h"
#include "support/sippeers.h"
#include "support/virtualclock.h"

#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTemporaryFile>

#include <QTest>
#include <QUdpSocket>
#include <atomic>
#include <csignal>
#include <thread>
#include <unistd.h>

using namespace klaxor;
using namespace klaxor::test;
using namespace Qt::StringLiterals;

namespace {

// One callEnded signal kept as a value, its fields in the order of the signal's arguments, since
// Line fills it by position. The tests read it after their waits, so an end that arrives early is
// not missed.
struct Ended {
    QString callId;
    SipLine::Ended how;
    // 0 when the CANCEL brought no cause, as registeredCall expects; 200 when the proxy says that
    // another phone took the call.
    int cause;
    QString reason;
};

// A SipLine together with everything it signalled, in order of arrival. The lists only grow, so
// index 0 stays the first call however late a test looks. A test drives time through clock and
// reads the lists after a wait that runs the event loop.
struct Line {
    // Declared before line, which is built from it. Members go in reverse order, so the line is
    // destroyed first, while the clock and the lists its slots write to still exist.
    VirtualClock clock;
    QStringList log;
    QList<SipCaller> began;
    QList<Ended> ended;
    QList<SipLine::Health> health;
    SipLine line{clock};
    // Connected before any test can call start(), so the first health change and the first log
    // line are recorded too. The slots capture this, so a Line stays where it was built.
    Line() {
        // The tests filter the log by this source text, which already carries its filled-in
        // values: scannerFlood finds the count of INVITEs in it.
        QObject::connect(&line, &SipLine::logLine, &line, [this](const Phrase &p) { log << p.source(); });
        QObject::connect(&line, &SipLine::callBegan, &line, [this](const SipCaller &c) { began << c; });
        QObject::connect(&line, &SipLine::callEnded, &line,
                         [this](const QString &id, SipLine::Ended how, int cause, const QString &reason) {
                             ended << Ended{id, how, cause, reason};
                         });
        QObject::connect(&line, &SipLine::healthChanged, &line,
                         [this](SipLine::Health h, int, const QString &) { health << h; });
    }
    // Waits on the wall clock, since a real peer's packets take real time while the virtual clock
    // stands still. qWait runs the event loop, without which the line's signals would not be
    // delivered here. More than n calls also pass, so a test that allows no extra call compares
    // began.size() itself.
    bool waitBegan(qsizetype n, int ms = 30000) {
        QElapsedTimer t;
        t.start();
        while (began.size() < n && t.elapsed() < ms) QTest::qWait(20);
        return began.size() >= n;
    }
    // The counterpart of waitBegan for ends: true as soon as n are recorded, false after ms of
    // wall time. Where an end comes from the virtual clock, ringEnds checks the list directly
    // instead.
    bool waitEnded(qsizetype n, int ms = 30000) {
        QElapsedTimer t;
        t.start();
        while (ended.size() < n && t.elapsed() < ms) QTest::qWait(20);
        return ended.size() >= n;
    }
};

// A line without a registrar: calls are taken from the addresses in peers. registered() starts
// from this with an empty list and adds the account, so a change here reaches the registered tests
// as well.
SipLine::Config direct(quint16 port, const QStringList &peers) {
    SipLine::Config c;
    c.stack.aor = QStringLiteral("sip:klaxor@127.0.0.1");
    c.stack.localAddress = QStringLiteral("127.0.0.1");
    c.stack.localPort = port;
    c.stack.peers = peers;
    return c;
}

// The address a caller dials to reach the line directly, past any proxy. scannerFlood passes the
// contact's user, because with a registration the default one would not count as a call.
QString callUri(quint16 port, const QString &user = QStringLiteral("klaxor")) {
    return QStringLiteral("sip:%1@127.0.0.1:%2").arg(user).arg(port);
}

// A scanner's INVITE, as sipvicious sends them, from a socket of the test's.
QByteArray scannerInvite(quint16 from, quint16 to, const QString &user, int n) {
    // The number n goes into the branch, the tag and the Call-ID, so each INVITE is a new request
    // and not a retransmission of the last: 7 gives scan7, 7 and scan-7. arg() fills the lowest
    // marker left at each step, so the calls below must keep the order user, to, from, n.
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

// One request from a socket of the test's, and the reply to it.
QByteArray ask(quint16 port, const QString &method) {
    // A port of its own for each call, picked by the system and written into the Via below. If the
    // bind fails the result is empty, which fails the caller's startsWith check.
    QUdpSocket peer;
    if (!peer.bind(QHostAddress::LocalHost, 0)) return {};
    // The method stands both in the request line and in CSeq, where SIP requires the same name;
    // arg() replaces both places at once. Call-ID and branch are fixed, so a second ask() to the
    // same line would repeat the first one's identifiers.
    const QByteArray request = QStringLiteral("%1 sip:klaxor@127.0.0.1:%2 SIP/2.0\r\n"
                                              "Via: SIP/2.0/UDP 127.0.0.1:%3;branch=z9hG4bK-other1;rport\r\n"
                                              "Max-Forwards: 70\r\nFrom: <sip:100@127.0.0.1>;tag=o1\r\n"
                                              "To: <sip:klaxor@127.0.0.1>\r\nCall-ID: other-1\r\nCSeq: 1 %1\r\n"
                                              "Content-Length: 0\r\n\r\n")
                                   .arg(method)
                                   .arg(port)
                                   .arg(peer.localPort())
                                   .toUtf8();
    peer.writeDatagram(request, QHostAddress::LocalHost, port);
    QByteArray reply;
    QElapsedTimer t;
    t.start();
    // Takes the first datagram and stops. After ten seconds of silence the reply stays empty.
    // qWait keeps this thread's event loop running meanwhile, so a line living on it can do its
    // part of the answer.
    while (reply.isEmpty() && t.elapsed() < 10000) {
        if (peer.hasPendingDatagrams()) {
            reply.resize(qsizetype(peer.pendingDatagramSize()));
            peer.readDatagram(reply.data(), reply.size());
        } else {
            QTest::qWait(20);
        }
    }
    return reply;
}

}  // namespace

// Each slot builds its own line and peers on free ports, so the tests do not lean on one another's
// calls. A slot ending in _data fills the table for the slot of the same name, which QTest then
// runs once for each row.
class TstSipLine : public QObject {
    Q_OBJECT
private slots:
    void directCall_data();
    void directCall();
    void secondCaller();
    void ringEnds_data();
    void ringEnds();
    void unlistedPeer();
    void scannerFlood();
    void contactKept();
    void sameCallId();
    void otherRequests_data();
    void otherRequests();
    void processLeftAlone();
    void traceMasked();
    void registeredCall_data();
    void registeredCall();
    void forkAnsweredElsewhere();
    void wrongPassword();
    void backOff();
    void registrarLost();
    void tls_data();
    void tls();
};

// Each account becomes the caller's From, and the other columns are what the line should make of
// it. A user part without digits gives no number and counts as withheld, but a real display name
// is kept: Bob stays "Bob", while "Anonymous" becomes an empty name. regint=0 keeps baresip from
// registering.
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
    // Without a registrar there is nothing to wait for: the line is Listening as soon as start()
    // returns.
    QCOMPARE(l.line.health(), SipLine::Health::Listening);
    caller.dial(callUri(port));
    QVERIFY(l.waitBegan(1));
    QCOMPARE(l.began[0].number, number);
    QCOMPARE(l.began[0].name, name);
    QCOMPARE(l.began[0].withheld, withheld);
    QVERIFY(!l.began[0].callId.isEmpty());
    // callBegan is the line's own view; this event shows that the caller was told as well. On
    // failure the events seen so far are printed.
    QVERIFY2(caller.waitFor(QStringLiteral("CALL_RINGING")), qPrintable(caller.events().join(u' ')));
    QCOMPARE(l.line.ringing(), 1);
    caller.hangup();
    QVERIFY(l.waitEnded(1));
    QCOMPARE(l.ended[0].callId, l.began[0].callId);
    QCOMPARE(l.ended[0].how, SipLine::Ended::Cancelled);
    QCOMPARE(l.line.ringing(), 0);
    QVERIFY(caller.waitFor(QStringLiteral("CALL_CLOSED")));
    // Checked only after CALL_CLOSED, when the call's whole history is in: an answer at any point
    // of it would have left CALL_ESTABLISHED among the events.
    QVERIFY2(!caller.events().contains(QStringLiteral("CALL_ESTABLISHED")), qPrintable(caller.events().join(u' ')));
    QCOMPARE(l.began.size(), 1);
}

// A second caller while the first rings is a second call.
void TstSipLine::secondCaller() {
    // Two separate user agents with different numbers, so each recorded call can be traced to its
    // caller.
    Baresip first(QStringLiteral("\"First\" <sip:1001@127.0.0.1>;regint=0"));
    Baresip second(QStringLiteral("\"Second\" <sip:1002@127.0.0.1>;regint=0"));
    QVERIFY(first.ready() && second.ready());
    Line l;
    const quint16 port = freeSipPorts(1);
    QVERIFY(l.line.start(direct(port, {QStringLiteral("127.0.0.1")})));
    first.dial(callUri(port));
    // The second caller dials only after the first call is recorded; otherwise the two INVITEs
    // could arrive in either order and the indexes below would mean nothing.
    QVERIFY(l.waitBegan(1));
    second.dial(callUri(port));
    QVERIFY(l.waitBegan(2));
    QCOMPARE(l.began[0].number, QStringLiteral("1001"));
    QCOMPARE(l.began[1].number, QStringLiteral("1002"));
    QVERIFY(l.began[0].callId != l.began[1].callId);
    QCOMPARE(l.line.ringing(), 2);
    first.hangup();
    QVERIFY(l.waitEnded(1));
    // Ending one call must leave the other alone: the end carries the first Call-ID, and ringing()
    // falls from 2 to 1, not to 0.
    QCOMPARE(l.ended[0].callId, l.began[0].callId);
    QCOMPARE(l.line.ringing(), 1);
}

// With declineSecs 0 the user has nothing declined and the call runs to the limit, 600000 ms or
// ten minutes. With 20 it ends at 20 * 1000 = 20000 ms, well before that limit, and is reported as
// Declined instead.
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
    // The virtual clock has not moved since the call began, so the deadline lies exactly endsAtMs
    // ahead. For the 20 s row this goes to 19999 ms, where the call must still ring, and the next
    // step of 1 ms reaches 20000.
    l.clock.advance(endsAtMs - 1);
    QCOMPARE(l.ended.size(), 0);
    QCOMPARE(l.line.ringing(), 1);
    l.clock.advance(1);
    // Compared at once, with no wait: the deadline is handled inside advance(), so the end is
    // already in the list when that returns.
    QCOMPARE(l.ended.size(), 1);
    QCOMPARE(int(l.ended[0].how), how);
    QVERIFY(caller.waitFor(QStringLiteral("CALL_CLOSED")));
    // The status the caller received is in the event's param text. It is the only proof here that
    // the 480 went out on the wire and not just into callEnded.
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
    // The refusal reaches the caller and the count reaches this thread by separate ways, so the
    // count is waited for. Once it is 1 the INVITE has been dealt with, and the empty began list
    // below means something.
    QTRY_COMPARE_WITH_TIMEOUT(l.line.notCalls(), 1, 20000);
    QCOMPARE(l.began.size(), 0);
    QCOMPARE(l.log.filter(QStringLiteral("INVITEs not for this line")).size(), 1);
}

// With a registration, only INVITEs to the contact's own user count: a
// scanner's flood to other users is no call, said at most once a minute,
// and a real call among it is heard.
void TstSipLine::scannerFlood() {
    // Sends the flood batch by batch with one real call halfway, then moves the virtual clock to
    // see how the refused INVITEs are summed up in the log.
    Line l;
    const quint16 port = freeSipPorts(1);
    SipLine::Config config = direct(port, {});
    // A registrar that is not there: the line still takes its own calls.
    config.stack.registrar = QStringLiteral("sip:127.0.0.1:%1").arg(freeSipPorts(1));
    // The only user part that counts as a call here. The scanner asks for 100, the real caller for
    // this one.
    config.stack.contactUser = QStringLiteral("kq7z3x9w2");
    QVERIFY(l.line.start(config));
    QUdpSocket scanner;
    QVERIFY(scanner.bind(QHostAddress::LocalHost, 0));
    Baresip caller(QStringLiteral("<sip:5550102@127.0.0.1>;regint=0"));
    QVERIFY(caller.ready());
    // In batches the socket's buffer holds, each counted before the next
    // goes: loopback drops none then, however busy the machine.
    constexpr int kFlood = 10000;
    // Must divide both kFlood and kFlood / 2. sent is compared with the half only between batches,
    // at 100, 200 and so on, so with a batch of 300 it would step from 4800 to 5100 and the real
    // call would never be dialled.
    constexpr int kBatch = 100;
    for (int sent = 0; sent < kFlood;) {
        for (int i = 0; i < kBatch; ++i, ++sent)
            scanner.writeDatagram(scannerInvite(scanner.localPort(), port, QStringLiteral("100"), sent),
                                  QHostAddress::LocalHost, port);
        // The real call, in the middle of the flood.
        if (sent == kFlood / 2) caller.dial(callUri(port, config.stack.contactUser));
        // An exact match, not a minimum: a lost INVITE would leave the count short until the
        // timeout, and the real call counted by mistake would push it past sent for good.
        QTRY_COMPARE_WITH_TIMEOUT(l.line.notCalls(), sent, 20000);
    }
    QVERIFY(l.waitBegan(1));
    QCOMPARE(l.began[0].number, QStringLiteral("5550102"));
    QCOMPARE(l.began.size(), 1);
    QCOMPARE(l.line.notCalls(), kFlood);
    // Only the first refused INVITE has been logged on its own; the virtual clock has stood still
    // since, so the other 9999 wait for the minute to pass.
    const int before = int(l.log.filter(QStringLiteral("INVITEs not for this line")).size());
    QCOMPARE(before, 1);
    // A minute on, the rest in one line with their count; then nothing.
    l.clock.advance(60000);
    QStringList said = l.log.filter(QStringLiteral("INVITEs not for this line"));
    QCOMPARE(said.size(), 2);
    // 10000 INVITEs less the one already logged leaves 9999, so none is counted twice.
    QVERIFY2(said[1].contains(QStringLiteral("Not a call: %1 INVITEs").arg(kFlood - 1)), qPrintable(said[1]));
    // Two more minutes without a new INVITE: an empty minute must add no line with a count of
    // zero.
    l.clock.advance(120000);
    QCOMPARE(l.log.filter(QStringLiteral("INVITEs not for this line")).size(), 2);
}

// The contact's user part is made once and kept.
void TstSipLine::contactKept() {
    // The first store is destroyed at the end of the inner block, before the second opens the same
    // path, so the equal value must have come through the file and not from memory.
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
    // A store in a fresh directory has no value yet and must make a different one, which rules out
    // a constant built into the program.
    SettingsStore elsewhere(other.filePath(QStringLiteral("Klaxor.conf")));
    QVERIFY(SipLine::contactUser(elsewhere) != first);
}

// Two INVITEs of one Call-ID (a fork to two of Klaxor's contacts) are one
// call: the second, a merged request, is answered 482 by libre and is no
// further call; a CANCEL ends the call once.
void TstSipLine::sameCallId() {
    Line l;
    const quint16 port = freeSipPorts(1);
    QVERIFY(l.line.start(direct(port, {QStringLiteral("127.0.0.1")})));
    QUdpSocket peer;
    QVERIFY(peer.bind(QHostAddress::LocalHost, 0));
    // Only the method and the branch vary. From tag, Call-ID and CSeq number stay the same, which
    // is what makes the second INVITE a merged request and not a new call. A CANCEL has to carry
    // the branch of the INVITE it ends, so it is sent with "a".
    const auto message = [&](const QString &method, const QString &branch) {
        return QStringLiteral("%1 sip:klaxor@127.0.0.1:%2 SIP/2.0\r\n"
                              "Via: SIP/2.0/UDP 127.0.0.1:%3;branch=z9hG4bK-%4;rport\r\n"
                              "Max-Forwards: 70\r\nFrom: \"Fork\" <sip:5550105@127.0.0.1>;tag=f1\r\n"
                              "To: <sip:klaxor@127.0.0.1>\r\nCall-ID: forked-1\r\nCSeq: 1 %1\r\n"
                              "Contact: <sip:5550105@127.0.0.1:%3>\r\nContent-Length: 0\r\n\r\n")
            .arg(method)
            .arg(port)
            .arg(peer.localPort())
            .arg(branch)
            .toUtf8();
    };
    QStringList replies;
    // Boils each reply down to status, branch and CSeq: "SIP/2.0 180 Ringing" to the first INVITE
    // becomes "180 a 1 INVITE". The CSeq tells the reply to a CANCEL from one to the INVITE with
    // the same branch.
    connect(&peer, &QUdpSocket::readyRead, &peer, [&] {
        while (peer.hasPendingDatagrams()) {
            QByteArray d(qsizetype(peer.pendingDatagramSize()), Qt::Uninitialized);
            peer.readDatagram(d.data(), d.size());
            const QString text = QString::fromUtf8(d);
            const QString cseq = text.section(u"CSeq: "_s, 1).section(u"\r\n"_s, 0, 0);
            const QString branch = text.section(u"branch=z9hG4bK-"_s, 1).section(u';', 0, 0);
            replies << text.section(u' ', 1, 1) + u' ' + branch + u' ' + cseq;
        }
    });
    // Looks for the reply anywhere in the list, whatever came before it. This peer sends no ACK,
    // so a final reply may be repeated, and other replies may lie in between.
    const auto waitReply = [&](const QString &reply) {
        QElapsedTimer t;
        t.start();
        while (!replies.contains(reply) && t.elapsed() < 30000) QTest::qWait(20);
        return replies.contains(reply);
    };
    peer.writeDatagram(message(u"INVITE"_s, u"a"_s), QHostAddress::LocalHost, port);
    // The first INVITE must be ringing before the second is sent, so that the second meets a call
    // in progress.
    QVERIFY2(waitReply(u"180 a 1 INVITE"_s), qPrintable(replies.join(u'\n')));
    peer.writeDatagram(message(u"INVITE"_s, u"b"_s), QHostAddress::LocalHost, port);
    QVERIFY2(waitReply(u"482 b 1 INVITE"_s), qPrintable(replies.join(u'\n')));
    QCOMPARE(l.began.size(), 1);
    QCOMPARE(l.line.ringing(), 1);
    peer.writeDatagram(message(u"CANCEL"_s, u"a"_s), QHostAddress::LocalHost, port);
    QVERIFY2(waitReply(u"487 a 1 INVITE"_s), qPrintable(replies.join(u'\n')));
    QVERIFY(l.waitEnded(1));
    // waitEnded is content with one or more, so the single end is compared separately.
    QCOMPARE(l.ended.size(), 1);
    QCOMPARE(l.ended[0].callId, QStringLiteral("forked-1"));
    // The CANCEL is itself answered with a 200, kept as "200 a 1 CANCEL". Only a 200 whose CSeq
    // names INVITE would mean that the call was picked up.
    QVERIFY(replies.filter(u"200 "_s).filter(u"INVITE"_s).isEmpty());
}

// 200 for the one request served outside a call, 405 for methods the line does not offer, and 481
// where the request refers to a call that does not exist.
void TstSipLine::otherRequests_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<int>("status");
    QTest::newRow("OPTIONS") << "OPTIONS" << 200;
    QTest::newRow("MESSAGE") << "MESSAGE" << 405;
    QTest::newRow("SUBSCRIBE") << "SUBSCRIBE" << 405;
    QTest::newRow("REGISTER") << "REGISTER" << 405;
    QTest::newRow("BYE of no call") << "BYE" << 481;
    QTest::newRow("CANCEL of no call") << "CANCEL" << 481;
}

// Every request is answered, and none writes to standard error: a scanner
// cannot fill the journal through libre's "no handler" lines.
void TstSipLine::otherRequests() {
    QFETCH(QString, method);
    QFETCH(int, status);
    Line l;
    const quint16 port = freeSipPorts(1);
    QVERIFY(l.line.start(direct(port, {QStringLiteral("127.0.0.1")})));
    QTemporaryFile err;
    QVERIFY(err.open());
    // Empties the C buffer before descriptor 2 is pointed elsewhere, so earlier text still goes to
    // the real standard error.
    fflush(stderr);
    const int saved = ::dup(2);
    ::dup2(err.handle(), 2);
    const QByteArray reply = ask(port, method);
    // Stopped while descriptor 2 still points to the file, so output from the shutdown goes there
    // as well. Standard error is put back before the first check, because a failing QVERIFY
    // returns at once and would leave the rest of the run redirected.
    l.line.stop();
    fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    QVERIFY2(reply.startsWith(QStringLiteral("SIP/2.0 %1 ").arg(status).toUtf8()), reply.constData());
    // A 405 has to name the methods that are allowed; the other statuses carry no such duty, so
    // the header is asked for only here.
    if (status == 405) QVERIFY(reply.contains("Allow: INVITE, ACK, CANCEL, BYE, OPTIONS"));
    QCOMPARE(QString::fromUtf8(err.readAll()), QString());
    QCOMPARE(l.began.size(), 0);
}

// libre's process-wide habits are undone: the program's SIGPIPE
// disposition is its own again, and re_main installs no signal handler.
void TstSipLine::processLeftAlone() {
    // SIGPIPE starts out ignored by the test's own choice, so a handler or the default action put
    // in its place shows up in the comparisons below.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, nullptr);
    struct sigaction before[3];
    const int kSignals[3] = {SIGPIPE, SIGINT, SIGTERM};
    for (int i = 0; i < 3; ++i) ::sigaction(kSignals[i], nullptr, &before[i]);
    {
        Line l;
        const quint16 port = freeSipPorts(1);
        QVERIFY(l.line.start(direct(port, {})));
        // The stack's thread is in re_main once a request is answered.
        QVERIFY(ask(port, QStringLiteral("OPTIONS")).startsWith("SIP/2.0 200"));
        // Looked at while the stack is running, then once more after the block has destroyed the
        // line: neither starting nor stopping it may leave a changed handler behind.
        for (int i = 0; i < 3; ++i) {
            struct sigaction now {};
            ::sigaction(kSignals[i], nullptr, &now);
            QVERIFY2(now.sa_handler == before[i].sa_handler, qPrintable(QString::number(kSignals[i])));
        }
    }
    for (int i = 0; i < 3; ++i) {
        struct sigaction now {};
        ::sigaction(kSignals[i], nullptr, &now);
        QVERIFY(now.sa_handler == before[i].sa_handler);
    }
}

namespace {

// Where keepTraces puts its lines; null while no test is recording, and then everything goes to
// the previous handler. A message handler is a plain function without a context argument, so this
// state has to be global.
QStringList *traces = nullptr;
std::thread::id testThread;
// Atomic because it is raised on whatever thread logged the message, while the test reads it on
// its own.
std::atomic<int> tracedElsewhere{0};
QtMessageHandler previousHandler = nullptr;
// Keeps the messages of the klaxor.sip category and passes the others on, so QTest still reports
// its own. A trace from another thread is only counted, and the list is therefore touched by the
// test's thread alone.
void keepTraces(QtMsgType type, const QMessageLogContext &context, const QString &text) {
    if (traces && qstrcmp(context.category, "klaxor.sip") == 0) {
        // Logged from the stack's thread, Qt would adopt that thread.
        if (std::this_thread::get_id() != testThread) {
            ++tracedElsewhere;
            return;
        }
        *traces << text;
    } else if (previousHandler) {
        previousHandler(type, context, text);
    }
}

// A line with an account at the registrar on loopback, on a free local port and with no direct
// peers. The registrar's URI stays the same for each transport; only the transport field and the
// port passed in differ.
SipLine::Config registered(quint16 registrarPort, const QString &password = QStringLiteral("secret"),
                           SipSettings::Transport transport = SipSettings::Transport::Udp) {
    SipLine::Config c = direct(freeSipPorts(1), {});
    c.stack.registrar = QStringLiteral("sip:127.0.0.1:%1").arg(registrarPort);
    c.stack.password = password;
    c.stack.transport = transport;
    // A random number in base 36 behind "kt": 71 is 1 * 36 + 35 and gives "kt1z". Each line thus
    // gets a contact of its own.
    c.stack.contactUser = QStringLiteral("kt%1").arg(QRandomGenerator::global()->generate(), 0, 36);
    return c;
}

// Polls the current health rather than the recorded changes, so a state reached before the call
// counts and one that came and went between two looks does not.
bool waitHealth(Line &l, SipLine::Health h, int ms = 30000) {
    QElapsedTimer t;
    t.start();
    while (l.line.health() != h && t.elapsed() < ms) QTest::qWait(20);
    return l.line.health() == h;
}

}  // namespace

// The caller is the same Alice in each row, so a different number or name can only come from what
// the proxy adds for the dialled user. An asserted identity wins over From, and with Privacy: id
// both stay empty and the call counts as withheld.
void TstSipLine::registeredCall_data() {
    QTest::addColumn<QString>("dialled");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("withheld");
    QTest::addColumn<int>("transport");
    const int udp = int(SipSettings::Transport::Udp);
    const int tcp = int(SipSettings::Transport::Tcp);
    QTest::newRow("From") << u"klaxor"_s << u"5551234"_s << u"Alice Example"_s << false << udp;
    QTest::newRow("From, registered over TCP") << u"klaxor"_s << u"5551234"_s << u"Alice Example"_s << false << tcp;
    QTest::newRow("P-Asserted-Identity over From")
        << u"klaxor-pai"_s << u"+4930123456"_s << u"Front Desk"_s << false << udp;
    QTest::newRow("Privacy: id") << u"klaxor-private"_s << QString() << QString() << true << udp;
}

// Registered with kamailio, a call to the account rings Klaxor through the
// proxy; the caller's CANCEL comes through it too.
void TstSipLine::registeredCall() {
    QFETCH(QString, dialled);
    QFETCH(QString, number);
    QFETCH(QString, name);
    QFETCH(bool, withheld);
    QFETCH(int, transport);
    Kamailio registrar;
    QVERIFY(registrar.ready());
    Line l;
    QVERIFY(l.line.start(registered(registrar.port(), QStringLiteral("secret"), SipSettings::Transport(transport))));
    // Has to come before the dialling: the proxy can pass a call on only once it knows the line's
    // contact.
    QVERIFY2(waitHealth(l, SipLine::Health::Registered), qPrintable(l.log.join(u'\n') + registrar.output()));
    QCOMPARE(l.log.filter(QStringLiteral("SIP line registered at 127.0.0.1")).size(), 1);
    Baresip caller(QStringLiteral("\"Alice Example\" <sip:5551234@127.0.0.1>;regint=0"));
    QVERIFY(caller.ready());
    caller.dial(QStringLiteral("sip:%1@127.0.0.1:%2").arg(dialled).arg(registrar.port()));
    QVERIFY2(l.waitBegan(1), qPrintable(registrar.output()));
    QCOMPARE(l.began[0].number, number);
    QCOMPARE(l.began[0].name, name);
    QCOMPARE(l.began[0].withheld, withheld);
    QVERIFY(caller.waitFor(QStringLiteral("CALL_RINGING")));
    caller.hangup();
    QVERIFY(l.waitEnded(1));
    QCOMPARE(l.ended[0].how, SipLine::Ended::Cancelled);
    // The caller simply hung up, so no cause comes with the CANCEL; compare the 200 in
    // forkAnsweredElsewhere.
    QCOMPARE(l.ended[0].cause, 0);
    QCOMPARE(l.began.size(), 1);
}

// Another phone of the account answers: the proxy cancels Klaxor's branch
// with the Reason cause 200, "call completed elsewhere", kept with the end.
void TstSipLine::forkAnsweredElsewhere() {
    Kamailio registrar;
    QVERIFY(registrar.ready());
    Line l;
    QVERIFY(l.line.start(registered(registrar.port())));
    QVERIFY(waitHealth(l, SipLine::Health::Registered));
    // A second phone on the same account, which registers for 600 seconds and answers by itself.
    // It must be registered before the caller dials, or the proxy would have only Klaxor's contact
    // to ring.
    Baresip desk(
        QStringLiteral("<sip:klaxor@127.0.0.1:%1>;auth_pass=secret;answermode=auto;regint=600").arg(registrar.port()));
    QVERIFY(desk.ready());
    QVERIFY2(desk.waitRegistered(), qPrintable(desk.output() + registrar.output()));
    Baresip caller(QStringLiteral("<sip:5550103@127.0.0.1>;regint=0"));
    QVERIFY(caller.ready());
    caller.dial(QStringLiteral("sip:klaxor@127.0.0.1:%1").arg(registrar.port()));
    // The desk phone may answer so quickly that the call has already ended here; the lists keep
    // both events, so neither wait misses its own.
    QVERIFY(l.waitBegan(1));
    QVERIFY2(l.waitEnded(1), qPrintable(desk.events().join(u' ')));
    QCOMPARE(l.ended[0].how, SipLine::Ended::Cancelled);
    QCOMPARE(l.ended[0].cause, 200);
    // kamailio adds the text ("Call completed elsewhere") mostly, not always.
    QVERIFY2(l.ended[0].reason.startsWith(QStringLiteral("SIP;cause=200")), qPrintable(l.ended[0].reason));
    QVERIFY(caller.waitFor(QStringLiteral("CALL_ESTABLISHED")));
}

// A wrong password: one challenge answered, "authentication failed" said
// once however often the back-off tries again.
void TstSipLine::wrongPassword() {
    Kamailio registrar;
    QVERIFY(registrar.ready());
    Line l;
    QVERIFY(l.line.start(registered(registrar.port(), QStringLiteral("wrong"))));
    QVERIFY(waitHealth(l, SipLine::Health::AuthFailed));
    QCOMPARE(l.line.healthCode(), 401);
    for (int i = 0; i < 6; ++i) {
        // A value of 0 or more is the moment of the next try on the virtual clock; it is negative
        // while none is planned. An attempt's answer takes wall time, so the plan is waited for
        // before and after each jump.
        QTRY_VERIFY_WITH_TIMEOUT(l.line.retryDueMs() >= 0, 20000);
        // retryDueMs() is a point in time, not a length, so what has already elapsed is taken off
        // to land exactly on it.
        l.clock.advance(l.line.retryDueMs() - l.clock.elapsedMs());
        QTRY_VERIFY_WITH_TIMEOUT(l.line.retryDueMs() >= 0, 20000);
    }
    const QStringList said = l.log.filter(QStringLiteral("SIP authentication failed"));
    QCOMPARE(said.size(), 1);
    QVERIFY2(said[0].contains(QStringLiteral("401")), qPrintable(said[0]));
    // "wrong" is the password itself here, so this also shows that it does not leak into the log.
    QVERIFY(!l.log.join(u'\n').contains(QStringLiteral("wrong")));
    QCOMPARE(l.line.health(), SipLine::Health::AuthFailed);
}

// A registrar that refuses connections: tried again after 1 s, 2, 4, ...
// up to 60 s on the virtual clock, said once; once it is there, registered
// and its calls heard.
void TstSipLine::backOff() {
    // Set up but not started: its port is known and nothing listens there. Over TCP that gives a
    // refusal straight away, where UDP would have to wait for silence.
    Kamailio registrar(false, QStringLiteral("localhost"), false);
    Line l;
    QVERIFY(l.line.start(registered(registrar.port(), QStringLiteral("secret"), SipSettings::Transport::Tcp)));
    QVERIFY(waitHealth(l, SipLine::Health::Unreachable));
    // Doubled each time until 32000; the next would be 64000 and is cut to 60000, and the second
    // 60000 shows that it stays there.
    const QList<qint64> waits{1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000};
    for (const qint64 wait : waits) {
        QTRY_VERIFY_WITH_TIMEOUT(l.line.retryDueMs() >= 0, 20000);
        // Exact to the millisecond, because the virtual clock stands still while the refusal comes
        // back in wall time: the new wait is counted from the moment of the try.
        QCOMPARE(l.line.retryDueMs() - l.clock.elapsedMs(), wait);
        l.clock.advance(wait - 1);
        QCOMPARE(l.line.retryDueMs() - l.clock.elapsedMs(), 1);  // not yet tried again
        // Tried now: the next wait, once its refusal is back, is the doubled one.
        l.clock.advance(1);
    }
    QTRY_VERIFY_WITH_TIMEOUT(l.line.retryDueMs() >= 0, 20000);
    // Nine attempts have failed by now, the first and one after each of the eight waits, yet the
    // log has a single line.
    QCOMPARE(l.log.filter(QStringLiteral("SIP registrar not reached")).size(), 1);
    QVERIFY(registrar.start());
    // The registrar is up, but the line tries only when its wait is over, so the clock is moved to
    // that point.
    l.clock.advance(l.line.retryDueMs() - l.clock.elapsedMs());
    QVERIFY2(waitHealth(l, SipLine::Health::Registered), qPrintable(l.log.join(u'\n')));
    QCOMPARE(l.log.filter(QStringLiteral("SIP line registered")).size(), 1);
}

// The registrar goes while registered: the UDP keep-alive goes unanswered,
// the loss is said once, and the line registers again when it is back;
// a call is then heard once.
void TstSipLine::registrarLost() {
    Kamailio registrar;
    QVERIFY(registrar.ready());
    Line l;
    SipLine::Config config = registered(registrar.port());
    QVERIFY(l.line.start(config));
    QVERIFY(waitHealth(l, SipLine::Health::Registered));
    // An answered keep-alive keeps it registered.
    for (int i = 0; i < 2; ++i) {
        // The keep-alive goes out every 25 s of virtual time. Its answer comes in wall time and
        // must be in before the next jump, or the line would take the registrar for lost.
        l.clock.advance(25000);
        QTRY_VERIFY_WITH_TIMEOUT(!l.line.keepAliveAwaited(), 20000);
    }
    QCOMPARE(l.line.health(), SipLine::Health::Registered);
    registrar.stop();
    l.clock.advance(25000);
    // The first unanswered keep-alive alone changes nothing. Only when the next one falls due,
    // another 25 s later, with the answer still missing, is the registrar given up.
    QVERIFY(l.line.keepAliveAwaited());
    QCOMPARE(l.line.health(), SipLine::Health::Registered);
    l.clock.advance(25000);
    QCOMPARE(l.line.health(), SipLine::Health::Unreachable);
    QCOMPARE(l.log.filter(QStringLiteral("SIP registrar not reached (no answer to the keep-alive)")).size(), 1);
    QVERIFY(l.line.retryDueMs() >= 0);
    QVERIFY(registrar.start());
    // The back-off starts afresh after a loss, so its first wait of 1 s is enough to trigger the
    // new registration.
    l.clock.advance(1000);
    QVERIFY2(waitHealth(l, SipLine::Health::Registered), qPrintable(l.log.join(u'\n')));
    // One line from the first registration and one from the return, while the loss in between was
    // logged once.
    QCOMPARE(l.log.filter(QStringLiteral("SIP line registered")).size(), 2);
    QCOMPARE(l.log.filter(QStringLiteral("SIP registrar not reached")).size(), 1);
    Baresip caller(QStringLiteral("<sip:5550104@127.0.0.1>;regint=0"));
    QVERIFY(caller.ready());
    caller.dial(QStringLiteral("sip:klaxor@127.0.0.1:%1").arg(registrar.port()));
    QVERIFY(l.waitBegan(1));
    // Gives a second copy of the call, should the line be reached twice, half a second to arrive;
    // comparing at once would pass too early.
    QTest::qWait(500);
    QCOMPARE(l.began.size(), 1);
}

void TstSipLine::tls_data() {
    QTest::addColumn<QString>("certHost");
    QTest::addColumn<bool>("withCa");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("test CA named") << "127.0.0.1" << true << true;
    QTest::newRow("system CAs only") << "127.0.0.1" << false << false;
    QTest::newRow("certificate for another host") << "wrong.example" << true << false;
}

// The registrar's certificate is checked, against the CA file named or the
// system's, and for the registrar's own address.
void TstSipLine::tls() {
    QFETCH(QString, certHost);
    QFETCH(bool, withCa);
    QFETCH(bool, accepted);
    Kamailio registrar(true, certHost);
    QVERIFY2(registrar.ready(), qPrintable(registrar.output()));
    Line l;
    SipLine::Config config = registered(registrar.tlsPort(), QStringLiteral("secret"), SipSettings::Transport::Tls);
    // Left unset, the system's CAs decide, and they do not know the CA made for the test.
    if (withCa) config.stack.caFile = registrar.ca();
    QVERIFY(l.line.start(config));
    // A certificate turned down counts as not reaching the registrar, not as failed
    // authentication: no password has been asked for at that point.
    const SipLine::Health expected = accepted ? SipLine::Health::Registered : SipLine::Health::Unreachable;
    QVERIFY2(waitHealth(l, expected), qPrintable(l.log.join(u'\n') + registrar.output()));
    if (!accepted) {
        QCOMPARE(l.log.filter(QStringLiteral("SIP registrar not reached")).size(), 1);
        QCOMPARE(l.log.filter(QStringLiteral("SIP line registered")).size(), 0);
    }
}

// --debug traces the messages, with the credentials masked and the
// password nowhere; logged on the line's thread, never the stack's.
void TstSipLine::traceMasked() {
    QStringList seen;
    // The list and the thread's id are set before the handler is installed, since the handler
    // reads both from its first message on.
    traces = &seen;
    testThread = std::this_thread::get_id();
    previousHandler = qInstallMessageHandler(keepTraces);
    QLoggingCategory::setFilterRules(QStringLiteral("klaxor.sip.debug=true"));
    Kamailio registrar;
    QVERIFY(registrar.ready());
    {
        // The line lives only inside this block, so whatever it traces while shutting down is
        // still recorded before the handler is taken out.
        Line l;
        // Not the password the registrar knows, so the line ends in AuthFailed. By then it has
        // answered the challenge, and a request with credentials has passed through the trace.
        QVERIFY(l.line.start(registered(registrar.port(), QStringLiteral("Pa55-w0rd-t3st"))));
        QVERIFY(waitHealth(l, SipLine::Health::AuthFailed));
    }
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(previousHandler);
    traces = nullptr;
    const QString all = seen.join(u'\n');
    // These two come first for a reason: with an empty trace, the checks below that something is
    // absent would pass without proving anything.
    QVERIFY2(all.contains(QStringLiteral("REGISTER sip:127.0.0.1")), qPrintable(all));
    QVERIFY2(all.contains(QStringLiteral("Authorization: ***")), qPrintable(all));
    QVERIFY(!all.contains(QStringLiteral("Pa55-w0rd-t3st")));
    // The digest answer computed from the password has to be masked too, not just the password.
    QVERIFY(!all.contains(QStringLiteral("response=")));
    QCOMPARE(tracedElsewhere.load(), 0);
}

// A QCoreApplication is enough, as the tests need an event loop but no display. The moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TstSipLine)
#include "tst_sipline.moc"
