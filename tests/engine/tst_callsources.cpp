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
    void answeredElsewhere_data();
    void answeredElsewhere();
    void nextCallAfterAnAnsweredOne();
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

// A phone elsewhere took the call: where the user wants it, the countdown
// ends unpaged, said once with its event; once the page is under way it goes on.
void TstCallSources::answeredElsewhere_data() {
    QTest::addColumn<QString>("stored");  // skipanswered
    QTest::addColumn<bool>("dialogOn");   // switched on in the open dialog, not saved
    QTest::addColumn<QString>("answeredFor");
    QTest::addColumn<int>("atSecond");
    QTest::addColumn<bool>("paged");
    QTest::newRow("during the countdown") << "1" << false << "c1" << 10 << false;
    QTest::newRow("during the countdown, the setting off") << "0" << false << "c1" << 10 << true;
    QTest::newRow("switched on in the open dialog") << "0" << true << "c1" << 10 << false;
    QTest::newRow("another call answered") << "1" << false << "c2" << 10 << true;
    QTest::newRow("once the countdown has ended") << "1" << false << "c1" << 21 << true;
}

void TstCallSources::answeredElsewhere() {
    QFETCH(QString, stored);
    QFETCH(bool, dialogOn);
    QFETCH(QString, answeredFor);
    QFETCH(int, atSecond);
    QFETCH(bool, paged);
    auto rig = Rig::ready({{"callout", "20"}, {"number", "5551234"}, {"region", "GB"}, {"skipanswered", stored}});
    if (dialogOn) rig->live.edit([](LiveSettings &l) { l.skipAnswered = 1; });
    FakeSource source;
    rig->engine.addCallSource(&source);
    emit source.callBegan(u"c1"_s);
    emit source.callerKnown(u"c1"_s, known(u"01632960123"_s));
    rig->seconds(atSecond);
    const Engine::State before = rig->engine.state();
    emit source.answeredElsewhere(answeredFor, u"1"_s);
    const bool ended = !paged;
    QCOMPARE(rig->engine.state(), ended ? Engine::State::Waiting : before);
    QCOMPARE(rig->eventsNamed(u"answered").size(), ended ? 1 : 0);
    QCOMPARE(rig->log.filter(u"Call answered elsewhere  "_s).size(), ended ? 1 : 0);
    if (ended) {
        QCOMPARE(rig->eventsNamed(u"answered").first().caller, u"01632960123"_s);
        QCOMPARE(rig->eventsNamed(u"answered").first().text, u"Call answered elsewhere"_s);
    }
    rig->seconds(25 - atSecond);
    QCOMPARE(rig->commands().contains(u"ATDT5551234;"_s), paged);
    QCOMPARE(rig->eventsNamed(u"not-paged").size(), 0);
}

// What follows an answered call is heard as a new call, from any source.
void TstCallSources::nextCallAfterAnAnsweredOne() {
    auto rig = Rig::ready({{"callout", "20"}, {"number", "5551234"}, {"skipanswered", "1"}});
    FakeSource source;
    rig->engine.addCallSource(&source);
    emit source.callBegan(u"c1"_s);
    emit source.answeredElsewhere(u"c1"_s, u"1"_s);
    QCOMPARE(rig->engine.state(), Engine::State::Waiting);
    // Its end, and a late word of its answer, change nothing.
    emit source.callEnded(u"c1"_s);
    emit source.answeredElsewhere(u"c1"_s, u"1"_s);
    QCOMPARE(rig->eventsNamed(u"answered").size(), 1);
    emit source.callBegan(u"c2"_s);
    QCOMPARE(rig->engine.state(), Engine::State::CountingDown);
    QCOMPARE(rig->eventsNamed(u"call").size(), 2);
    rig->seconds(25);
    QVERIFY(rig->commands().contains(u"ATDT5551234;"_s));
}

QTEST_GUILESS_MAIN(TstCallSources)
#include "tst_callsources.moc"
