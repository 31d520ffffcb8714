// The call watch and its two countdowns, on the virtual clock.
#include "support/rig.h"

#include <QtTest>

using namespace klaxor;
using namespace klaxor::test;

class TstCallWatch : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup() { rig.reset(); }

    void defaultCycle();
    void secondCallDuringCountdown();
    void callDuringGraceLeavesNoTrace();
    void suspendDoesNotStopCountdown();
    void suspendAndEnable();
    void delayChangedDuringCountdown_data();
    void delayChangedDuringCountdown();
    void graceLoweredBelowCount();
    void unusableTexts_data();
    void unusableTexts();
    void graceBeyondSixteenBits();

private:
    int countOf(const QString &prefix) const;
    std::unique_ptr<Rig> rig;
};

void TstCallWatch::init() { rig = Rig::ready(); }

int TstCallWatch::countOf(const QString &prefix) const {
    int n = 0;
    for (const QString &s : rig->statuses) n += s.startsWith(prefix);
    return n;
}

void TstCallWatch::defaultCycle() {
    rig->ring();
    const qint64 call = rig->clock.elapsedMs();
    QCOMPARE(rig->log.size(), 1);
    QVERIFY(rig->log[0].startsWith("Call recieved" + QString(21, ' ')));
    QCOMPARE(rig->comm.receiveThreshold(), 0);
    QCOMPARE(rig->comm.sendThreshold(), 0);

    rig->seconds(1);
    QCOMPARE(rig->engine.status(), QString("Calling in.... 209 Seconds."));
    rig->seconds(208);
    QCOMPARE(rig->engine.status(), QString("Calling in.... 1 Seconds."));
    QVERIFY(rig->commands().isEmpty());
    rig->seconds(1);
    QVERIFY(rig->statuses.contains("Calling in.... 0 Seconds."));
    QCOMPARE(rig->commands(), QStringList{"ATDT0;"});
    QCOMPARE(rig->commandAt(0) - call, 210'000);
    QVERIFY(EngineProbe(rig->engine).inGrace());

    rig->seconds(17);  // page seconds, keying, hang-up, the pause after it
    QCOMPARE(rig->commands(), (QStringList{"ATDT0;", "ATDT1#;", "ATH;"}));
    QVERIFY(EngineProbe(rig->engine).graceTimer()->isActive());
    QCOMPARE(rig->comm.receiveThreshold(), 1);

    rig->statuses.clear();
    rig->seconds(600);
    QCOMPARE(rig->statuses.first(), QString("Grace Ends in.... 599 Seconds."));
    QCOMPARE(countOf("Grace Ends in...."), 600);
    QCOMPARE(rig->engine.status(), QString("Waiting for next call."));
    QVERIFY(!EngineProbe(rig->engine).inGrace());
    QVERIFY(!EngineProbe(rig->engine).graceTimer()->isActive());
    QCOMPARE(EngineProbe(rig->engine).graceSeconds(), 0);

    // The next call is acted on again.
    rig->log.clear();
    rig->ring();
    QCOMPARE(rig->log.size(), 1);
    rig->seconds(210);
    QCOMPARE(rig->commands().size(), 4);
}

void TstCallWatch::secondCallDuringCountdown() {
    rig->ring();
    const qint64 call = rig->clock.elapsedMs();
    rig->seconds(100);
    // Characters raise no event while the countdown runs, until Enable
    // listens again; a further call then is logged and changes nothing.
    QCOMPARE(rig->comm.receiveThreshold(), 0);
    rig->engine.enable();
    rig->seconds(3);
    rig->ring();
    QCOMPARE(rig->log.size(), 2);
    QVERIFY(rig->log[1].startsWith("Call recieved"));
    rig->seconds(1);
    QCOMPARE(rig->engine.status(), QString("Calling in.... 106 Seconds."));
    rig->seconds(106);
    QCOMPARE(rig->commands(), QStringList{"ATDT0;"});
    QCOMPARE(rig->commandAt(0) - call, 210'000);
}

void TstCallWatch::callDuringGraceLeavesNoTrace() {
    rig->ring();
    rig->seconds(227);
    QVERIFY(EngineProbe(rig->engine).graceTimer()->isActive());
    const int lines = rig->log.size();
    rig->ring();
    rig->seconds(5);
    QCOMPARE(rig->log.size(), lines);
    QVERIFY(!EngineProbe(rig->engine).callOutTimer()->isActive());
    QCOMPARE(EngineProbe(rig->engine).callOutSeconds(), 0);
}

void TstCallWatch::suspendDoesNotStopCountdown() {
    rig->ring();
    rig->seconds(5);
    rig->engine.suspend();
    QCOMPARE(rig->engine.status(), QString("Klaxor! Suspended!"));
    QCOMPARE(rig->comm.receiveThreshold(), 0);
    rig->seconds(205);
    QCOMPARE(rig->commands(), QStringList{"ATDT0;"});
}

void TstCallWatch::suspendAndEnable() {
    rig->engine.suspend();
    rig->ring();
    QVERIFY(rig->log.isEmpty());  // characters raise nothing while suspended
    rig->engine.enable();
    QCOMPARE(rig->engine.status(), QString("Klaxor! enabled!"));
    QCOMPARE(rig->comm.receiveThreshold(), 1);
    QCOMPARE(rig->comm.sendThreshold(), 1);
    QVERIFY(rig->log.isEmpty());  // what arrived while suspended stays silent
    rig->seconds(3);
    QCOMPARE(rig->engine.status(), QString("Klaxor! enabled!"));
    rig->clock.advance(1);  // strictly more than three seconds
    QCOMPARE(rig->engine.status(), QString("Waiting for Call."));
    rig->ring();
    QCOMPARE(rig->log.size(), 1);
}

void TstCallWatch::delayChangedDuringCountdown_data() {
    QTest::addColumn<QString>("delay");
    QTest::addColumn<int>("pagesAtSecond");
    QTest::newRow("lowered") << "20" << 20;
    QTest::newRow("below the count") << "5" << 11;
    QTest::newRow("zero") << "0" << 11;
    QTest::newRow("raised") << "300" << 300;
}

void TstCallWatch::delayChangedDuringCountdown() {
    QFETCH(QString, delay);
    QFETCH(int, pagesAtSecond);
    rig->ring();
    const qint64 call = rig->clock.elapsedMs();
    rig->seconds(10);
    rig->live.get().callOut = delay;  // as typed into the open dialog
    rig->seconds(pagesAtSecond - 10);
    QCOMPARE(rig->commands(), QStringList{"ATDT0;"});
    QCOMPARE(rig->commandAt(0) - call, pagesAtSecond * 1000);
}

void TstCallWatch::graceLoweredBelowCount() {
    rig->ring();
    rig->seconds(227);
    QVERIFY(EngineProbe(rig->engine).graceTimer()->isActive());
    rig->seconds(120);
    rig->live.get().graceMinutes = "1";
    rig->seconds(1);
    QVERIFY(!EngineProbe(rig->engine).inGrace());
    QCOMPARE(rig->engine.status(), QString("Waiting for next call."));
}

void TstCallWatch::unusableTexts_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("letters") << "soon";
    QTest::newRow("blank") << "  ";
    QTest::newRow("infinite") << "inf";
}

void TstCallWatch::unusableTexts() {
    QFETCH(QString, text);
    LiveSettings &live = rig->live.get();
    live.callOut = live.pageSeconds = live.graceMinutes = text;
    rig->ring();
    const qint64 call = rig->clock.elapsedMs();
    rig->seconds(1);
    QCOMPARE(rig->engine.status(), QString("Calling in.... 209 Seconds."));
    rig->seconds(209);
    QCOMPARE(rig->commandAt(0) - call, 210'000);
    rig->seconds(16.01);  // grace begins 16.003 s after the dial
    QCOMPARE(rig->commandAt(1) - rig->commandAt(0), 10'001);
    rig->statuses.clear();
    rig->seconds(1);
    QCOMPARE(rig->engine.status(), QString("Grace Ends in.... 599 Seconds."));
}

void TstCallWatch::graceBeyondSixteenBits() {
    rig->live.get().graceMinutes = "600";  // 36000 seconds
    rig->ring();
    rig->seconds(226.01);
    rig->statuses.clear();
    rig->seconds(1);
    QVERIFY(rig->engine.status().startsWith("Grace Ends in.... "));
    const int left = rig->engine.status().section(' ', 3, 3).toInt();
    rig->seconds(left - 1);
    QVERIFY(EngineProbe(rig->engine).inGrace());
    rig->seconds(1);
    QVERIFY(!EngineProbe(rig->engine).inGrace());
    QCOMPARE(rig->engine.status(), QString("Waiting for next call."));
}

QTEST_MAIN(TstCallWatch)
#include "tst_callwatch.moc"
