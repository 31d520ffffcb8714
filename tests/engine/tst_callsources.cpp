// Calls from a line beside the modem, through the call-source interface:
// the cycle takes its calls, and its callers go through the same rules.
#include "lines/callsource.h"
#include "support/rig.h"

#include <QtTest>

using namespace klaxor;
using namespace klaxor::test;
using namespace Qt::StringLiterals;

namespace {

class FakeSource final : public CallSource {
public:
    QString kind() const override { return u"fake"_s; }
    Health health() const override { return Health::Up; }
    Phrase why() const override { return {}; }
};

CallerId known(const QString &number) {
    CallerId caller;
    caller.kind = CallerId::Number::Known;
    caller.number = number;
    return caller;
}

}  // namespace

class TstCallSources : public QObject {
    Q_OBJECT
private slots:
    void callerOfItsCall_data();
    void callerOfItsCall();
    void suspendedHearsNothing();
    void notACallEnds();
    void toldIsLogged();
};

void TstCallSources::callerOfItsCall_data() {
    QTest::addColumn<QString>("reportedFor");  // the call id the caller comes with
    QTest::addColumn<QString>("ignore");
    QTest::addColumn<bool>("callerEvent");
    QTest::addColumn<bool>("paged");
    QTest::newRow("its call") << "c1"
                              << "" << true << true;
    QTest::newRow("another call's caller") << "c2"
                                           << "" << false << true;
    QTest::newRow("a caller never paged for") << "c1"
                                              << "01632 960123" << true << false;
}

void TstCallSources::callerOfItsCall() {
    QFETCH(QString, reportedFor);
    QFETCH(QString, ignore);
    QFETCH(bool, callerEvent);
    QFETCH(bool, paged);
    auto rig = Rig::ready({{"callout", "20"}, {"number", "5551234"}, {"ignore", ignore}, {"region", "GB"}});
    FakeSource source;
    rig->engine.addCallSource(&source);
    emit source.callBegan(u"c1"_s);
    QCOMPARE(rig->engine.state(), Engine::State::CountingDown);
    emit source.callerKnown(reportedFor, known(u"01632960123"_s));
    rig->clock.settle();
    QCOMPARE(rig->eventsNamed(u"caller").size(), callerEvent ? 1 : 0);
    if (callerEvent) QCOMPARE(rig->eventsNamed(u"caller").first().caller, u"01632960123"_s);
    rig->seconds(25);
    QCOMPARE(rig->commands().contains(u"ATDT5551234;"_s), paged);
}

void TstCallSources::suspendedHearsNothing() {
    auto rig = Rig::ready({{"callout", "20"}});
    FakeSource source;
    rig->engine.addCallSource(&source);
    rig->engine.suspend();
    emit source.callBegan(u"c1"_s);
    QCOMPARE(rig->engine.state(), Engine::State::Waiting);
    QVERIFY(rig->eventsNamed(u"call").isEmpty());
}

void TstCallSources::notACallEnds() {
    auto rig = Rig::ready({{"callout", "20"}});
    FakeSource source;
    rig->engine.addCallSource(&source);
    emit source.callBegan(u"c1"_s);
    emit source.notACall(u"other"_s);
    QCOMPARE(rig->engine.state(), Engine::State::CountingDown);
    emit source.notACall(u"c1"_s);
    QCOMPARE(rig->engine.state(), Engine::State::Waiting);
}

void TstCallSources::toldIsLogged() {
    auto rig = Rig::ready();
    FakeSource source;
    rig->engine.addCallSource(&source);
    emit source.told(Phrase(u"Call monitor lost"_s).padded(2), u"callmonitor-lost"_s);
    QVERIFY(rig->log.last().startsWith(u"Call monitor lost  "_s));
    QCOMPARE(rig->events.last().word, u"callmonitor-lost"_s);
}

QTEST_GUILESS_MAIN(TstCallSources)
#include "tst_callsources.moc"
