#pragma once
// What the engine reads of the settings, typed and always usable: the one
// record the call cycle, the page, the test and the line go by. Built from
// the store when it is loaded, saved or reloaded; the open dialog's edits
// change it through LiveSettingsHolder::edit() alone.

#include <QString>

namespace klaxor {

class SettingsStore;
struct LiveSettings;

struct CycleSettings {
    // What the Transmit list selects: the message a page keys.
    enum class Transmit { None = -1, Counter, Time, Number, Caller };

    // Applied at their next use as the open dialog edits them.
    double callOutSeconds = 210;
    double pageSeconds = 10;
    double graceMinutes = 10;
    double phoneHangupSeconds = 5;
    QString number = QStringLiteral("0");
    QString transmitNumber = QStringLiteral("0");
    Transmit transmit = Transmit::Counter;
    bool pound = true;
    bool phone = false;
    QString ignoreNumbers, onlyNumbers, region, phoneBook;
    // A call a source says a phone took elsewhere ends its countdown unpaged.
    bool skipAnswered = false;
    // The call monitor's extensions whose answer does not count: "40-44,5".
    QString answeredIgnore = QStringLiteral("40-44");

    // Applied once saved: what the modem gets is what was stored.
    struct Line {
        QString baudRate = QStringLiteral("1200");
        QString modemInit;
        bool callerId = false;
        int probeSeconds = 600;
    } line;

    static CycleSettings fromStore(const SettingsStore &store);
    // The open dialog's record over this one: each usable value is taken,
    // an unusable one (an empty box, a number out of its key's range) leaves
    // the last usable value; the line's part waits for the save.
    void takeEdits(const LiveSettings &live);
    // The grace period in whole seconds.
    double graceSeconds() const;
};

}  // namespace klaxor
