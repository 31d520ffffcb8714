// Every test starts in one fixed locale, whatever the machine's, so texts
// and numbers compare as written; and finds the build's push plugin.
#include "events/pushtransport.h"
#include "support/rig.h"

#include <QCoreApplication>

namespace {

void useTestLocale() {
    QLocale::setDefault(klaxor::test::testLocale());
    klaxor::setPushPluginDir(QStringLiteral(KLAXOR_PUSH_PLUGIN_DIR));
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(useTestLocale)
