#pragma once
// Trace categories, one per floor. Off below warning unless --debug or
// QT_LOGGING_RULES turns them on: traces are for field reports.

#include <QLoggingCategory>

namespace klaxor {

Q_DECLARE_LOGGING_CATEGORY(lcModem)     // "klaxor.modem": the port and every line on it
Q_DECLARE_LOGGING_CATEGORY(lcSettings)  // "klaxor.settings"
Q_DECLARE_LOGGING_CATEGORY(lcEngine)    // "klaxor.engine": the call cycle's steps
Q_DECLARE_LOGGING_CATEGORY(lcEvents)    // "klaxor.events": the outlets
Q_DECLARE_LOGGING_CATEGORY(lcUi)        // "klaxor.ui"
Q_DECLARE_LOGGING_CATEGORY(lcApp)       // "klaxor.app"
Q_DECLARE_LOGGING_CATEGORY(lcSip)       // "klaxor.sip": libre's output and, with --debug, the messages

// --debug: every klaxor.* category at debug. QT_LOGGING_RULES still has the
// last word, category by category.
void enableDebugTraces();

}  // namespace klaxor
