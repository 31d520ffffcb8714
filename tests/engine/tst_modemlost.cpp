// A modem unplugged while ready, counting down or paging, and plugged back.
#include "support/rig.h"

#include <QtTest>

using namespace klaxor;
using namespace klaxor::test;

class TstModemLost : public QObject {
    Q_OBJECT
private slots:
    void lost_data();
    void lost();
};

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
    QCOMPARE(rig.log.filter("Modem lost").size(), 1);
    if (after >= 210) {
        QCOMPARE(rig.log.filter("Page failed (modem lost)").size(), 1);
    }
    // Polling every few seconds, not spinning: a handful of timers at most.
    QVERIFY(EngineProbe(rig.engine).reconnectTimer()->isActive());

    // A modem test meanwhile says the modem is not responding.
    rig.engine.test();
    QCOMPARE(rig.messages.shown.value(0).text, texts::notResponding());

    // The modem comes back on the same port.
    sim::SimModem second(rig.clock);
    rig.store.setPortDevice(1, second.slavePath());
    rig.clock.setSettle([&] {
        sim::settleIo(rig.modem);
        sim::settleIo(second);
    });
    rig.clock.advance(Engine::kReconnectMs);
    QVERIFY(rig.comm.isOpen());
    QVERIFY(rig.log.last().startsWith("Modem reconnected"));
    QVERIFY(!EngineProbe(rig.engine).reconnectTimer()->isActive());

    // Whatever happened to the call, the next one pages.
    rig.seconds(120);  // retries and their hang-ups run out
    rig.seconds(1200);
    QVERIFY(!EngineProbe(rig.engine).inGrace());
    second.ring();
    rig.clock.settle();
    rig.seconds(230);
    QVERIFY(second.commands().size() >= 3);
    QCOMPARE(second.commands().at(second.commands().size() - 3).text, QByteArray("ATDT0;"));
}

QTEST_MAIN(TstModemLost)
#include "tst_modemlost.moc"
