#pragma once
// The program's parts joined as every program and test uses them: the
// store, the live settings record, the modem port and the engine.

#include "engine/engine.h"
#include "modem/modemport.h"
#include "settings/livesettings.h"
#include "settings/store.h"

namespace klaxor {

class Clock;
class Messages;

class Wiring {
public:
    // storePath empty: the user's store.
    Wiring(Clock &clock, Messages &messages, const QString &storePath = {});
    Wiring(const Wiring &) = delete;
    Wiring &operator=(const Wiring &) = delete;

    SettingsStore store;
    LiveSettingsHolder live{store};
    // The store maps port numbers to devices.
    ModemPort port{[this](int n) { return store.portDevice(n); }};
    Engine engine;
};

}  // namespace klaxor
