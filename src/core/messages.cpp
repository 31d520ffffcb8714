#include "messages.h"

#include "core/version.h"

#include <QCoreApplication>

namespace klaxor::texts {

QString title() { return productTitle(); }

QString notResponding() {
    return QCoreApplication::translate(
        "klaxor", "The modem is not responding. Check to see if the modem is connected or if the port is in use.");
}

QString busy() {
    return QCoreApplication::translate(
        "klaxor", "Klaxor is paging or testing the modem right now. Try the test again when it has finished.");
}

}  // namespace klaxor::texts
