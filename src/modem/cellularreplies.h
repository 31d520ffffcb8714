#pragma once
// What a cellular modem's information responses say (3GPP TS 27.007 and
// 27.005): the SIM, the network, the signal, the calls, a message sent,
// and what its numbered errors mean. Pure: whole lines in, values out.

#include "core/said.h"

#include <QByteArrayView>
#include <QString>
#include <optional>

namespace klaxor {

// "+CPIN: <code>".
enum class SimState {
    Ready,
    WantsPin,   // SIM PIN
    WantsPuk,   // SIM PUK: three wrong PINs; only the PUK opens it
    LockedToo,  // PH-SIM PIN, PH-NET PIN, ...: the device itself is locked
    Other,      // a code not known
};
std::optional<SimState> parseSimState(QByteArrayView line);

// The network, from "+CREG:", "+CGREG:", "+CEREG:" or "+C5GREG:".
enum class Registration {
    None,       // not registered, not searching
    Home,       // registered on the home network
    Searching,  // not registered, searching
    Denied,     // registration denied
    Unknown,    // the modem does not know (out of coverage)
    Roaming,    // registered, roaming
};
struct RegistrationReport {
    Registration state = Registration::None;
    QString area;  // location or tracking area code, hex as sent; may be empty
    QString cell;  // cell id, hex as sent; may be empty
    bool registered() const { return state == Registration::Home || state == Registration::Roaming; }
};
// Both the answer to the query ("+CREG: <n>,<stat>[,<lac>,<ci>...]") and
// the unsolicited report ("+CREG: <stat>[,<lac>,<ci>...]").
std::optional<RegistrationReport> parseRegistration(QByteArrayView line);
// Of two reports (circuit and LTE), the one that serves best: home, then
// roaming, then searching, unknown, denied, none.
Registration better(Registration a, Registration b);

// "+CSQ: <rssi>,<ber>".
struct Signal {
    int rssi = 99;  // 0 to 31; 99 unknown
    bool known() const { return rssi >= 0 && rssi <= 31; }
    // -113 dBm (or less) to -51 dBm (or more), in steps of 2.
    int dBm() const { return known() ? -113 + 2 * rssi : 0; }
    // 0 to 4, as a phone shows it.
    int bars() const;
};
std::optional<Signal> parseSignal(QByteArrayView line);

// "+CLCC: <id>,<dir>,<stat>,<mode>,<mpty>[,<number>,<type>[,<alpha>...]]".
struct CallStatus {
    enum class State { Active, Held, Dialling, Alerting, Incoming, Waiting, Other };
    int id = 0;
    bool outgoing = false;
    State state = State::Other;
    bool voice = false;
    QString number;
    // The far end has not answered yet.
    bool ringingOut() const { return state == State::Dialling || state == State::Alerting; }
};
std::optional<CallStatus> parseCallStatus(QByteArrayView line);

// "+COLP: <number>,<type>[,<subaddr>,<satype>[,<alpha>]]": the far end answered.
struct ConnectedLine {
    QString number;
    QString name;
};
std::optional<ConnectedLine> parseConnectedLine(QByteArrayView line);

// "+CMGS: <mr>[,...]": the reference the network gave a message sent.
std::optional<int> parseSubmitReference(QByteArrayView line);

// What a numbered error means, for the common ones; empty for the rest.
Phrase cmeErrorMeaning(int code);
Phrase cmsErrorMeaning(int code);

}  // namespace klaxor
