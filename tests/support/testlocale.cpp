// Every test starts in one fixed locale, whatever the machine's, so texts
// and numbers compare as written; and finds the build's plugins.
#include "core/plugins.h"
#include "support/rig.h"

#include <QCoreApplication>

namespace {

void useTestLocale() {
    QLocale::setDefault(klaxor::test::testLocale());
    klaxor::setPluginDirs({QStringLiteral(KLAXOR_PLUGIN_DIR)});
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(useTestLocale)
