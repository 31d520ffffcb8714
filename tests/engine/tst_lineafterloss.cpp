// The line after the port went mid-page: a modem that kept the call still
// holds it, so the port that comes back is hung up before anything else;
// and a message keyed and confirmed is a page made, whatever befalls the
// hang-up after it.
#include "support/rig.h"

#include <QtTest>

using namespace klaxor;
using namespace klaxor::test;

class TstLineAfterLoss : public QObject {
    Q_OBJECT
private slots:
    void lostMidPage_data();
    void lostMidPage();
};

namespace {

// Runs the clock on in small steps until done() holds, for at most limitMs.
bool advanceUntil(Rig &rig, const std::function<bool()> &done, qint64 limitMs = 600'000) {
    const qint64 start = rig.clock.elapsedMs();
    while (!done()) {
        if (rig.clock.elapsedMs() - start > limitMs) return false;
        rig.clock.advance(100);
    }
    return true;
}

bool received(const sim::SimModem &modem, const QByteArray &text) {
    for (const auto &c : modem.commands())
        if (c.text == text) return true;
    return false;
}

}  // namespace

void TstLineAfterLoss::lostMidPage_data() {
    QTest::addColumn<QString>("when");
    QTest::addColumn<bool>("made");  // the page was made before the loss
    QTest::newRow("awaiting the number's OK") << "number" << false;
    QTest::newRow("in the page seconds") << "pagesecs" << false;
    QTest::newRow("message keyed, before the hang-up") << "keyed" << true;
    QTest::newRow("awaiting the hang-up's OK") << "hangup" << true;
}

void TstLineAfterLoss::lostMidPage() {
    QFETCH(QString, when);
    QFETCH(bool, made);
    Rig rig;
    rig.start({{"callout", "3"}, {"pagesecs", "5"}, {"grace", "2"}});
    rig.ring();
    if (when == "number") {
        rig.modem.queueResult("");  // the dial is never answered
        QVERIFY(advanceUntil(rig, [&] { return received(rig.modem, "ATDT0;"); }));
        rig.seconds(1);
    } else if (when == "pagesecs") {
        QVERIFY(advanceUntil(rig, [&] { return !rig.eventsNamed(u"page").isEmpty(); }));
        rig.seconds(1);
    } else if (when == "keyed") {
        QVERIFY(advanceUntil(rig, [&] { return !rig.eventsNamed(u"paged").isEmpty(); }));
    } else {
        // The modem resets as it hangs up: "ATH;" goes unanswered.
        QVERIFY(advanceUntil(rig, [&] { return !rig.eventsNamed(u"paged").isEmpty(); }));
        rig.modem.setSilent(true);
        QVERIFY(advanceUntil(rig, [&] { return received(rig.modem, "ATH;"); }));
    }
    QVERIFY(rig.modem.offHook() || when == "hangup");
    rig.modem.closeMaster();
    rig.clock.advance(1);
    QVERIFY(!rig.comm.isOpen());

    // Back on the same port: the first thing it hears is the hang-up.
    sim::SimModem &back = rig.addModem(1);
    rig.clock.advance(ModemSource::kReconnectMs);
    QVERIFY(rig.comm.isOpen());
    rig.clock.settle();
    QVERIFY(!back.commands().isEmpty());
    QCOMPARE(back.commands().first().text, QByteArray("ATH;"));

    rig.seconds(200);  // any retries and their hang-ups run out
    QCOMPARE(rig.engine.phase(), Engine::Phase::Waiting);
    QCOMPARE(rig.eventsNamed(u"paged").size(), 1);
    if (made) {
        // Made once: no failure, no second page, the line's trouble logged.
        QCOMPARE(rig.eventsNamed(u"page").size(), 1);
        QVERIFY(rig.eventsNamed(u"page-failed").isEmpty());
        QVERIFY(rig.eventsNamed(u"gave-up").isEmpty());
        QVERIFY(!rig.log.filter("Hang-up not confirmed").isEmpty());
        QVERIFY(!received(back, "ATDT0;"));
    } else {
        // The retry dials on the port that came back, after its hang-up.
        QCOMPARE(rig.eventsNamed(u"page-failed").size(), 1);
        QVERIFY(received(back, "ATDT0;"));
    }
    QVERIFY(!back.offHook());
}

QTEST_GUILESS_MAIN(TstLineAfterLoss)
#include "tst_lineafterloss.moc"
