#include "messages.h"

namespace klaxor::texts {

const QString title = QStringLiteral("Klaxor! 1.5");
const QString notResponding = QStringLiteral(
    "The modem is not responding. Check to see if the modem is connected or if the port is in use.");
const QString busy = QStringLiteral(
    "Klaxor is paging or testing the modem right now. Try the test again when it has finished.");

}  // namespace klaxor::texts
