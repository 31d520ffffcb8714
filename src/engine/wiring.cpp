#include "wiring.h"

namespace klaxor {

Wiring::Wiring(Clock &clock, Messages &messages, const QString &storePath, std::function<QString(int)> devicePath)
    : devicePath_(std::move(devicePath)), store(storePath), engine(clock, port, store, live, messages) {}

}  // namespace klaxor
