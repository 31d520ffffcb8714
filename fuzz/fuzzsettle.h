#pragma once
// Shared by the fuzz targets: one Qt application for the whole run, and a
// quick settle of the simulated modem's pty (a slow one would starve the
// fuzzer; a byte it misses only arrives a little later).

#include "simmodem.h"

#include <QCoreApplication>
#include <sched.h>

namespace klaxor::fuzz {

inline void startQt() {
    static int argc = 1;
    static char name[] = "klaxor-fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

inline void quickSettle(sim::SimModem &modem) {
    for (int round = 0, quiet = 0; round < 10'000 && quiet < 3; ++round) {
        QCoreApplication::processEvents();
        quiet = modem.pendingToModem() == 0 && modem.pendingToProgram() == 0 ? quiet + 1 : 0;
        if (quiet < 3) ::sched_yield();
    }
}

}  // namespace klaxor::fuzz
