// The serial component against the simulated modem on a pseudo-terminal.
#include "modem/modemport.h"
#include "simmodem.h"
#include "support/virtualclock.h"

#include <QDir>
#include <QSerialPort>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QtTest>

using namespace klaxor;

class TstModemPort : public QObject {
    Q_OBJECT
private slots:
    void openAndTalk();
    void cannotOpen_data();
    void cannotOpen();
    void inUse();
    void chosenDevice();
    void commPortRules();
    void settings_data();
    void settings();
    void thresholds();
    void boundedBuffer();
    void flush();
    void lostDevice();

private:
    test::VirtualClock clock;
};

namespace {
struct Line {
    explicit Line(test::VirtualClock &clock, QString path = {})
        : modem(clock), comm([this, path](int) { return path.isEmpty() ? modem.slavePath() : path; }) {}
    void settle() { sim::settleIo(modem); }
    sim::SimModem modem;
    ModemPort comm;
};
}  // namespace

void TstModemPort::openAndTalk() {
    Line l(clock);
    QVERIFY(!l.comm.isOpen());
    QVERIFY(!l.comm.write("AT\r"));  // closed: an error the caller sees
    QVERIFY(l.comm.open());
    QVERIFY(l.comm.isOpen());
    QCOMPARE(l.comm.baudRate(), 9600);
    QVERIFY(l.comm.write("AT\r"));
    l.settle();
    QCOMPARE(l.modem.commands().value(0).text, QByteArray("AT"));
    QCOMPARE(l.comm.readAll(), QByteArray("AT\r\r\nOK\r\n"));
    QCOMPARE(l.comm.bytesWaiting(), 0);  // Input removes what it returns
    QVERIFY(!l.comm.open());             // already open
    l.comm.close();
    QVERIFY(!l.comm.isOpen());
}

void TstModemPort::cannotOpen_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("missing") << "/nonexistent/tty";
    QTest::newRow("directory") << "/tmp";
    QTest::newRow("regular file") << "@file";
    QTest::newRow("empty") << "";
}

void TstModemPort::cannotOpen() {
    QFETCH(QString, path);
    QTemporaryDir dir;
    if (path == "@file") {
        path = dir.filePath("f");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    ModemPort comm([path](int) { return path; });
    QVERIFY(!comm.open());
    QVERIFY(!comm.isOpen());
    QVERIFY(!comm.lastError().isEmpty());
}

void TstModemPort::inUse() {
    Line a(clock);
    ModemPort second([&](int) { return a.modem.slavePath(); });
    QTemporaryDir locks;
    second.setLockFolders({locks.path()});
    QVERIFY(a.comm.open());
    QVERIFY(!second.open());
    QVERIFY(!second.holder());  // busy, but no lock file says by whom

    QFile lock(locks.filePath("LCK.." + a.modem.slavePath().mid(5).replace('/', '_')));
    QVERIFY(lock.open(QIODevice::WriteOnly));
    lock.write(QByteArray::number(QCoreApplication::applicationPid()) + "\n");
    lock.close();
    QVERIFY(!second.open());
    QCOMPARE(second.holder().value_or(PortHolder{}).pid, QCoreApplication::applicationPid());

    a.comm.close();
    QVERIFY(second.open());
    QVERIFY(!second.holder());  // the lock is its own now
}

void TstModemPort::chosenDevice() {
    Line a(clock), b(clock);
    ModemPort comm([&](int n) { return n == 1 ? a.modem.slavePath() : QString("/nonexistent/%1").arg(n); });
    QVERIFY(comm.setPortNumber(2, b.modem.slavePath()));
    QCOMPARE(comm.chosenDevice(), b.modem.slavePath());
    QCOMPARE(comm.devicePath(), b.modem.slavePath());
    QVERIFY(comm.open());
    QVERIFY(comm.write("AT\r"));
    b.settle();
    QCOMPARE(b.modem.commands().value(0).text, QByteArray("AT"));
    QVERIFY(!comm.setPortNumber(1));  // only while closed
    comm.close();
    // A number alone goes back to the mapping.
    QVERIFY(comm.setPortNumber(1));
    QVERIFY(comm.chosenDevice().isEmpty());
    QCOMPARE(comm.devicePath(), a.modem.slavePath());
}

void TstModemPort::commPortRules() {
    QStringList asked;
    ModemPort comm([&](int n) {
        asked.append(QString::number(n));
        return QString("/nonexistent/%1").arg(n);
    });
    QCOMPARE(comm.portNumber(), 1);
    QVERIFY(comm.setPortNumber(4));
    QVERIFY(!comm.setPortNumber(0));
    QVERIFY(!comm.setPortNumber(5));
    QCOMPARE(comm.portNumber(), 4);  // a refused number leaves the port as it was
    comm.open();
    QCOMPARE(asked, QStringList{"4"});

    Line l(clock);
    QVERIFY(l.comm.open());
    QVERIFY(!l.comm.setPortNumber(2));  // only while closed
    QCOMPARE(l.comm.portNumber(), 1);
}

void TstModemPort::settings_data() {
    QTest::addColumn<QString>("rate");
    QTest::addColumn<bool>("open");
    QTest::addColumn<bool>("accepted");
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

void TstModemPort::settings() {
    QFETCH(QString, rate);
    QFETCH(bool, open);
    QFETCH(bool, accepted);
    Line l(clock);
    if (open) QVERIFY(l.comm.open());
    QCOMPARE(l.comm.setBaudRate(rate), accepted);
    QCOMPARE(l.comm.baudRate(), accepted ? rate.toInt() : 9600);
    if (!open) {
        QVERIFY(l.comm.open());  // applied when it opens
        QCOMPARE(l.comm.baudRate(), accepted ? rate.toInt() : 9600);
    }
}

void TstModemPort::thresholds() {
    Line l(clock);
    QSignalSpy onModemData(&l.comm, &ModemPort::receiveThresholdReached);
    QVERIFY(l.comm.open());
    l.comm.setReceiveThreshold(0);
    l.comm.setSendThreshold(0);
    l.modem.ring();
    l.settle();
    QCOMPARE(onModemData.size(), 0);
    l.comm.setReceiveThreshold(1);
    l.settle();
    QCOMPARE(onModemData.size(), 0);  // what came while at 0 raises nothing later
    QVERIFY(l.comm.bytesWaiting() > 0);
    l.modem.ring();
    l.settle();
    QVERIFY(onModemData.size() >= 1);
}

void TstModemPort::boundedBuffer() {
    Line l(clock);
    QVERIFY(l.comm.open());
    for (int i = 0; i < 20; ++i) {
        l.modem.sendRaw(QByteArray(1000, char('a' + i)));
        l.settle();
    }
    QCOMPARE(l.comm.bytesWaiting(), int(ModemPort::kInBufferSize));
    const QByteArray got = l.comm.readAll();
    QCOMPARE(got.size(), ModemPort::kInBufferSize);
    QVERIFY(got.startsWith(QByteArray(1000, 'a')));  // the oldest is kept, the rest dropped
    l.modem.sendRaw("x");
    l.settle();
    QCOMPARE(l.comm.readAll(), QByteArray("x"));
}

void TstModemPort::flush() {
    Line l(clock);
    l.modem.ring();  // before the port is opened: no call
    QVERIFY(l.comm.open());
    l.settle();
    QCOMPARE(l.comm.bytesWaiting(), 0);
    l.modem.sendRaw("RING\r\n");
    l.settle();
    QCOMPARE(l.comm.bytesWaiting(), 6);
    l.comm.discardInput();
    QCOMPARE(l.comm.bytesWaiting(), 0);
    QCOMPARE(l.comm.readAll(), QByteArray());
}

void TstModemPort::lostDevice() {
    Line l(clock);
    QSignalSpy lost(&l.comm, &ModemPort::lost);
    QVERIFY(l.comm.open());
    l.modem.closeMaster();
    QTRY_COMPARE(lost.size(), 1);
    QVERIFY(!l.comm.isOpen());
    // Once, and then quiet: nothing is left to watch the device, and the
    // error said again (as a notifier left on would say it) is no loss.
    for (const QSocketNotifier *n : l.comm.findChildren<QSocketNotifier *>())
        QVERIFY2(!n->isEnabled(), n->metaObject()->className());
    auto *serial = l.comm.findChild<QSerialPort *>();
    QVERIFY(serial);
    emit serial->errorOccurred(QSerialPort::ResourceError);
    l.settle();
    QCOMPARE(lost.size(), 1);
}

QTEST_GUILESS_MAIN(TstModemPort)
#include "tst_modemport.moc"
