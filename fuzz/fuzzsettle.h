#pragma once
// Shared by the fuzz targets: one Qt application for the whole run.

#include "simmodem.h"

#include <QCoreApplication>

namespace klaxor::fuzz {

inline void startQt() {
    static int argc = 1;
    static char name[] = "klaxor-fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

}  // namespace klaxor::fuzz
