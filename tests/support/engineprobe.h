#pragma once
// What tests read of the engine's state; the windows never need it.

#include "engine/engine.h"

namespace klaxor::test {

struct EngineProbe {
    explicit EngineProbe(const Engine &engine) : e(engine) {}

    bool inGrace() const { return e.graceActive_; }
    int callOutSeconds() const { return e.callOutSeconds_; }
    int graceSeconds() const { return e.graceSeconds_; }
    qint64 pageCounter() const { return e.pageCounter_; }
    bool sequenceRunning() const { return bool(e.sequence_); }
    Timer *callOutTimer() const { return e.callOutTimer_; }
    Timer *graceTimer() const { return e.graceTimer_; }
    Timer *firstRunTimer() const { return e.firstRunTimer_; }
    Timer *clockTimer() const { return e.clockTimer_; }
    Timer *reconnectTimer() const { return e.reconnectTimer_; }

    const Engine &e;
};

}  // namespace klaxor::test
