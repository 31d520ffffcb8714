#pragma once
// Named states of the call cycle and the way into each, in one table: the
// rig drives its engine there on the virtual clock, and a test of the real
// program follows the same way in real time.

#include "engine/engine.h"
#include "simmodem.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <memory>

namespace klaxor::test {

class Rig;

enum class State {
    Ready,
    CountingDown,
    NumberUnanswered,  // the number is dialled, its "OK" never comes
    PageSeconds,
    MessageUnanswered,  // the message is keyed, its "OK" never comes
    BeforeHangUp,       // the message's "OK" came, "ATH;" is 3 s away
    AfterHangUp,
    Grace,
    FailedAttemptHangUp,  // "ATH;" after a BUSY, in its pause
    RetryWait,
    TestNumberUnanswered,
    TestPause,  // the test's ten seconds before keying
    TestMessageUnanswered,
    TestBeforeHangUp,
    TestAfterHangUp,
    Suspended,
};

struct StateWay {
    enum class Start { Nothing, Call, Test, Suspend };

    State state;
    const char *name;
    Start start;
    // What the modem answers to the dials, from the first; an empty code
    // is no answer. The dials not named are answered "OK".
    QList<QByteArray> results;
    // The command whose sending opens the state ("<number>" stands for the
    // pager number); empty: the start does.
    QByteArray mark;
    // The state opens with the modem's answer to the mark instead.
    bool answered;
    // How far into the state it counts as reached.
    qint64 intoMs;
    // Where the engine's call cycle then stands.
    Engine::Phase phase;
};

const StateWay &wayTo(State state);

// Follows a modem from the start of the way on: when the state opened and
// when it is reached, in ms on the clock given. Queues the way's results.
// number: the pager number the program dials.
class StateWatch {
public:
    StateWatch(sim::SimModem &modem, const Clock &clock, State state, const QByteArray &number = "0");
    ~StateWatch();

    const StateWay &way;
    // -1 until then.
    qint64 openedAt() const { return openedAt_; }
    qint64 reachedAt() const { return openedAt_ < 0 ? -1 : openedAt_ + way.intoMs; }

private:
    std::unique_ptr<QObject> context_;
    QByteArray mark_;
    qint64 markAt_ = -1;
    qint64 openedAt_ = -1;
};

// Drives a ready rig's engine into the state along its way, the modem
// answering as the way says; fails the running test if it cannot.
void reach(Rig &rig, State state);

}  // namespace klaxor::test

Q_DECLARE_METATYPE(klaxor::test::State)
