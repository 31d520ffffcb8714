// The File menu's Test: its guard, commands, timings and failures.
#include "support/rig.h"

#include <QtTest>

using namespace klaxor;
using namespace klaxor::test;

class TstModemTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup() { rig.reset(); }

    void schedule_data();
    void schedule();
    void phoneMode();
    void portClosed();
    void afterSuspend();
    void refusedWhileSequenceRuns();
    void pageDueDuringTestFollowsIt();
    void modemAnswersError();
    void callDuringTest_data();
    void callDuringTest();
    void callDuringTestWhileSuspended_data();
    void callDuringTestWhileSuspended();
    void callDuringTestInGrace();
    void callDuringTestWhileCountingDown();

private:
    // When each "Call recieved" line was logged, ms on the virtual clock.
    QList<qint64> callTimes;
    std::unique_ptr<Rig> rig;
};

void TstModemTest::init() {
    rig = Rig::ready();
    callTimes.clear();
    QObject::connect(&rig->engine, &Engine::logged, [this](const QString &line) {
        if (line.startsWith("Call recieved")) callTimes.append(rig->clock.elapsedMs());
    });
}

void TstModemTest::schedule_data() {
    QTest::addColumn<QString>("pound");
    QTest::addColumn<QString>("message");
    QTest::newRow("defaults") << "1"
                              << "ATDT123#;";
    QTest::newRow("without #") << "0"
                               << "ATDT123;";
}

void TstModemTest::schedule() {
    QFETCH(QString, pound);
    QFETCH(QString, message);
    rig->store.write("pound", pound);
    rig->store.write("pagesecs", "40");  // the test waits 10 s whatever this says
    rig->modem.setDialDelayMs(500);
    rig->engine.test();
    rig->clock.settle();
    QCOMPARE(rig->comm.receiveThreshold(), 0);
    QCOMPARE(rig->statuses.first(), QString("Testing...."));
    QCOMPARE(rig->log.size(), 1);
    QVERIFY(rig->log[0].startsWith("Klaxor tested" + QString(16, ' ')));
    QCOMPARE(rig->commands(), QStringList{"ATDT0;"});

    rig->seconds(0.5);
    const qint64 firstOk = rig->clock.elapsedMs();
    QCOMPARE(rig->engine.status(), QString("About to Page...."));
    rig->seconds(10.001);
    QCOMPARE(rig->commands().last(), message);
    QCOMPARE(rig->commandAt(1) - firstOk, 10'001);
    rig->seconds(0.5);
    const qint64 secondOk = rig->clock.elapsedMs();
    QCOMPARE(rig->engine.status(), QString("Hanging Up...."));
    rig->seconds(3.001);
    QCOMPARE(rig->commands().last(), QString("ATH;"));
    QCOMPARE(rig->commandAt(2) - secondOk, 3001);
    QCOMPARE(rig->engine.status(), QString("Waiting for next call."));
    QCOMPARE(rig->comm.receiveThreshold(), 0);
    rig->seconds(3.001);
    QCOMPARE(rig->comm.receiveThreshold(), 1);
    QCOMPARE(rig->comm.sendThreshold(), 1);
    QVERIFY(!EngineProbe(rig->engine).jobRunning());

    // No grace, no counter, no extra log lines.
    QVERIFY(!EngineProbe(rig->engine).cycleBusy());
    QVERIFY(!EngineProbe(rig->engine).graceTimer()->isActive());
    QCOMPARE(EngineProbe(rig->engine).pageCounter(), 0);
    QCOMPARE(rig->log.size(), 1);
    QCOMPARE(rig->commands().size(), 3);
}

void TstModemTest::phoneMode() {
    rig->store.write("phone", "1");
    rig->engine.test();
    rig->clock.settle();
    const qint64 firstOk = rig->clock.elapsedMs();
    QCOMPARE(rig->engine.status(), QString("Hanging Up...."));
    QVERIFY(!rig->statuses.contains("About to Page...."));
    rig->seconds(3.001);
    QCOMPARE(rig->commands(), (QStringList{"ATDT0;", "ATH;"}));
    QCOMPARE(rig->commandAt(1) - firstOk, 3001);
    QCOMPARE(rig->engine.status(), QString("Waiting for next call."));
    rig->seconds(5);
    QCOMPARE(rig->comm.receiveThreshold(), 0);
    rig->clock.advance(1);
    QCOMPARE(rig->comm.receiveThreshold(), 1);
}

void TstModemTest::portClosed() {
    rig->comm.close();
    rig->engine.suspend();
    rig->comm.setReceiveThreshold(1);  // thresholds must stay as they are
    rig->engine.test();
    rig->clock.settle();
    QCOMPARE(rig->messages.shown.size(), 1);
    QCOMPARE(rig->messages.shown[0], (Message{texts::notResponding(), texts::title(), Message::Exclamation}));
    QCOMPARE(rig->comm.receiveThreshold(), 1);
    QCOMPARE(rig->comm.sendThreshold(), 0);
    QCOMPARE(rig->log.size(), 1);  // only that the port is closed: no test was logged
    QVERIFY(rig->log[0].startsWith("Not listening: COM1 "));
    rig->seconds(20);
    QVERIFY(rig->commands().isEmpty());
}

void TstModemTest::afterSuspend() {
    rig->engine.suspend();
    rig->engine.test();
    rig->clock.settle();
    rig->seconds(20);
    QCOMPARE(rig->comm.receiveThreshold(), 1);
    QCOMPARE(rig->comm.sendThreshold(), 1);
    rig->ring();
    QVERIFY(rig->log.last().startsWith("Call recieved"));
}

void TstModemTest::refusedWhileSequenceRuns() {
    rig->engine.page();
    rig->clock.settle();
    rig->seconds(2);
    rig->engine.test();
    rig->clock.settle();
    QCOMPARE(rig->messages.shown.size(), 1);
    QCOMPARE(rig->messages.shown[0].text, texts::busy());
    QVERIFY(!rig->log.last().startsWith("Klaxor tested"));
    rig->seconds(20);
    QCOMPARE(rig->commands(), (QStringList{"ATDT0;", "ATDT1#;", "ATH;"}));

    // A second test while one runs is refused the same way.
    rig->seconds(1200);
    rig->engine.test();
    rig->clock.settle();
    rig->seconds(2);
    rig->engine.test();
    rig->clock.settle();
    QCOMPARE(rig->messages.shown.size(), 2);
    rig->seconds(20);
    QCOMPARE(rig->commands().size(), 6);
}

void TstModemTest::pageDueDuringTestFollowsIt() {
    rig->store.write("callout", "5");
    rig->ring();
    rig->seconds(2);
    rig->engine.test();
    rig->clock.settle();
    rig->seconds(3);  // the countdown ends while the test is on the line
    QVERIFY(EngineProbe(rig->engine).cycleBusy());
    QCOMPARE(rig->commands(), QStringList{"ATDT0;"});
    rig->seconds(13.01);  // the test ends 16.003 s after it began
    QCOMPARE(rig->commands(), (QStringList{"ATDT0;", "ATDT123#;", "ATH;", "ATDT0;"}));
    rig->seconds(20);
    QCOMPARE(rig->commands().mid(4), (QStringList{"ATDT1#;", "ATH;"}));
    QVERIFY(EngineProbe(rig->engine).graceTimer()->isActive());
}

void TstModemTest::modemAnswersError() {
    rig->modem.queueResult("ERROR");
    rig->engine.suspend();
    rig->engine.test();
    rig->clock.settle();
    QCOMPARE(rig->commands(), (QStringList{"ATDT0;", "ATH;"}));
    QVERIFY(rig->log.last().startsWith("Test failed (ERROR)"));
    QCOMPARE(rig->engine.status(), QString("Test failed: ERROR."));
    QCOMPARE(rig->comm.receiveThreshold(), 0);
    rig->clock.advance(3001);
    QCOMPARE(rig->comm.receiveThreshold(), 1);
    QVERIFY(rig->log.last().startsWith("Test failed"));  // the hang-up's answer is no call
    QVERIFY(!EngineProbe(rig->engine).jobRunning());
    rig->seconds(120);
    QCOMPARE(rig->commands().size(), 2);  // a test is not retried
}

void TstModemTest::callDuringTest_data() {
    QTest::addColumn<bool>("phone");
    QTest::addColumn<QByteArray>("result");  // for the number's dial
    QTest::addColumn<int>("atMs");           // from the start of the test
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("endsAtMs");
    QTest::addColumn<bool>("call");

    // The modem answers a dial after 0.5 s. Pager: first OK at 0.5 s, the
    // message at 10.501 s, its OK at 11.001 s, ATH at 14.002 s, the end 3.001 s later.
    const QByteArray ring("\r\nRING\r\n");
    QTest::newRow("ring before the first OK") << false << QByteArray("OK") << 200 << ring << 17'003 << true;
    QTest::newRow("ring in the ten seconds") << false << QByteArray("OK") << 5000 << ring << 17'003 << true;
    QTest::newRow("ring after the hang-up") << false << QByteArray("OK") << 15'000 << ring << 17'003 << true;
    QTest::newRow("distinctive ring") << false << QByteArray("OK") << 5000 << QByteArray("\r\nRING B\r\n") << 17'003
                                      << true;
    QTest::newRow("noise, never ended") << false << QByteArray("OK") << 16'000 << QByteArray("\x01\xfe\x7f") << 17'003
                                        << true;
    // After the hang-up: earlier, the waiting text would answer the next dial.
    QTest::newRow("an unasked-for reply")
        << false << QByteArray("OK") << 15'000 << QByteArray("\r\nNO CARRIER\r\n") << 17'003 << false;
    QTest::newRow("line ends") << false << QByteArray("OK") << 5000 << QByteArray("\r\n\n\r") << 17'003 << false;
    // Phone: ATH at 3.501 s, the hang-up seconds (5) after it.
    QTest::newRow("phone mode") << true << QByteArray("OK") << 2000 << ring << 8502 << true;
    // Failed at 0.5 s: ATH at once, the end 3.001 s later.
    QTest::newRow("test fails") << false << QByteArray("ERROR") << 1000 << ring << 3501 << true;
}

void TstModemTest::callDuringTest() {
    QFETCH(bool, phone);
    QFETCH(QByteArray, result);
    QFETCH(int, atMs);
    QFETCH(QByteArray, bytes);
    QFETCH(int, endsAtMs);
    QFETCH(bool, call);
    if (phone) rig->store.write("phone", "1");
    rig->modem.setDialDelayMs(500);
    rig->modem.queueResult(result);
    const qint64 start = rig->clock.elapsedMs();
    rig->engine.test();
    rig->clock.settle();
    rig->clock.advance(atMs);
    rig->modem.sendRaw(bytes);
    rig->clock.settle();
    rig->clock.advance(endsAtMs - atMs - 1);
    QVERIFY(EngineProbe(rig->engine).jobRunning());
    QVERIFY(callTimes.isEmpty());
    QVERIFY(!EngineProbe(rig->engine).callOutTimer()->isActive());
    rig->clock.advance(1);
    QVERIFY(!EngineProbe(rig->engine).jobRunning());
    const int sent = int(rig->commands().size());
    if (!call) {
        QVERIFY(callTimes.isEmpty());
        QCOMPARE(rig->comm.receiveThreshold(), 1);
        rig->seconds(300);
        QCOMPARE(rig->commands().size(), sent);
        return;
    }
    // Taken as a call that came when the test ended.
    QCOMPARE(callTimes, QList<qint64>{start + endsAtMs});
    QVERIFY(rig->log.last().startsWith("Call recieved"));
    QCOMPARE(rig->comm.receiveThreshold(), 0);
    rig->seconds(1);
    QCOMPARE(rig->engine.status(), QString("Calling in.... 209 Seconds."));
    rig->seconds(209);
    QCOMPARE(rig->commands().mid(sent), QStringList{"ATDT0;"});
    QCOMPARE(rig->commandAt(sent) - (start + endsAtMs), 210'000);
}

void TstModemTest::callDuringTestWhileSuspended_data() {
    QTest::addColumn<int>("suspendAtMs");  // from the start of the test; -1: before it
    QTest::newRow("suspended before the test") << -1;
    QTest::newRow("suspended during the test") << 3000;
}

void TstModemTest::callDuringTestWhileSuspended() {
    QFETCH(int, suspendAtMs);
    if (suspendAtMs < 0) rig->engine.suspend();
    rig->engine.test();
    rig->clock.settle();
    if (suspendAtMs >= 0) {
        rig->clock.advance(suspendAtMs);
        rig->engine.suspend();
    }
    rig->seconds(5);
    rig->ring();
    rig->seconds(20);
    QVERIFY(!EngineProbe(rig->engine).jobRunning());
    QVERIFY(callTimes.isEmpty());
    QVERIFY(!EngineProbe(rig->engine).callOutTimer()->isActive());
    // The test's end listens again, as it always has.
    QCOMPARE(rig->comm.receiveThreshold(), 1);
    rig->ring();
    QCOMPARE(callTimes.size(), 1);
}

void TstModemTest::callDuringTestInGrace() {
    rig->engine.page();
    rig->clock.settle();
    rig->seconds(20);
    QVERIFY(EngineProbe(rig->engine).graceTimer()->isActive());
    rig->engine.test();
    rig->clock.settle();
    rig->seconds(5);
    rig->ring();
    rig->seconds(20);
    QVERIFY(!EngineProbe(rig->engine).jobRunning());
    QVERIFY(callTimes.isEmpty());
    QVERIFY(!EngineProbe(rig->engine).callOutTimer()->isActive());
    QVERIFY(EngineProbe(rig->engine).cycleBusy());
}

void TstModemTest::callDuringTestWhileCountingDown() {
    rig->ring();
    const qint64 call = rig->clock.elapsedMs();
    rig->seconds(10);
    rig->engine.test();
    rig->clock.settle();
    rig->seconds(5);
    rig->ring();
    rig->seconds(12);
    // A further call: logged, the countdown goes on from where it was.
    QCOMPARE(callTimes.size(), 2);
    QCOMPARE(callTimes[1] - call, 26'003);
    rig->seconds(183);
    QCOMPARE(rig->commands().mid(3), QStringList{"ATDT0;"});
    QCOMPARE(rig->commandAt(3) - call, 210'000);
}

QTEST_MAIN(TstModemTest)
#include "tst_modemtest.moc"
