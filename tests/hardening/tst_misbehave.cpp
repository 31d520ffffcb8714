// A modem that misbehaves, a device that is unplugged, a second Klaxor on
// the same port: every page succeeds or fails cleanly, and the next call
// is always acted on.
#include "fastsettle.h"

#include <QFile>
#include <QtTest>

using namespace klaxor;
using namespace klaxor::test;

namespace {

bool ready(Rig &rig) { return rig.engine.phase() == Engine::Phase::Waiting && !rig.lineBusy(); }

// Advances until nothing is under way any more, at most a virtual hour.
void runOut(Rig &rig) {
    for (int step = 0; step < 360 && !ready(rig); ++step) rig.seconds(10);
}

// A call now is dialled 20 s later, keyed and hung up.
void nextCallPages(Rig &rig, sim::SimModem &modem) {
    modem.clearCommands();
    modem.ring();
    rig.clock.settle();
    QVERIFY(rig.log.last().startsWith("Call recieved"));
    rig.seconds(20);
    QCOMPARE(modem.commands().size(), 1);
    QCOMPARE(modem.commands()[0].text, QByteArray("ATDT0;"));
    rig.seconds(30);
    QCOMPARE(modem.commands().size(), 3);
    QCOMPARE(modem.commands()[2].text, QByteArray("ATH;"));
    QCOMPARE(rig.engine.phase(), Engine::Phase::Grace);
}

void shortDelays(Rig &rig) {
    rig.writeDefaults();
    rig.store.write("callout", "20");
    rig.store.write("grace", "1");
}

}  // namespace

class TstMisbehave : public QObject {
    Q_OBJECT
private slots:
    void replies_data();
    void replies();
    void usbDeviceRemoved();
    void secondKlaxorOnThePort();
};

void TstMisbehave::replies_data() {
    QTest::addColumn<bool>("modemTest");  // the modem test instead of a page
    QTest::addColumn<bool>("echo");
    QTest::addColumn<QByteArray>("lineEnd");
    QTest::addColumn<int>("replyAfterMs");
    QTest::addColumn<QList<QByteArray>>("results");  // for the dials, in order; "" answers nothing
    QTest::addColumn<bool>("silent");
    QTest::addColumn<QStringList>("failures");  // the reasons logged, in order
    QTest::addColumn<bool>("paged");            // a grace period followed

    using L = QList<QByteArray>;
    const std::pair<const char *, QByteArray> ends[] = {{"CRLF", "\r\n"}, {"LF", "\n"}, {"CR", "\r"}};
    for (const auto &[endName, end] : ends) {
        for (const bool echo : {true, false}) {
            const char *echoName = echo ? "echo on" : "echo off";
            QTest::addRow("pages, %s, %s", echoName, endName)
                << false << echo << end << 0 << L{} << false << QStringList{} << true;
            for (const char *code : {"ERROR", "BUSY", "NO CARRIER", "NO DIALTONE", "NO ANSWER"})
                QTest::addRow("%s to every dial, %s, %s", code, echoName, endName)
                    << false << echo << end << 0 << L{code, code, code} << false << QStringList{code, code, code}
                    << false;
        }
    }
    QTest::newRow("error to every keying")
        << false << true << QByteArray("\r\n") << 0 << L{"OK", "ERROR", "OK", "ERROR", "OK", "ERROR"} << false
        << QStringList{"ERROR", "ERROR", "ERROR"} << false;
    QTest::newRow("a different failure each time")
        << false << true << QByteArray("\r\n") << 0 << L{"BUSY", "OK", "NO CARRIER", "NO ANSWER"} << false
        << QStringList{"BUSY", "NO CARRIER", "NO ANSWER"} << false;
    QTest::newRow("fails once, then pages")
        << false << false << QByteArray("\n") << 0 << L{"NO DIALTONE"} << false << QStringList{"NO DIALTONE"} << true;
    QTest::newRow("switched off") << false << true << QByteArray("\r\n") << 0 << L{} << true
                                  << QStringList{"no reply", "no reply", "no reply"} << false;
    QTest::newRow("numeric result codes") << false << false << QByteArray("\r") << 0 << L{"0", "4", "0"} << false
                                          << QStringList{"no reply", "no reply", "no reply"} << false;
    // The answer comes inside the 3 s the hang-up's answer is dropped in.
    QTest::newRow("reply long after its time-out") << false << true << QByteArray("\r\n") << 61'500 << L{} << false
                                                   << QStringList{"no reply", "no reply", "no reply"} << false;
    QTest::newRow("reply just before its time-out")
        << false << true << QByteArray("\r\n") << 59'900 << L{} << false << QStringList{} << true;
    for (const char *code : {"ERROR", "NO CARRIER"})
        QTest::addRow("modem test, %s", code)
            << true << true << QByteArray("\r\n") << 0 << L{code} << false << QStringList{code} << false;
    QTest::newRow("modem test, switched off")
        << true << true << QByteArray("\r\n") << 0 << L{} << true << QStringList{"no reply"} << false;
    QTest::newRow("modem test, reply long after its time-out")
        << true << false << QByteArray("\r") << 61'000 << L{} << false << QStringList{"no reply"} << false;
}

void TstMisbehave::replies() {
    QFETCH(bool, modemTest);
    QFETCH(bool, echo);
    QFETCH(QByteArray, lineEnd);
    QFETCH(int, replyAfterMs);
    QFETCH(QList<QByteArray>, results);
    QFETCH(bool, silent);
    QFETCH(QStringList, failures);
    QFETCH(bool, paged);
    Rig rig;
    FastSettle settle(rig);
    shortDelays(rig);
    rig.engine.runStartup();
    rig.modem.setEcho(echo);
    rig.modem.setLineEnd(lineEnd);
    rig.modem.setDialDelayMs(replyAfterMs);
    for (const QByteArray &r : results) rig.modem.queueResult(r);
    bool graceStarted = false;
    QObject::connect(&rig.engine, &Engine::stateChanged,
                     [&](Engine::State s) { graceStarted |= s == Engine::State::Grace; });

    if (modemTest)
        rig.engine.test();
    else
        rig.ring();
    rig.clock.settle();
    rig.modem.setSilent(silent);  // after the RING, which it would swallow
    runOut(rig);
    QVERIFY2(ready(rig), qPrintable(rig.engine.status()));

    const QString label = modemTest ? "Test failed (" : "Page failed (";
    QStringList reasons;
    for (const QString &line : rig.log)
        if (line.startsWith(label)) reasons.append(line.mid(label.size()).section(')', 0, 0));
    QCOMPARE(reasons, failures);
    QCOMPARE(graceStarted, paged);
    // Each failure hung up at once: an ATH for every attempt, two where
    // the first was not confirmed.
    const QStringList sent = rig.commands();
    const qsizetype perHangUp = silent ? 2 : 1;
    QCOMPARE(sent.count("ATH;"), perHangUp * (modemTest ? 1 : qMax<qsizetype>(1, failures.size() + (paged ? 1 : 0))));
    QVERIFY(sent.count("ATDT0;") <= Engine::kAttempts);
    if (!failures.isEmpty() && !paged)
        QCOMPARE(rig.engine.status(),
                 modemTest ? QString("Test failed: %1.").arg(failures.last()) : QString("Waiting for Call."));
    QVERIFY(rig.engine.watchesCalls());
    // Late answers were dropped, not taken for a call.
    QCOMPARE(rig.log.filter("Call recieved").size(), modemTest ? 0 : 1);

    rig.modem.setSilent(false);
    rig.modem.setDialDelayMs(0);
    nextCallPages(rig, rig.modem);
}

void TstMisbehave::usbDeviceRemoved() {
    Rig rig(false);
    FastSettle settle(rig);
    shortDelays(rig);
    // The store names the device by a link, as /dev/serial/by-id does.
    const QString link = rig.dir.filePath("ttyUSB-modem");
    QVERIFY(QFile::link(rig.modem.slavePath(), link));
    rig.store.setPortDevice(1, link);
    rig.modem.setDialDelayMs(5000);
    rig.engine.runStartup();
    QVERIFY(rig.comm.isOpen());
    rig.ring();
    rig.seconds(22);  // waiting for the number's OK

    // Unplugged: the device node goes, the line dies.
    QVERIFY(QFile::remove(link));
    rig.modem.closeMaster();
    rig.clock.advance(1);
    QVERIFY(!rig.comm.isOpen());
    QCOMPARE(rig.log.filter("Modem lost").size(), 1);
    QCOMPARE(rig.log.filter("Page failed (modem lost)").size(), 1);
    QCOMPARE(rig.engine.status(), QString("Not listening: COM1 (%1) was lost.").arg(link));
    // Looking for it every few seconds, quietly, while it is away.
    const int lines = int(rig.log.size());
    rig.seconds(15);
    QVERIFY(!rig.comm.isOpen());
    QCOMPARE(rig.log.size(), lines);
    QVERIFY(rig.wiring.modem.reconnecting());

    // Plugged in again: a new device appears under the same name.
    sim::SimModem back(rig.clock);
    QVERIFY(QFile::link(back.slavePath(), link));
    rig.clock.setSettle([&] {
        sim::settleIo(rig.modem);
        sim::settleIo(back);
    });
    rig.seconds(5);
    QVERIFY(rig.comm.isOpen());
    QVERIFY(rig.log.last().startsWith("Listening: COM1 (" + link + ")"));
    // The line may still hold the dial: hung up first, then the retry of
    // the same call pages through it.
    rig.seconds(30);
    QCOMPARE(back.commands().size(), 4);
    QCOMPARE(back.commands()[0].text, QByteArray("ATH;"));
    QCOMPARE(back.commands()[2].text, QByteArray("ATDT1#;"));
    QCOMPARE(rig.eventsNamed(u"paged").last().message, QStringLiteral("1#"));  // the count went up once
    runOut(rig);
    nextCallPages(rig, back);
}

void TstMisbehave::secondKlaxorOnThePort() {
    Rig first;
    shortDelays(first);
    first.engine.runStartup();
    QVERIFY(first.comm.isOpen());

    // A second Klaxor of its own, with a store naming the same device.
    QTemporaryDir dir;
    FakeMessages messages;
    Wiring wiring(first.clock, messages, dir.filePath("Klaxor.conf"));
    writeDefaults(wiring.store);
    wiring.store.setPortDevice(1, first.modem.slavePath());
    ModemPort &comm = wiring.port;
    comm.setLockFolders({dir.path()});  // the machine's lock folder stays out of the texts compared here
    Engine &second = wiring.engine;
    QStringList secondLog;
    QObject::connect(&second, &Engine::logged, [&](const QString &line) { secondLog.append(line); });
    second.runStartup();
    QVERIFY(!comm.isOpen());
    QCOMPARE(messages.shown.size(), 1);
    QCOMPARE(messages.shown[0].text, texts::notResponding());
    QCOMPARE(second.status(), QString("Not listening: COM1 (%1) cannot be opened.").arg(first.modem.slavePath()));
    second.test();
    QCOMPARE(messages.shown.size(), 2);
    QCOMPARE(messages.shown[1].text, texts::notResponding());

    // The first goes on paging, the second never sees the line.
    nextCallPages(first, first.modem);
    QCOMPARE(first.commands()[1], QString("ATDT1#;"));
    QCOMPARE(secondLog.filter("Call recieved").size(), 0);
    first.seconds(120);
    nextCallPages(first, first.modem);
    QCOMPARE(first.commands()[1], QString("ATDT2#;"));
}

QTEST_MAIN(TstMisbehave)
#include "tst_misbehave.moc"
