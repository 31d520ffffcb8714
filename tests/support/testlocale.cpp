// Every test starts in one fixed locale, whatever the machine's, so texts
// and numbers compare as written.
#include "support/rig.h"

#include <QCoreApplication>

namespace {

void useTestLocale() { QLocale::setDefault(klaxor::test::testLocale()); }

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(useTestLocale)
