#pragma once
// What tests read of the engine's state; the windows never need it.

#include "engine/engine.h"
#include "modem/modemchannel.h"

namespace klaxor::test {

struct EngineProbe {
    explicit EngineProbe(const Engine &engine) : e(engine) {}

    qint64 pageCounter() const { return e.pageCounter_; }
    // A job is on the line or waits its turn.
    bool jobRunning() const { return e.channel_.running() != ModemJob::Kind::None; }
    Timer *firstRunTimer() const { return e.firstRunTimer_; }
    Timer *clockTimer() const { return e.clockTimer_; }
    Timer *reconnectTimer() const { return e.reconnectTimer_; }

    const Engine &e;
};

}  // namespace klaxor::test
