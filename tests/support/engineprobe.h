#pragma once
// What tests read of the engine's state; the windows never need it.

#include "engine/engine.h"
#include "engine/phonebook.h"
#include "modem/modemchannel.h"

namespace klaxor::test {

struct EngineProbe {
    explicit EngineProbe(const Engine &engine) : e(engine) {}

    // From the page until grace has ended: no call is taken.
    bool cycleBusy() const {
        return e.state_ == Engine::State::Paging || e.state_ == Engine::State::RetryWait ||
               e.state_ == Engine::State::Grace;
    }
    int callOutSeconds() const { return e.callOutSeconds_; }
    int graceSeconds() const { return e.graceSeconds_; }
    qint64 pageCounter() const { return e.pageCounter_; }
    // A job is on the line or waits its turn.
    bool jobRunning() const { return e.channel_.running() != ModemJob::Kind::None; }
    Timer *callOutTimer() const { return e.callOutTimer_; }
    Timer *graceTimer() const { return e.graceTimer_; }
    Timer *firstRunTimer() const { return e.firstRunTimer_; }
    Timer *clockTimer() const { return e.clockTimer_; }
    Timer *reconnectTimer() const { return e.reconnectTimer_; }
    PhoneBook *phoneBook() const { return e.phoneBook_; }

    const Engine &e;
};

}  // namespace klaxor::test
