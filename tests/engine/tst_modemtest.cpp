// The File menu's Test: its guard, commands, timings and failures.
#include "support/rig.h"
#include "support/states.h"

#include <QtTest>
#include <algorithm>

using namespace klaxor;
using namespace klaxor::test;

class TstModemTest : public QObject {
    Q_OBJECT
private slots:
    void init() { start(); }
    void cleanup() { rig.reset(); }

    void portClosed();
    void refusedWhileSequenceRuns();
    void testDuringCountdownIsRefused();
    void modemAnswersError();
    void callDuringTest_data();
    void callDuringTest();
    void stateBeforeTheTest_data();
    void stateBeforeTheTest();

private:
    void start(const Settings &settings = {});
    int callsSince(qint64 ms) const;
    // When each "Call recieved" line was logged, ms on the virtual clock.
    QList<qint64> callTimes;
    std::unique_ptr<Rig> rig;
};

void TstModemTest::start(const Settings &settings) {
    rig = Rig::ready(settings);
    callTimes.clear();
    QObject::connect(&rig->engine, &Engine::logged, [this](const QString &line) {
        if (line.startsWith("Call recieved")) callTimes.append(rig->clock.elapsedMs());
    });
}

int TstModemTest::callsSince(qint64 ms) const {
    return int(std::count_if(callTimes.begin(), callTimes.end(), [ms](qint64 t) { return t >= ms; }));
}

void TstModemTest::portClosed() {
    rig->comm.close();
    rig->engine.suspend();
    rig->engine.test();
    rig->clock.settle();
    QCOMPARE(rig->messages.shown.size(), 1);
    QCOMPARE(rig->messages.shown[0], (Message{texts::notResponding(), texts::title(), Message::Exclamation}));
    QVERIFY(rig->engine.isSuspended());
    QCOMPARE(rig->log.size(), 1);  // only that the port is closed: no test was logged
    QVERIFY(rig->log[0].startsWith("Not listening: COM1 "));
    rig->seconds(20);
    QVERIFY(rig->commands().isEmpty());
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

void TstModemTest::testDuringCountdownIsRefused() {
    start({{"callout", "5"}});
    rig->ring();
    const qint64 call = rig->clock.elapsedMs();
    rig->seconds(2);
    QCOMPARE(rig->engine.testRefusal().source(), QString("Test not run: a call is being counted down"));
    rig->engine.test();
    rig->clock.settle();
    QCOMPARE(rig->messages.shown.size(), 1);
    QCOMPARE(rig->messages.shown[0].text, QString("Test not run: a call is being counted down"));
    // The page is not delayed: it dials at the countdown's end, no test before it.
    rig->seconds(3);
    QCOMPARE(rig->commands(), QStringList{"ATDT0;"});
    QCOMPARE(rig->commandAt(0) - call, 5000);
    rig->seconds(20);
    QCOMPARE(rig->commands(), (QStringList{"ATDT0;", "ATDT1#;", "ATH;"}));
    QVERIFY(rig->log.filter("Klaxor tested").isEmpty());
    QCOMPARE(rig->engine.phase(), Engine::Phase::Grace);
}

void TstModemTest::modemAnswersError() {
    rig->modem.queueResult("ERROR");
    rig->engine.suspend();
    rig->engine.test();
    rig->clock.settle();
    QCOMPARE(rig->commands(), (QStringList{"ATDT0;", "ATH;"}));
    QVERIFY(rig->log.last().startsWith("Test failed (ERROR)"));
    QCOMPARE(rig->engine.status(), QString("Test failed: ERROR."));
    QVERIFY(!rig->engine.watchesCalls());
    rig->clock.advance(3001);
    // Suspend holds: the test's end leaves it as it was.
    QVERIFY(rig->engine.isSuspended());
    QVERIFY(!rig->engine.watchesCalls());
    QVERIFY(rig->log.last().startsWith("Test failed"));  // the hang-up's answer is no call
    QVERIFY(!rig->lineBusy());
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
    if (phone) start({{"phone", "1"}});
    rig->modem.setDialDelayMs(500);
    rig->modem.queueResult(result);
    const qint64 start = rig->clock.elapsedMs();
    rig->engine.test();
    rig->clock.settle();
    rig->clock.advance(atMs);
    rig->modem.sendRaw(bytes);
    rig->clock.settle();
    rig->clock.advance(endsAtMs - atMs - 1);
    QVERIFY(rig->lineBusy());
    QVERIFY(callTimes.isEmpty());
    QCOMPARE(rig->engine.phase(), Engine::Phase::Waiting);
    rig->clock.advance(1);
    QVERIFY(!rig->lineBusy());
    const int sent = int(rig->commands().size());
    if (!call) {
        QVERIFY(callTimes.isEmpty());
        QVERIFY(rig->engine.watchesCalls());
        rig->seconds(300);
        QCOMPARE(rig->commands().size(), sent);
        return;
    }
    // Taken as a call that came when the test ended.
    QCOMPARE(callTimes, QList<qint64>{start + endsAtMs});
    QVERIFY(rig->log.last().startsWith("Call recieved"));
    QVERIFY(!rig->engine.watchesCalls());
    rig->seconds(1);
    QCOMPARE(rig->engine.status(), QString("Calling in.... 209 Seconds."));
    rig->seconds(209);
    QCOMPARE(rig->commands().mid(sent), QStringList{"ATDT0;"});
    QCOMPARE(rig->commandAt(sent) - (start + endsAtMs), 210'000);
}

void TstModemTest::stateBeforeTheTest_data() {
    QTest::addColumn<State>("before");
    QTest::addColumn<int>("suspendAtMs");          // from the start of the test; -1: not
    QTest::addColumn<int>("calls");                // heard by the test's end
    QTest::addColumn<Engine::Phase>("afterward");  // once the test is over

    QTest::newRow("suspended") << State::Suspended << -1 << 0 << Engine::Phase::Waiting;
    QTest::newRow("suspended during the test") << State::Ready << 3000 << 0 << Engine::Phase::Waiting;
    QTest::newRow("ready") << State::Ready << -1 << 1 << Engine::Phase::CountingDown;
    QTest::newRow("grace") << State::Grace << -1 << 0 << Engine::Phase::Grace;
}

void TstModemTest::stateBeforeTheTest() {
    // A ring five seconds into the test, which ends 16.003 s after it began.
    QFETCH(State, before);
    QFETCH(int, suspendAtMs);
    QFETCH(int, calls);
    QFETCH(Engine::Phase, afterward);
    reach(*rig, before);
    if (QTest::currentTestFailed()) return;
    const qint64 callBefore = callTimes.isEmpty() ? -1 : callTimes.first();
    const int sentBefore = int(rig->commands().size());
    const qint64 start = rig->clock.elapsedMs();
    rig->engine.test();
    rig->clock.settle();
    if (suspendAtMs >= 0) {
        rig->clock.advance(suspendAtMs);
        rig->engine.suspend();
    }
    rig->clock.advance(start + 5000 - rig->clock.elapsedMs());
    rig->ring();
    rig->clock.advance(start + 16'003 - rig->clock.elapsedMs());
    QVERIFY(!rig->lineBusy());
    QCOMPARE(rig->commands().mid(sentBefore), (QStringList{"ATDT0;", "ATDT123#;", "ATH;"}));
    QCOMPARE(callsSince(start), calls);
    if (calls > 0) QCOMPARE(callTimes.last(), start + 16'003);  // taken as the test ended
    QCOMPARE(rig->engine.phase(), afterward);

    switch (afterward) {
    case Engine::Phase::Waiting:
        // Suspend holds until Enable: the test's end leaves it suspended.
        QVERIFY(rig->engine.isSuspended());
        QCOMPARE(rig->engine.status(), QString("Klaxor! Suspended!"));
        rig->ring();
        QCOMPARE(callsSince(start), 0);
        rig->engine.enable();
        rig->seconds(4);
        rig->ring();
        QCOMPARE(callsSince(start), 1);
        break;
    case Engine::Phase::CountingDown: {
        // The page follows the first call of the countdown by the call-out delay.
        const qint64 call = callBefore >= 0 ? callBefore : callTimes.last();
        rig->clock.advance(call + 210'000 - 1 - rig->clock.elapsedMs());
        QCOMPARE(rig->commands().size(), sentBefore + 3);
        rig->clock.advance(1);
        QCOMPARE(rig->commands().mid(sentBefore + 3), QStringList{"ATDT0;"});
        break;
    }
    default: break;
    }
}

QTEST_MAIN(TstModemTest)
#include "tst_modemtest.moc"
