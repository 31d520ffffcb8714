#include "states.h"

#include "rig.h"

#include <QtTest>

namespace klaxor::test {

namespace {

using Start = StateWay::Start;
using Phase = Engine::Phase;

const QList<StateWay> &ways() {
    static const QList<StateWay> table{
        {State::Ready, "ready", Start::Nothing, {}, {}, false, 0, Phase::Waiting},
        {State::CountingDown, "counting down", Start::Call, {}, {}, false, 1500, Phase::CountingDown},
        {State::NumberUnanswered, "dial unanswered", Start::Call, {""}, "ATDT<number>;", false, 400, Phase::Paging},
        {State::PageSeconds, "page seconds", Start::Call, {}, "ATDT<number>;", true, 1000, Phase::Paging},
        {State::MessageUnanswered, "message unanswered", Start::Call, {"OK", ""}, "ATDT1#;", false, 400, Phase::Paging},
        {State::BeforeHangUp, "between message and hang-up", Start::Call, {}, "ATDT1#;", true, 1000, Phase::Paging},
        {State::AfterHangUp, "after hang-up", Start::Call, {}, "ATH;", false, 400, Phase::Paging},
        // Grace begins three seconds after "ATH;".
        {State::Grace, "grace", Start::Call, {}, "ATH;", false, 4500, Phase::Grace},
        {State::FailedAttemptHangUp,
         "hang-up of a failed attempt",
         Start::Call,
         {"BUSY"},
         "ATH;",
         false,
         400,
         Phase::Paging},
        {State::RetryWait, "waiting to retry", Start::Call, {"BUSY"}, "ATH;", false, 10'000, Phase::Paging},
        {State::TestNumberUnanswered,
         "test, dial unanswered",
         Start::Test,
         {""},
         "ATDT<number>;",
         false,
         400,
         Phase::Waiting},
        {State::TestPause, "test, before keying", Start::Test, {}, "ATDT<number>;", true, 1000, Phase::Waiting},
        {State::TestMessageUnanswered,
         "test, message unanswered",
         Start::Test,
         {"OK", ""},
         "ATDT123#;",
         false,
         400,
         Phase::Waiting},
        {State::TestBeforeHangUp, "test, before hang-up", Start::Test, {}, "ATDT123#;", true, 1000, Phase::Waiting},
        {State::TestAfterHangUp, "test, after hang-up", Start::Test, {}, "ATH;", false, 400, Phase::Waiting},
        {State::Suspended, "suspended", Start::Suspend, {}, {}, false, 400, Phase::Waiting},
    };
    return table;
}

}  // namespace

const StateWay &wayTo(State state) {
    for (const StateWay &way : ways())
        if (way.state == state) return way;
    Q_UNREACHABLE();
}

StateWatch::StateWatch(sim::SimModem &modem, const Clock &clock, State state, const QByteArray &number)
    : way(wayTo(state)), context_(std::make_unique<QObject>()),
      mark_(QByteArray(way.mark).replace("<number>", number)) {
    for (const QByteArray &code : way.results) modem.queueResult(code);
    if (mark_.isEmpty()) {
        openedAt_ = clock.elapsedMs();
        return;
    }
    QObject::connect(&modem, &sim::SimModem::commandReceived, context_.get(),
                     [this, &clock](const sim::SimModem::Command &c) {
                         if (markAt_ >= 0 || c.text != mark_) return;
                         markAt_ = clock.elapsedMs();
                         if (!way.answered) openedAt_ = markAt_;
                     });
    // Emitted as the answer leaves, after the command it answers.
    QObject::connect(&modem, &sim::SimModem::resultSent, context_.get(), [this, &clock] {
        if (way.answered && markAt_ >= 0 && openedAt_ < 0) openedAt_ = clock.elapsedMs();
    });
}

StateWatch::~StateWatch() = default;

void reach(Rig &rig, State state) {
    StateWatch watch(rig.modem, rig.clock, state);
    switch (watch.way.start) {
    case Start::Nothing: break;
    case Start::Call: rig.ring(); break;
    case Start::Test: rig.engine.test(); break;
    case Start::Suspend: rig.engine.suspend(); break;
    }
    rig.clock.settle();
    // A call-out delay of many minutes is the longest way.
    QVERIFY2(rig.clock.advanceUntil([&watch] { return watch.openedAt() >= 0; }, 3'600'000), watch.way.name);
    rig.clock.advance(watch.reachedAt() - rig.clock.elapsedMs());
    QVERIFY2(rig.engine.phase() == watch.way.phase, watch.way.name);
    QVERIFY2(rig.engine.isSuspended() == (state == State::Suspended), watch.way.name);
}

}  // namespace klaxor::test
