// The serial component against the simulated modem on a pseudo-terminal.
#include "modem/mscomm.h"
#include "simmodem.h"
#include "support/virtualclock.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace klaxor;

// Drives MSComm from both ends of a pseudo-terminal: the simulated modem sends or records bytes on
// one side, and the component is opened, read and configured on the other. Tests that need a
// working line build a fresh Line, so no port state passes from one test to the next. Bytes cross
// only while events are handled, so a test acts, calls settle() and then looks at the result.
// Tests of refusal give MSComm a path callback of their own and need no modem.
class TstMSComm : public QObject {
    Q_OBJECT
private slots:
    void openAndTalk();
    void cannotOpen_data();
    void cannotOpen();
    void inUse();
    void commPortRules();
    void settings_data();
    void settings();
    void thresholds();
    void boundedBuffer();
    void flush();
    void lostDevice();

private:
    // Shared by the tests and declared in the fixture, so it outlives each Line whose modem is
    // built on it.
    test::VirtualClock clock;
};

namespace {
struct Line {
    // The callback looks up the modem's path when MSComm asks for it, not while Line is being
    // built. It captures this, so a Line must stay where it was constructed.
    explicit Line(test::VirtualClock &clock, QString path = {})
        : modem(clock), comm([this, path](int) { return path.isEmpty() ? modem.slavePath() : path; }) {}
    void settle() { sim::settleIo(modem); }
    // Declared before comm, so it is built first and destroyed last: the component lets go of the
    // slave while the modem still exists.
    sim::SimModem modem;
    MSComm comm;
};
}  // namespace

void TstMSComm::openAndTalk() {
    Line l(clock);
    QVERIFY(!l.comm.portOpen());
    QVERIFY(!l.comm.output("AT\r"));  // closed: an error the caller sees
    QVERIFY(l.comm.setPortOpen(true));
    QVERIFY(l.comm.portOpen());
    QCOMPARE(l.comm.baudRate(), 9600);
    QVERIFY(l.comm.output("AT\r"));
    l.settle();
    QCOMPARE(l.modem.commands().value(0).text, QByteArray("AT"));
    // The echo "AT\r" comes first, then the framed reply "\r\nOK\r\n".
    QCOMPARE(l.comm.input(), QByteArray("AT\r\r\nOK\r\n"));
    QCOMPARE(l.comm.inBufferCount(), 0);  // Input removes what it returns
    QVERIFY(!l.comm.setPortOpen(true));   // already open
    QVERIFY(l.comm.setPortOpen(false));
    QVERIFY(!l.comm.portOpen());
}

void TstMSComm::cannotOpen_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("missing") << "/nonexistent/tty";
    QTest::newRow("directory") << "/tmp";
    QTest::newRow("regular file") << "@file";
    QTest::newRow("empty") << "";
}

void TstMSComm::cannotOpen() {
    QFETCH(QString, path);
    QTemporaryDir dir;
    // The folder exists only while the test runs, so the row carries a marker that is swapped for
    // a real path here, before the callback copies it.
    if (path == "@file") {
        path = dir.filePath("f");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    MSComm comm([path](int) { return path; });
    QVERIFY(!comm.setPortOpen(true));
    QVERIFY(!comm.portOpen());
    QVERIFY(!comm.lastError().isEmpty());
}

void TstMSComm::inUse() {
    Line a(clock);
    // Resolves to the same slave as the first component, so opening must fail until that one has
    // closed.
    MSComm second([&](int) { return a.modem.slavePath(); });
    QVERIFY(a.comm.setPortOpen(true));
    QVERIFY(!second.setPortOpen(true));
    QVERIFY(a.comm.setPortOpen(false));
    QVERIFY(second.setPortOpen(true));
}

void TstMSComm::commPortRules() {
    QStringList asked;
    MSComm comm([&](int n) {
        asked.append(QString::number(n));
        return QString("/nonexistent/%1").arg(n);
    });
    QCOMPARE(comm.commPort(), 1);
    QVERIFY(comm.setCommPort(4));
    QVERIFY(!comm.setCommPort(0));
    QVERIFY(!comm.setCommPort(5));
    QCOMPARE(comm.commPort(), 4);  // a refused number leaves the port as it was
    // The result does not matter, as the path does not exist. The call is made only to see which
    // number the callback receives.
    comm.setPortOpen(true);
    // One entry proves that the path is asked for at opening, not by setCommPort(), and that the
    // refused 0 and 5 never reach the callback.
    QCOMPARE(asked, QStringList{"4"});

    Line l(clock);
    QVERIFY(l.comm.setPortOpen(true));
    QVERIFY(!l.comm.setCommPort(2));  // only while closed
    QCOMPARE(l.comm.commPort(), 1);
}

void TstMSComm::settings_data() {
    QTest::addColumn<QString>("rate");
    QTest::addColumn<bool>("open");
    QTest::addColumn<bool>("accepted");
    // Seven rates in two states give 14 rows, so an open port and a closed one must accept and
    // refuse the same values.
    for (bool open : {false, true}) {
        const char *state = open ? "open" : "closed";
        QTest::addRow("1200 %s", state) << "1200" << open << true;
        QTest::addRow("300 %s", state) << "300" << open << true;
        QTest::addRow("not offered but standard %s", state) << "19200" << open << true;
        QTest::addRow("odd %s", state) << "1234" << open << false;
        QTest::addRow("text %s", state) << "fast" << open << false;
        QTest::addRow("empty %s", state) << "" << open << false;
        QTest::addRow("negative %s", state) << "-1200" << open << false;
    }
}

void TstMSComm::settings() {
    QFETCH(QString, rate);
    QFETCH(bool, open);
    QFETCH(bool, accepted);
    Line l(clock);
    if (open) QVERIFY(l.comm.setPortOpen(true));
    QCOMPARE(l.comm.setSettings(rate), accepted);
    // A refused rate leaves the 9600 the component started with.
    QCOMPARE(l.comm.baudRate(), accepted ? rate.toInt() : 9600);
    if (!open) {
        QVERIFY(l.comm.setPortOpen(true));  // applied when it opens
        QCOMPARE(l.comm.baudRate(), accepted ? rate.toInt() : 9600);
    }
}

void TstMSComm::thresholds() {
    Line l(clock);
    QSignalSpy onComm(&l.comm, &MSComm::OnComm);
    QVERIFY(l.comm.setPortOpen(true));
    l.comm.setRThreshold(0);
    l.comm.setSThreshold(0);
    l.modem.ring();
    l.settle();
    QCOMPARE(onComm.size(), 0);
    l.comm.setRThreshold(1);
    l.settle();
    QCOMPARE(onComm.size(), 0);  // what came while at 0 raises nothing later
    QVERIFY(l.comm.inBufferCount() > 0);
    l.modem.ring();
    l.settle();
    // At least one, not exactly one: the bytes of a single ring may arrive in several reads.
    QVERIFY(onComm.size() >= 1);
}

void TstMSComm::boundedBuffer() {
    Line l(clock);
    QVERIFY(l.comm.setPortOpen(true));
    // Offers 20,000 bytes in blocks of different letters, so the content shows which blocks were
    // kept. Settling after each block moves it across before the next is sent.
    for (int i = 0; i < 20; ++i) {
        l.modem.sendRaw(QByteArray(1000, char('a' + i)));
        l.settle();
    }
    QCOMPARE(l.comm.inBufferCount(), int(MSComm::kInBufferSize));
    const QByteArray got = l.comm.input();
    QCOMPARE(got.size(), MSComm::kInBufferSize);
    QVERIFY(got.startsWith(QByteArray(1000, 'a')));  // the oldest is kept, the rest dropped
    l.modem.sendRaw("x");
    l.settle();
    // Emptying the full buffer makes room again, and none of the dropped bytes turn up late.
    QCOMPARE(l.comm.input(), QByteArray("x"));
}

void TstMSComm::flush() {
    Line l(clock);
    l.modem.ring();  // before the port is opened: no call
    QVERIFY(l.comm.setPortOpen(true));
    l.settle();
    QCOMPARE(l.comm.inBufferCount(), 0);
    l.modem.sendRaw("RING\r\n");
    l.settle();
    QCOMPARE(l.comm.inBufferCount(), 6);
    // Setting the count to zero discards the six unread bytes of "RING\r\n".
    l.comm.setInBufferCount(0);
    QCOMPARE(l.comm.inBufferCount(), 0);
    QCOMPARE(l.comm.input(), QByteArray());
}

void TstMSComm::lostDevice() {
    Line l(clock);
    QSignalSpy lost(&l.comm, &MSComm::lost);
    QVERIFY(l.comm.setPortOpen(true));
    l.modem.closeMaster();
    // The loss is noticed in the event loop, so this waits for the signal instead of expecting it
    // straight after the close.
    QTRY_COMPARE(lost.size(), 1);
    QVERIFY(!l.comm.portOpen());
    QTest::qWait(50);
    QCOMPARE(lost.size(), 1);  // once, and then quiet
}

QTEST_GUILESS_MAIN(TstMSComm)
#include "tst_mscomm.moc"
