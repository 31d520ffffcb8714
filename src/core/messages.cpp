#include "messages.h"

#include "core/version.h"

#include <QCoreApplication>

namespace klaxor::texts {

QString title() { return productTitle(); }

Phrase notRespondingText() {
    return Phrase::translated(
        "klaxor", QT_TRANSLATE_NOOP("klaxor", "The modem is not responding. Check to see if the modem is connected or "
                                              "if the port is in use."));
}

Phrase busyText() {
    return Phrase::translated(
        "klaxor", QT_TRANSLATE_NOOP("klaxor", "Klaxor is paging or testing the modem right now. Try the test again "
                                              "when it has finished."));
}

QString notResponding() { return notRespondingText().shown(); }
QString busy() { return busyText().shown(); }

}  // namespace klaxor::texts
