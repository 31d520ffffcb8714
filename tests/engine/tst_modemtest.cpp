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

private:
    std::unique_ptr<Rig> rig;
};

void TstModemTest::init() { rig = Rig::ready(); }

void TstModemTest::schedule_data() {
    QTest::addColumn<QString>("pound");
    QTest::addColumn<QString>("message");
    QTest::newRow("defaults") << "1" << "ATDT123#;";
    QTest::newRow("without #") << "0" << "ATDT123;";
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
    QVERIFY(!EngineProbe(rig->engine).sequenceRunning());

    // No grace, no counter, no extra log lines.
    QVERIFY(!EngineProbe(rig->engine).inGrace());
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
    QVERIFY(EngineProbe(rig->engine).inGrace());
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
    QVERIFY(!EngineProbe(rig->engine).sequenceRunning());
    rig->seconds(120);
    QCOMPARE(rig->commands().size(), 2);  // a test is not retried
}

QTEST_MAIN(TstModemTest)
#include "tst_modemtest.moc"
