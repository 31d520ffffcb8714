#include "cyclesettings.h"

#include "settings/keys.h"
#include "settings/livesettings.h"
#include "settings/store.h"

#include <cmath>

namespace klaxor {

namespace {

QString stored(const SettingsStore &store, const StoreKey &key) {
    return store.contains(key.key()) ? store.read(key.key()) : key.defaultValue();
}

// A number the text holds within its key's range, else the value as it was.
void takeNumber(double &value, const StoreKey &key, const QString &text) {
    if (const std::optional<double> n = numberFrom(text); n && std::isfinite(*n) && *n >= key.min && *n <= key.max)
        value = *n;
}

CycleSettings::Transmit transmitFrom(int index) {
    return index >= 0 && index <= 3 ? CycleSettings::Transmit(index) : CycleSettings::Transmit::None;
}

}  // namespace

CycleSettings CycleSettings::fromStore(const SettingsStore &store) {
    CycleSettings s;
    takeNumber(s.callOutSeconds, keys::callout, stored(store, keys::callout));
    takeNumber(s.pageSeconds, keys::pagesecs, stored(store, keys::pagesecs));
    takeNumber(s.graceMinutes, keys::grace, stored(store, keys::grace));
    takeNumber(s.phoneHangupSeconds, keys::hangup, stored(store, keys::hangup));
    s.number = stored(store, keys::number);
    s.transmitNumber = stored(store, keys::transnum);
    s.transmit = transmitFrom(keys::method.integerOr(stored(store, keys::method)));
    // The record's rule: pound and phone mode are never both on, pound giving way.
    s.phone = keys::phone.integerOr(stored(store, keys::phone)) == 1;
    s.pound = !s.phone && keys::pound.integerOr(stored(store, keys::pound)) == 1;
    s.ignoreNumbers = stored(store, keys::ignore);
    s.onlyNumbers = stored(store, keys::only);
    s.region = stored(store, keys::region).trimmed();
    s.phoneBook = stored(store, keys::phonebook);
    s.skipAnswered = keys::skipanswered.integerOr(stored(store, keys::skipanswered)) == 1;
    s.answeredIgnore = stored(store, keys::answeredignore);
    s.line.baudRate = stored(store, keys::baudrate);
    s.line.modemInit = stored(store, keys::init);
    s.line.callerId = keys::callerid.integerOr(stored(store, keys::callerid)) == 1;
    s.line.probeSeconds = keys::probe.integerOr(stored(store, keys::probe));
    return s;
}

void CycleSettings::takeEdits(const LiveSettings &live) {
    takeNumber(callOutSeconds, keys::callout, live.callOut);
    takeNumber(pageSeconds, keys::pagesecs, live.pageSeconds);
    takeNumber(graceMinutes, keys::grace, live.graceMinutes);
    takeNumber(phoneHangupSeconds, keys::hangup, live.phoneHangup);
    number = live.number;
    transmitNumber = live.transmitNumber;
    transmit = transmitFrom(live.transmitIndex);
    pound = live.pound == 1;
    phone = live.phone != 0;
    ignoreNumbers = live.ignoreNumbers;
    onlyNumbers = live.onlyNumbers;
    region = live.region.trimmed();
    phoneBook = live.phoneBook;
    skipAnswered = live.skipAnswered == 1;
    answeredIgnore = live.answeredIgnore;
}

double CycleSettings::graceSeconds() const { return double(wholeNumber(graceMinutes * 60)); }

}  // namespace klaxor
