// The call cycle alone, without a line: what each input does in each
// state, and its countdowns on the virtual clock.
#include "engine/callcycle.h"
#include "support/virtualclock.h"

#include <QtTest>

using namespace klaxor;
using namespace klaxor::test;
using State = CallCycle::State;
using Input = CallCycle::Input;
using Effect = CallCycle::Effect;

Q_DECLARE_METATYPE(QList<Input>)
Q_DECLARE_METATYPE(QList<Effect>)

namespace {

struct Cycle {
    explicit Cycle(double callOut = 210, double grace = 600, bool nobody = false)
        : cycle(clock,
                {[=] { return callOut; }, [=] { return grace; }, [=] { return nobody; }, [this] { return waits; }}) {
        QObject::connect(&cycle, &CallCycle::effect, [this](Effect e) { effects.append(e); });
        QObject::connect(&cycle, &CallCycle::entered, [this](State s) { entered.append(s); });
    }
    void feed(const QList<Input> &inputs) {
        for (Input in : inputs) {
            if (in == Input::LineReady) waits = false;
            cycle.handle(in);
        }
    }
    bool waits = false;  // the page line cannot take an order yet
    VirtualClock clock;
    CallCycle cycle;
    QList<Effect> effects;
    QList<State> entered;
};

}  // namespace

class TstCallCycle : public QObject {
    Q_OBJECT
private slots:
    void inputs_data();
    void inputs();
    void countdownEndsByTheClock_data();
    void countdownEndsByTheClock();
    void tenHourGraceWithoutTicks();
    void ticksOnceASecondWhileShown();
    void zeroLengthShowsNoSecondBelowIt();
    void lengthLoweredBelowTheCount();
    void waitsForTheLine_data();
    void waitsForTheLine();
};

void TstCallCycle::inputs_data() {
    QTest::addColumn<bool>("nobody");  // no pager number
    QTest::addColumn<QList<Input>>("inputs");
    QTest::addColumn<State>("state");
    QTest::addColumn<bool>("suspended");
    QTest::addColumn<bool>("listens");
    QTest::addColumn<int>("attempt");
    QTest::addColumn<QList<Effect>>("effects");
    using I = Input;
    using E = Effect;
    const QList<I> paged{I::CallHeard, I::CountdownOver};
    const QList<I> failedOnce = paged + QList<I>{I::PageFailed};
    const QList<I> inGrace = paged + QList<I>{I::PageDone};

    QTest::newRow("at rest") << false << QList<I>{} << State::Waiting << false << true << 0 << QList<E>{};
    QTest::newRow("a call counts down") << false << QList<I>{I::CallHeard} << State::CountingDown << false << false << 0
                                        << QList<E>{};
    QTest::newRow("countdown over pages") << false << paged << State::Paging << false << false << 1 << QList<E>{};
    QTest::newRow("page done: grace") << false << inGrace << State::Grace << false << false << 1 << QList<E>{};
    QTest::newRow("grace over: waiting") << false << inGrace + QList<I>{I::GraceOver} << State::Waiting << false << true
                                         << 1 << QList<E>{};
    QTest::newRow("page during a page goes on")
        << false << paged + QList<I>{I::PageNow} << State::Paging << false << false << 1 << QList<E>{E::AlreadyPaging};
    QTest::newRow("a retry is the next attempt")
        << false << failedOnce + QList<I>{I::RetryDue} << State::Paging << false << false << 2 << QList<E>{};
    QTest::newRow("page now in a retry wait is the next attempt")
        << false << failedOnce + QList<I>{I::PageNow} << State::Paging << false << false << 2 << QList<E>{};
    QTest::newRow("three failures give up")
        << false << failedOnce + QList<I>{I::RetryDue, I::PageFailed, I::RetryDue, I::PageFailed} << State::Waiting
        << false << true << 3 << QList<E>{E::GaveUp};
    QTest::newRow("a page by hand in grace begins again")
        << false << inGrace + QList<I>{I::PageNow} << State::Paging << false << false << 1 << QList<E>{};
    QTest::newRow("further call after Enable is the same call's")
        << false << QList<I>{I::CallHeard, I::Enable, I::CallHeard} << State::CountingDown << false << false << 0
        << QList<E>{E::Enabled, E::FurtherCall};
    QTest::newRow("no call counted in grace")
        << false << inGrace + QList<I>{I::CallHeard} << State::Grace << false << false << 1 << QList<E>{};
    QTest::newRow("not a call") << false << QList<I>{I::CallHeard, I::NotACall} << State::Waiting << false << true << 0
                                << QList<E>{};
    QTest::newRow("a caller passed counts on")
        << false << QList<I>{I::CallHeard, I::CallerPassed} << State::CountingDown << false << false << 0 << QList<E>{};
    QTest::newRow("a caller refused: deaf to that call")
        << false << QList<I>{I::CallHeard, I::CallerRefused, I::CallHeard} << State::Waiting << false << false << 0
        << QList<E>{};
    QTest::newRow("a caller refused: the next call is heard")
        << false << QList<I>{I::CallHeard, I::CallerRefused, I::CallEnded, I::CallHeard} << State::CountingDown << false
        << false << 0 << QList<E>{};
    QTest::newRow("nobody to page: not paged")
        << true << paged << State::Waiting << false << true << 0 << QList<E>{E::NotPaged};
    QTest::newRow("nobody to page: page now ends the countdown")
        << true << QList<I>{I::CallHeard, I::PageNow} << State::Waiting << false << true << 0 << QList<E>{E::NotPaged};

    // Suspend holds until Enable; what runs at Suspend still pages.
    QTest::newRow("suspended: no call heard") << false << QList<I>{I::Suspend, I::CallHeard} << State::Waiting << true
                                              << false << 0 << QList<E>{E::Suspended};
    QTest::newRow("suspended in a countdown: it pages")
        << false << QList<I>{I::CallHeard, I::Suspend, I::CountdownOver} << State::Paging << true << false << 1
        << QList<E>{E::Suspended};
    QTest::newRow("suspended in a retry wait: the retry goes")
        << false << failedOnce + QList<I>{I::Suspend, I::RetryDue} << State::Paging << true << false << 2
        << QList<E>{E::Suspended};
    QTest::newRow("suspended through page and grace")
        << false << QList<I>{I::CallHeard, I::Suspend, I::CountdownOver, I::PageDone, I::GraceOver} << State::Waiting
        << true << false << 1 << QList<E>{E::Suspended};
    QTest::newRow("Enable ends it") << false << QList<I>{I::Suspend, I::Enable} << State::Waiting << false << true << 0
                                    << QList<E>{E::Suspended, E::Enabled};
    QTest::newRow("a test after Suspend leaves it suspended")
        << false << QList<I>{I::Suspend, I::Test} << State::Waiting << true << false << 0
        << QList<E>{E::Suspended, E::TestRuns};

    // A test never delays a page.
    QTest::newRow("test at rest runs") << false << QList<I>{I::Test} << State::Waiting << false << true << 0
                                       << QList<E>{E::TestRuns};
    QTest::newRow("test in grace runs") << false << inGrace + QList<I>{I::Test} << State::Grace << false << false << 1
                                        << QList<E>{E::TestRuns};
    QTest::newRow("test in a countdown refused") << false << QList<I>{I::CallHeard, I::Test} << State::CountingDown
                                                 << false << false << 0 << QList<E>{E::TestRefused};
    QTest::newRow("test in a page refused")
        << false << paged + QList<I>{I::Test} << State::Paging << false << false << 1 << QList<E>{E::TestRefused};
    QTest::newRow("test in a retry wait refused") << false << failedOnce + QList<I>{I::Test} << State::RetryWait
                                                  << false << false << 1 << QList<E>{E::TestRefused};

    // Don't page this call.
    QTest::newRow("skip in a countdown") << false << QList<I>{I::CallHeard, I::Skip} << State::Waiting << false << false
                                         << 0 << QList<E>{E::Skipped};
    QTest::newRow("skipped call's rings are no new call")
        << false << QList<I>{I::CallHeard, I::Skip, I::CallHeard} << State::Waiting << false << false << 0
        << QList<E>{E::Skipped};
    QTest::newRow("after the skipped call, the next is heard")
        << false << QList<I>{I::CallHeard, I::Skip, I::CallEnded, I::CallHeard} << State::CountingDown << false << false
        << 0 << QList<E>{E::Skipped};
    QTest::newRow("skip in a retry wait ends the retries")
        << false << failedOnce + QList<I>{I::Skip, I::RetryDue} << State::Waiting << false << true << 1
        << QList<E>{E::Skipped};
    QTest::newRow("skip at rest refused")
        << false << QList<I>{I::Skip} << State::Waiting << false << true << 0 << QList<E>{E::SkipRefused};
    QTest::newRow("skip in a page refused")
        << false << paged + QList<I>{I::Skip} << State::Paging << false << false << 1 << QList<E>{E::SkipRefused};
    QTest::newRow("skip in grace refused")
        << false << inGrace + QList<I>{I::Skip} << State::Grace << false << false << 1 << QList<E>{E::SkipRefused};
}

void TstCallCycle::inputs() {
    QFETCH(bool, nobody);
    QFETCH(QList<Input>, inputs);
    QFETCH(State, state);
    QFETCH(bool, suspended);
    QFETCH(bool, listens);
    QFETCH(int, attempt);
    QFETCH(QList<Effect>, effects);
    Cycle c(210, 600, nobody);
    c.feed(inputs);
    QCOMPARE(c.cycle.state(), state);
    QCOMPARE(c.cycle.suspended(), suspended);
    QCOMPARE(c.cycle.listens(), listens);
    QCOMPARE(c.cycle.attempt(), attempt);
    QCOMPARE(c.effects, effects);
}

void TstCallCycle::countdownEndsByTheClock_data() {
    QTest::addColumn<qint64>("stallAtMs");  // from the call
    QTest::addColumn<qint64>("stallMs");    // stopped this long
    QTest::addColumn<qint64>("pagedAtMs");  // from the call
    QTest::newRow("not stopped") << 0ll << 0ll << 10'000ll;
    QTest::newRow("stopped within") << 2'000ll << 5'000ll << 10'000ll;
    QTest::newRow("stopped past the end") << 5'000ll << 10'000ll << 15'000ll;
    QTest::newRow("stopped just short of it") << 500ll << 9'400ll << 10'000ll;
}

// A process stopped during a countdown pages as soon as it runs again.
void TstCallCycle::countdownEndsByTheClock() {
    QFETCH(qint64, stallAtMs);
    QFETCH(qint64, stallMs);
    QFETCH(qint64, pagedAtMs);
    Cycle c(10);
    qint64 pagedAt = -1;
    QObject::connect(&c.cycle, &CallCycle::entered, [&](State s) {
        if (s == State::Paging) pagedAt = c.clock.elapsedMs();
    });
    c.cycle.handle(Input::CallHeard);
    c.clock.advance(stallAtMs);
    c.clock.stall(stallMs);
    c.clock.advance(0);
    c.clock.advance(20'000);
    QCOMPARE(pagedAt, pagedAtMs);
}

void TstCallCycle::tenHourGraceWithoutTicks() {
    Cycle c(210, 36'000);
    c.cycle.setTicking(false);
    int wakes = 0;
    c.clock.setWatch([&](const Timer *) { ++wakes; });
    c.feed({Input::CallHeard, Input::CountdownOver, Input::PageDone});
    QCOMPARE(c.cycle.secondsLeft(), 36'000);
    c.clock.advance(36'000'000 - 1);
    QCOMPARE(c.cycle.state(), State::Grace);
    QCOMPARE(c.cycle.secondsLeft(), 1);
    c.clock.advance(1);
    QCOMPARE(c.cycle.state(), State::Waiting);
    // Woken at the hours, not every second.
    QVERIFY2(wakes <= 12, qPrintable(QString::number(wakes)));
}

void TstCallCycle::ticksOnceASecondWhileShown() {
    Cycle c(5);
    QList<qint64> lefts;
    QList<bool> firsts, lasts;
    QObject::connect(&c.cycle, &CallCycle::ticked, [&](qint64 left, bool first, bool last) {
        lefts.append(left);
        firsts.append(first);
        lasts.append(last);
    });
    c.cycle.setTicking(true);
    c.cycle.handle(Input::CallHeard);
    c.clock.advance(5'000);
    QCOMPARE(lefts, (QList<qint64>{4, 3, 2, 1, 0}));
    QCOMPARE(firsts, (QList<bool>{true, false, false, false, false}));
    QCOMPARE(lasts, (QList<bool>{false, false, false, false, true}));
    QCOMPARE(c.cycle.state(), State::Paging);
}

// A delay of 0 ends at its first second, shown as 0 left, never -1.
void TstCallCycle::zeroLengthShowsNoSecondBelowIt() {
    Cycle c(0);
    QList<qint64> lefts;
    QObject::connect(&c.cycle, &CallCycle::ticked, [&](qint64 left, bool, bool) { lefts.append(left); });
    c.cycle.setTicking(true);
    c.cycle.handle(Input::CallHeard);
    c.clock.advance(2'000);
    QCOMPARE(lefts, (QList<qint64>{0}));
    QCOMPARE(c.cycle.state(), State::Paging);
}

void TstCallCycle::lengthLoweredBelowTheCount() {
    double length = 100;
    VirtualClock clock;
    CallCycle cycle(clock, {[&] { return length; }, [] { return 600.0; }, [] { return false; }, [] { return false; }});
    cycle.setTicking(false);
    cycle.handle(Input::CallHeard);
    clock.advance(30'000);
    length = 10;  // as the open dialog may
    cycle.lengthsChanged();
    clock.advance(0);
    QCOMPARE(cycle.state(), State::Paging);
}

void TstCallCycle::waitsForTheLine_data() {
    QTest::addColumn<QList<Input>>("ready");    // fed while the line is ready
    QTest::addColumn<QList<Input>>("waiting");  // then while it is not, until LineReady
    QTest::addColumn<State>("state");
    QTest::addColumn<bool>("suspended");
    QTest::addColumn<int>("attempt");
    QTest::addColumn<QList<Effect>>("effects");
    using I = Input;
    using E = Effect;
    const QList<I> paged{I::CallHeard, I::CountdownOver};
    const QList<I> failedOnce = paged + QList<I>{I::PageFailed};
    QTest::newRow("the countdown's end waits") << QList<I>{} << paged << State::LineWait << false << 1 << QList<E>{};
    QTest::newRow("no attempt spent meanwhile")
        << QList<I>{} << paged + QList<I>{I::PageFailed, I::RetryDue, I::PageDone} << State::LineWait << false << 1
        << QList<E>{};
    QTest::newRow("paged once the line is ready")
        << QList<I>{} << paged + QList<I>{I::LineReady} << State::Paging << false << 1 << QList<E>{};
    QTest::newRow("a retry waits as the next attempt")
        << failedOnce << QList<I>{I::RetryDue} << State::LineWait << false << 2 << QList<E>{};
    QTest::newRow("the retry goes once ready, still the next")
        << failedOnce << QList<I>{I::RetryDue, I::LineReady} << State::Paging << false << 2 << QList<E>{};
    QTest::newRow("ready again: three attempts in all, as ever")
        << failedOnce << QList<I>{I::RetryDue, I::LineReady, I::PageFailed, I::RetryDue, I::PageFailed}
        << State::Waiting << false << 3 << QList<E>{E::GaveUp};
    QTest::newRow("skip ends the wait") << QList<I>{} << paged + QList<I>{I::Skip, I::LineReady} << State::Waiting
                                        << false << 1 << QList<E>{E::Skipped};
    QTest::newRow("suspended meanwhile: it still pages") << QList<I>{} << paged + QList<I>{I::Suspend, I::LineReady}
                                                         << State::Paging << true << 1 << QList<E>{E::Suspended};
    QTest::newRow("page now while it waits: it goes on waiting")
        << QList<I>{} << paged + QList<I>{I::PageNow} << State::LineWait << false << 1 << QList<E>{E::AlreadyPaging};
    QTest::newRow("a test while it waits is refused")
        << QList<I>{} << paged + QList<I>{I::Test} << State::LineWait << false << 1 << QList<E>{E::TestRefused};
    QTest::newRow("a page by hand in grace waits")
        << paged + QList<I>{I::PageDone} << QList<I>{I::PageNow} << State::LineWait << false << 1 << QList<E>{};
    QTest::newRow("ready with no wait: nothing")
        << QList<I>{} << QList<I>{I::CallHeard, I::LineReady} << State::CountingDown << false << 0 << QList<E>{};
}

// A page whose line cannot take it yet waits without spending an attempt;
// Skip and Suspend do what they do in a retry wait.
void TstCallCycle::waitsForTheLine() {
    QFETCH(QList<Input>, ready);
    QFETCH(QList<Input>, waiting);
    QFETCH(State, state);
    QFETCH(bool, suspended);
    QFETCH(int, attempt);
    QFETCH(QList<Effect>, effects);
    Cycle c;
    c.feed(ready);
    c.waits = true;
    c.feed(waiting);
    QCOMPARE(c.cycle.state(), state);
    QCOMPARE(c.cycle.suspended(), suspended);
    QCOMPARE(c.cycle.attempt(), attempt);
    QCOMPARE(c.effects, effects);
    // Nothing wakes the wait by the clock: only the line.
    if (state == State::LineWait) {
        c.clock.advance(24 * 3600 * 1000LL);
        QCOMPARE(c.cycle.state(), State::LineWait);
    }
}

QTEST_MAIN(TstCallCycle)
#include "tst_callcycle.moc"
