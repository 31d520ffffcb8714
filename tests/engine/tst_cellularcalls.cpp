// A cellular modem's lines as the call watch hears them, through the whole
// wiring over the simulated cellular modem: +CRING and RING are calls, a
// status report the modem sends by itself is none, and the caller comes
// from +CLIP with its CLI validity.
#include "support/rig.h"

#include <QtTest>

using namespace klaxor;
using namespace klaxor::test;

class TstCellularCalls : public QObject {
    Q_OBJECT
private slots:
    void linesHeard_data();
    void linesHeard();
    void toldAndShown();
};

namespace {

// Set up as a cellular modem, waiting for a call.
std::unique_ptr<Rig> cellularRig(const sim::CellularConfig &config = {}) {
    auto rig = std::make_unique<Rig>();
    rig->modem.setCellular(config);
    rig->start({{"cellular", "1"}, {"callerid", "1"}, {"probe", "0"}});
    rig->clock.advanceUntil(
        [&r = *rig] { return r.wiring.cellular.state() == CellularLine::State::Ready && r.wiring.cellular.health(); },
        60'000);
    rig->seconds(5);
    return rig;
}

}  // namespace

void TstCellularCalls::linesHeard_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("call");
    QTest::addColumn<QString>("caller");  // the "caller" event's, when a call
    QTest::newRow("+CRING with a caller")
        << QByteArray("\r\n+CRING: VOICE\r\n\r\n+CLIP: \"07700900123\",129,,,\"Jane\",0\r\n") << true << "07700900123";
    QTest::newRow("withheld: validity 1, no number")
        << QByteArray("\r\n+CRING: VOICE\r\n\r\n+CLIP: \"\",128,,,,1\r\n") << true << "private";
    QTest::newRow("withheld though a number is sent")
        << QByteArray("\r\n+CRING: VOICE\r\n\r\n+CLIP: \"07700900123\",129,,,,1\r\n") << true << "private";
    QTest::newRow("not passed on: validity 2")
        << QByteArray("\r\n+CRING: VOICE\r\n\r\n+CLIP: \"\",128,,,,2\r\n") << true << "unavailable";
    QTest::newRow("a plain RING") << QByteArray("\r\nRING\r\n") << true << QString();
    QTest::newRow("registration report") << QByteArray("\r\n+CREG: 2\r\n") << false << QString();
    QTest::newRow("a text arrived") << QByteArray("\r\n+CMTI: \"SM\",1\r\n") << false << QString();
    QTest::newRow("the SIM came up") << QByteArray("\r\nSMS Ready\r\n") << false << QString();
    QTest::newRow("a vendor's report") << QByteArray("\r\n^RSSI: 14\r\n") << false << QString();
}

void TstCellularCalls::linesHeard() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, call);
    QFETCH(QString, caller);
    auto rig = cellularRig();
    QCOMPARE(rig->wiring.channel.personality(), Personality::Cellular);
    rig->events.clear();
    rig->modem.sendRaw(bytes);
    rig->seconds(10);
    QCOMPARE(rig->engine.state() == Engine::State::CountingDown, call);
    QCOMPARE(rig->eventsNamed(u"call").size(), call ? 1 : 0);
    if (!caller.isEmpty()) {
        QCOMPARE(rig->eventsNamed(u"caller").size(), 1);
        QCOMPARE(rig->eventsNamed(u"caller").front().caller, caller);
    }
    QVERIFY(rig->eventsNamed(u"not-a-call").isEmpty());
}

void TstCellularCalls::toldAndShown() {
    sim::CellularConfig config;
    config.signal = 14;
    auto rig = cellularRig(config);
    QCOMPARE(rig->wiring.cellular.healthText().source(), QString("Network: home, signal 2/4 (-85 dBm)"));
    QCOMPARE(rig->wiring.cellular.networkWord(), QString("home"));
}

QTEST_GUILESS_MAIN(TstCellularCalls)
#include "tst_cellularcalls.moc"
