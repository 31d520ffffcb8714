#pragma once
// What tests read of the engine's state; the windows never need it.

#include "engine/engine.h"
#include "engine/phonebook.h"
#include "modem/modemchannel.h"

namespace klaxor::test {

struct EngineProbe {
    explicit EngineProbe(const Engine &engine) : e(engine) {}

    Timer *reconnectTimer() const { return e.reconnectTimer_; }
    PhoneBook *phoneBook() const { return e.phoneBook_; }

    const Engine &e;
};

}  // namespace klaxor::test
