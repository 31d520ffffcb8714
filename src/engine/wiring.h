#pragma once
// The program's parts joined as every program and test uses them: the
// store, the live settings record, the modem port and the engine.

#include "engine/engine.h"
#include "modem/modemport.h"
#include "settings/livesettings.h"
#include "settings/store.h"

#include <functional>

namespace klaxor {

class Clock;
class Messages;

class Wiring {
public:
    // storePath empty: the user's store. devicePath, when given, maps port
    // numbers to devices in place of the store's mapping (tests, fuzzers).
    Wiring(Clock &clock, Messages &messages, const QString &storePath = {},
           std::function<QString(int)> devicePath = {});
    Wiring(const Wiring &) = delete;
    Wiring &operator=(const Wiring &) = delete;

private:
    std::function<QString(int)> devicePath_;

public:
    SettingsStore store;
    LiveSettingsHolder live{store};
    ModemPort port{[this](int n) { return devicePath_ ? devicePath_(n) : store.portDevice(n); }};
    Engine engine;
};

}  // namespace klaxor
