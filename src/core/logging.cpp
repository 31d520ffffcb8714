#include "core/logging.h"

namespace klaxor {

Q_LOGGING_CATEGORY(lcModem, "klaxor.modem", QtWarningMsg)
Q_LOGGING_CATEGORY(lcSettings, "klaxor.settings", QtWarningMsg)
Q_LOGGING_CATEGORY(lcEngine, "klaxor.engine", QtWarningMsg)
Q_LOGGING_CATEGORY(lcEvents, "klaxor.events", QtWarningMsg)
Q_LOGGING_CATEGORY(lcUi, "klaxor.ui", QtWarningMsg)
Q_LOGGING_CATEGORY(lcApp, "klaxor.app", QtWarningMsg)
Q_LOGGING_CATEGORY(lcSip, "klaxor.sip", QtWarningMsg)

void enableDebugTraces() { QLoggingCategory::setFilterRules(QStringLiteral("klaxor.*.debug=true")); }

}  // namespace klaxor
