// The port not open: a modem missing at start-up and plugged in later, one
// unplugged while ready, counting down or paging and plugged back, and one
// replaced by another port. Klaxor says so until it hears again.
#include "support/rig.h"

#include "settings/setupactions.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSerialPort>
#include <QSignalSpy>
#include <QtTest>

using namespace klaxor;
using namespace klaxor::test;

class TstModemLost : public QObject {
    Q_OBJECT
private slots:
    void lost_data();
    void lost();
    void missingAtStart();
    void waitingTextsNameThePort_data();
    void waitingTextsNameThePort();
    void lostThenOtherPort();
    void busyPortNamesItsHolder();
    void testBehindTheProbeFindsThePortClosed();
};

namespace {

// COM1 names a device that is not there yet, as a USB modem's is at boot.
QString mapMissing(Rig &rig) {
    const QString link = rig.dir.filePath("ttyACM0");
    rig.store.setPortDevice(1, link);
    return link;
}

QString deafText(const QString &device, const char *why) {
    return QString("Not listening: COM1 (%1) %2").arg(device, why);
}

}  // namespace

void TstModemLost::lost_data() {
    QTest::addColumn<double>("after");  // seconds after the call; < 0: no call
    QTest::newRow("ready") << -1.0;
    QTest::newRow("counting down") << 100.0;
    QTest::newRow("waiting for the number's OK") << 210.0;
    QTest::newRow("in the page seconds") << 215.0;
}

void TstModemLost::lost() {
    QFETCH(double, after);
    Rig rig;
    rig.writeDefaults();
    rig.engine.runStartup();
    if (after >= 0) rig.ring();
    if (after == 210.0) rig.modem.queueResult("");  // no answer to the dial
    if (after > 0) rig.seconds(after);

    rig.modem.closeMaster();
    rig.clock.advance(1);
    QVERIFY(!rig.comm.isOpen());
    QCOMPARE(rig.log.filter("Modem lost: COM1 (" + rig.modem.slavePath() + ")").size(), 1);
    if (after >= 210) {
        QCOMPARE(rig.log.filter("Page failed (modem lost)").size(), 1);
    }
    // Polling every few seconds, not spinning: a handful of timers at most.
    QVERIFY(rig.wiring.modem.reconnecting());

    // A modem test meanwhile says the modem is not responding.
    rig.engine.test();
    QCOMPARE(rig.messages.shown.value(0).text, texts::notResponding());

    // The modem comes back on the same port.
    sim::SimModem &second = rig.addModem(1);
    rig.clock.advance(ModemSource::kReconnectMs);
    QVERIFY(rig.comm.isOpen());
    QVERIFY(rig.log.last().startsWith("Listening: COM1 (" + second.slavePath() + ")"));
    QVERIFY(!rig.wiring.modem.reconnecting());

    // Whatever happened to the call, the next one pages.
    rig.seconds(120);  // retries and their hang-ups run out
    rig.seconds(1200);
    QCOMPARE(rig.engine.phase(), Engine::Phase::Waiting);
    second.ring();
    rig.clock.settle();
    rig.seconds(230);
    QVERIFY(second.commands().size() >= 3);
    QCOMPARE(second.commands().at(second.commands().size() - 3).text, QByteArray("ATDT0;"));
}

void TstModemLost::missingAtStart() {
    Rig rig(false);
    rig.writeDefaults();
    const QString link = mapMissing(rig);
    QSignalSpy listening(&rig.engine, &Engine::listeningChanged);
    rig.engine.runStartup();

    // The box is the same as ever; the log and the status name the device.
    QCOMPARE(rig.messages.shown, (QList<Message>{{texts::notResponding(), texts::title(), Message::Exclamation}}));
    const QString deaf = deafText(link, "cannot be opened.");
    QCOMPARE(rig.engine.status(), deaf);
    QCOMPARE(rig.statuses, QStringList{deaf});  // never "Waiting for Call."
    QCOMPARE(rig.log.size(), 2);
    QVERIFY(rig.log[0].startsWith("Klaxor installed"));
    QVERIFY(rig.log[1].startsWith(deaf));
    QVERIFY(!rig.engine.isListening());
    QCOMPARE(listening.size(), 1);
    QCOMPARE(listening[0][0].toBool(), false);

    // Tried again and again, quietly.
    rig.seconds(12);
    QVERIFY(!rig.comm.isOpen());
    QCOMPARE(rig.log.size(), 2);
    QCOMPARE(rig.statuses, QStringList{deaf});

    QVERIFY(QFile::link(rig.modem.slavePath(), link));
    const qint64 appeared = rig.clock.elapsedMs();
    while (!rig.comm.isOpen() && rig.clock.elapsedMs() - appeared < 5000) rig.clock.advance(100);
    QVERIFY(rig.comm.isOpen());
    QCOMPARE(rig.log.size(), 3);
    QVERIFY(rig.log.last().startsWith("Listening: COM1 (" + link + ")"));
    QCOMPARE(rig.engine.status(), QString("Waiting for Call."));
    QVERIFY(rig.engine.isListening());
    QCOMPARE(listening.size(), 2);
    QCOMPARE(listening[1][0].toBool(), true);
    QVERIFY(!rig.wiring.modem.reconnecting());

    // And it hears: a call pages.
    rig.ring();
    QVERIFY(rig.log.last().startsWith("Call recieved"));
    rig.seconds(210);
    QCOMPARE(rig.commands(), QStringList{"ATDT0;"});
    rig.seconds(20);
    QCOMPARE(rig.commands().size(), 3);
    QCOMPARE(rig.commands()[2], QString("ATH;"));
}

void TstModemLost::waitingTextsNameThePort_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Enable, after its 3 seconds") << "enable";
    QTest::newRow("a page given up") << "page";
    QTest::newRow("the end of grace, lost during it") << "grace";
    QTest::newRow("lost during the countdown") << "countdown";
}

void TstModemLost::waitingTextsNameThePort() {
    QFETCH(QString, how);
    const bool lostLater = how == "grace" || how == "countdown";
    Rig rig(lostLater);
    rig.writeDefaults();
    rig.store.write("grace", "1");
    const QString device = lostLater ? rig.modem.slavePath() : mapMissing(rig);
    rig.engine.runStartup();
    const QString deaf = deafText(device, lostLater ? "was lost." : "cannot be opened.");

    if (how == "enable") {
        rig.engine.enable();
        QCOMPARE(rig.engine.status(), QString("Klaxor! enabled!"));
        rig.seconds(4);
    } else if (how == "page") {
        rig.engine.page();
        rig.clock.settle();
        QCOMPARE(rig.engine.status(), QString("Page failed: port closed. Retrying in 30 Seconds."));
        rig.seconds(100);  // three tries and their hang-ups
        QCOMPARE(rig.log.filter("Page failed").size(), 3);
    } else {
        rig.ring();
        if (how == "grace") rig.seconds(230);  // paged, in grace
        rig.modem.closeMaster();
        rig.clock.advance(1);
        QCOMPARE(rig.engine.status(), deaf);  // the loss is news, whatever was shown
        // The countdown and grace texts go on as they are.
        rig.seconds(1);
        QVERIFY2(rig.engine.status().startsWith(how == "grace" ? "Grace Ends in.... " : "Calling in.... "),
                 qPrintable(rig.engine.status()));
        rig.seconds(how == "grace" ? 60 : 210 + 100);
    }
    QCOMPARE(rig.engine.status(), deaf);
    QCOMPARE(rig.engine.phase(), Engine::Phase::Waiting);
    QVERIFY(!rig.engine.isListening());
    // One line for the port, however many tries and texts followed.
    QCOMPARE(rig.log.filter(lostLater ? "Modem lost: COM1" : "Not listening: COM1").size(), 1);
    QVERIFY(rig.wiring.modem.reconnecting());
}

void TstModemLost::lostThenOtherPort() {
    Rig rig;
    rig.writeDefaults();
    sim::SimModem &second = rig.addModem(2);
    rig.engine.runStartup();
    rig.modem.closeMaster();
    rig.clock.advance(1);
    QCOMPARE(rig.engine.status(), deafText(rig.modem.slavePath(), "was lost."));
    rig.seconds(12);

    // The settings dialog's OK with Com2 chosen.
    rig.live.edit([&](LiveSettings &l) { l.port = 2; });
    QCOMPARE(setupOk(rig.live, rig.wiring.modem).result, OkOutcome::Saved);
    QVERIFY(rig.comm.isOpen());
    QCOMPARE(rig.comm.portNumber(), 2);
    QVERIFY(!rig.wiring.modem.reconnecting());
    QVERIFY(rig.log.last().startsWith("Listening: COM2 (" + second.slavePath() + ")"));
    QCOMPARE(rig.engine.status(), QString("Waiting for Call."));
    QVERIFY(rig.engine.isListening());

    // The retrying is over: nothing more is tried or logged.
    const QStringList log = rig.log;
    rig.seconds(30);
    QCOMPARE(rig.log, log);
    QCOMPARE(rig.comm.portNumber(), 2);
    QCOMPARE(rig.engine.status(), QString("Waiting for Call."));

    second.ring();
    rig.clock.settle();
    QVERIFY(rig.log.last().startsWith("Call recieved"));
    rig.seconds(210);
    QCOMPARE(second.commands().size(), 1);
    QCOMPARE(second.commands()[0].text, QByteArray("ATDT0;"));
}

void TstModemLost::busyPortNamesItsHolder() {
    Rig rig;
    rig.writeDefaults();
    const QString locks = rig.dir.filePath("lock");
    QVERIFY(QDir().mkpath(locks));
    rig.comm.setLockFolders({locks});
    const QString lockFile = locks + "/LCK.." + rig.modem.slavePath().mid(5).replace('/', '_');
    QProcess holder;  // the program the lock file names
    holder.start("sleep", {"300"});
    QVERIFY(holder.waitForStarted());
    auto lock = [&] {
        QFile f(lockFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::number(holder.processId()).rightJustified(10) + "\n");
    };
    // Another program has the port open.
    QSerialPort other(rig.modem.slavePath());
    QVERIFY(other.open(QIODevice::ReadWrite));
    lock();

    rig.engine.runStartup();
    const QString held = deafText(rig.modem.slavePath(), "is in use by sleep (process %1).").arg(holder.processId());
    QCOMPARE(rig.engine.status(), held);
    QVERIFY(rig.log[1].startsWith(held));

    // The text follows the lock file at each try, with no new log line.
    QVERIFY(QFile::remove(lockFile));
    rig.seconds(5);
    const QString deaf = deafText(rig.modem.slavePath(), "cannot be opened.");
    QCOMPARE(rig.engine.status(), deaf);
    lock();
    rig.seconds(5);
    QCOMPARE(rig.engine.status(), held);
    holder.kill();
    QVERIFY(holder.waitForFinished());
    rig.seconds(5);
    QCOMPARE(rig.engine.status(), deaf);  // a lock its holder left behind
    QCOMPARE(rig.statuses, (QStringList{held, deaf, held, deaf}));
    QCOMPARE(rig.log.filter("Not listening").size(), 1);

    other.close();
    rig.seconds(5);
    QVERIFY(rig.comm.isOpen());
    QCOMPARE(rig.engine.status(), QString("Waiting for Call."));
}

void TstModemLost::testBehindTheProbeFindsThePortClosed() {
    // A test asked for while the probe awaits its answer waits behind it;
    // the modem lost meanwhile, the test never runs and says why.
    Rig rig;
    rig.writeDefaults();
    rig.store.write("probe", "600");
    rig.modem.setSilent(true);
    rig.engine.runStartup();
    rig.clock.settle();
    rig.clock.advance(1);
    QVERIFY(rig.lineBusy());
    rig.engine.test();
    QVERIFY(rig.messages.shown.isEmpty());  // queued, not refused
    rig.modem.closeMaster();
    rig.clock.advance(1);
    QCOMPARE(rig.log.filter("Test failed").size(), 1);
    QVERIFY2(rig.log.filter("Test failed").first().startsWith("Test failed (port closed)"),
             qPrintable(rig.log.filter("Test failed").first()));
    QCOMPARE(rig.engine.status(), deafText(rig.modem.slavePath(), "was lost."));
    rig.seconds(10);
    QCOMPARE(rig.log.filter("Test failed").size(), 1);
}

QTEST_MAIN(TstModemLost)
#include "tst_modemlost.moc"
