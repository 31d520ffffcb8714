#include "wiring.h"

namespace klaxor {

Wiring::Wiring(Clock &clock, Messages &messages, const QString &storePath)
    : store(storePath), engine(clock, port, store, live, messages) {}

}  // namespace klaxor
