#pragma once
// Every key of the store, declared once: its name, its default text and
// what kind of value it holds. Writing the defaults, loading the record and
// the engine's fall-backs all read this table.

#include <QString>
#include <algorithm>
#include <array>
#include <optional>

namespace klaxor {

struct StoreKey {
    enum Kind {
        Text,     // kept as typed: a dial string
        Number,   // a real number from min to max, as a digit text
        Integer,  // a whole number from min to max
        Rate,     // a baud rate
        Marker,   // "switch": the defaults have been written
    };
    const char *name;
    const char *defaultText;
    Kind kind;
    int min = 0;
    int max = 0;

    QString key() const { return QLatin1String(name); }
    QString defaultValue() const { return QLatin1String(defaultText); }
    // The default as a number, for Number and Integer keys.
    double defaultNumber() const;
    // The whole number the text holds if it is one in min..max, else the default.
    int integerOr(const QString &text) const;
    // The number the text holds if it is one in min..max, else the default.
    double numberIn(const QString &text) const;
    // Whether a Number or Integer key holds a number, but one out of min..max.
    bool outOfRange(const QString &text) const;
};

namespace keys {
inline constexpr StoreKey baudrate{"baudrate", "1200", StoreKey::Rate};
inline constexpr StoreKey comm{"comm", "1", StoreKey::Integer, 1, 4};
// Seconds from the call to the page; seconds from the dial to the message
// (the line is held off-hook meanwhile); minutes of grace after a page.
inline constexpr StoreKey callout{"callout", "210", StoreKey::Number, 0, 86400};
inline constexpr StoreKey pagesecs{"pagesecs", "10", StoreKey::Number, 0, 300};
inline constexpr StoreKey grace{"grace", "10", StoreKey::Number, 0, 1440};
inline constexpr StoreKey number{"number", "0", StoreKey::Text};
inline constexpr StoreKey method{"method", "0", StoreKey::Integer, -1, 3};
inline constexpr StoreKey pound{"pound", "1", StoreKey::Integer, 0, 1};
inline constexpr StoreKey phone{"phone", "0", StoreKey::Integer, 0, 1};
inline constexpr StoreKey transnum{"transnum", "0", StoreKey::Text};
// Seconds the phone's message is given before the hang-up.
inline constexpr StoreKey hangup{"hangup", "5", StoreKey::Number, 0, 300};
// Written only once they leave their defaults, so a store that never used
// them stays as it was.
inline constexpr StoreKey init{"init", "", StoreKey::Text};
inline constexpr StoreKey callerid{"callerid", "0", StoreKey::Integer, 0, 1};
// Numbers or prefixes ending in "*", comma-separated: never page for these,
// and when "only" holds any, page only for those.
inline constexpr StoreKey ignore{"ignore", "", StoreKey::Text};
inline constexpr StoreKey only{"only", "", StoreKey::Text};
// The home region numbers are read in, two letters ("GB"); empty for the
// locale's territory.
inline constexpr StoreKey region{"region", "", StoreKey::Text};
// A vCard or "number name" file that names callers; empty for none.
inline constexpr StoreKey phonebook{"phonebook", "", StoreKey::Text};
// Desktop notifications from the tray, and the desktop's autostart entry.
inline constexpr StoreKey notify{"notify", "1", StoreKey::Integer, 0, 1};
inline constexpr StoreKey autostart{"autostart", "0", StoreKey::Integer, 0, 1};
// Closing the main window while a tray is there hides it instead of ending.
inline constexpr StoreKey closetotray{"closetotray", "0", StoreKey::Integer, 0, 1};
// Seconds between the "AT"s that ask whether a modem is there; 0: never.
inline constexpr StoreKey probe{"probe", "600", StoreKey::Integer, 0, 86400};
// A modem that stays silent: the minutes one step of its recovery (USB
// reset, power cycle) waits before it runs again, and the command that
// power-cycles it (empty: none).
inline constexpr StoreKey recoveryminutes{"recoveryminutes", "15", StoreKey::Integer, 1, 1440};
inline constexpr StoreKey powercycle{"powercycle", "", StoreKey::Text};
inline constexpr StoreKey marker{"switch", "1", StoreKey::Marker};
// Read with their defaults where absent; a first run does not write them.
inline constexpr StoreKey history{"history", "1", StoreKey::Integer, 0, 1};
inline constexpr StoreKey onevent{"onevent", "", StoreKey::Text};
// Push targets, one a line, as URLs ("ntfys://ntfy.sh/TOPIC"); the words of
// the events pushed, comma-separated. The targets hold secrets.
inline constexpr StoreKey push{"push", "", StoreKey::Text};
inline constexpr StoreKey pushevents{"pushevents",
                                     "incoming,paged,gave-up,modem-lost,modem-back,modem-silent,"
                                     "modem-recovery-gave-up",
                                     StoreKey::Text};
// The MQTT broker (mqtt://HOST[:PORT] or mqtts://...; empty: no MQTT), its
// CA file, the credentials, Home Assistant's discovery prefix and form, the
// line's name there (empty: the host name, with the settings folder's
// name), and whether commands from the broker are obeyed.
inline constexpr StoreKey mqtt{"mqtt", "", StoreKey::Text};
inline constexpr StoreKey mqttca{"mqttca", "", StoreKey::Text};
inline constexpr StoreKey mqttuser{"mqttuser", "", StoreKey::Text};
inline constexpr StoreKey mqttpassword{"mqttpassword", "", StoreKey::Text};
inline constexpr StoreKey mqttprefix{"mqttprefix", "homeassistant", StoreKey::Text};
inline constexpr StoreKey mqttname{"mqttname", "", StoreKey::Text};
inline constexpr StoreKey mqttdiscovery{"mqttdiscovery", "device", StoreKey::Text};
inline constexpr StoreKey mqttcommands{"mqttcommands", "0", StoreKey::Integer, 0, 1};
// The SIP line: the address of record ("sip:klaxor@pbx.example"; empty: no
// SIP line), the authentication user (empty: the address's), its password
// (a secret), the registrar (empty: no registration, calls taken directly
// from the peers listed, comma-separated), the transport ("udp", "tcp",
// "tls"), the local port, seconds after which a ringing call is declined
// (0: never), seconds between keep-alives, and a CA file for TLS.
inline constexpr StoreKey sip{"sip", "", StoreKey::Text};
inline constexpr StoreKey sipuser{"sipuser", "", StoreKey::Text};
inline constexpr StoreKey sippassword{"sippassword", "", StoreKey::Text};
inline constexpr StoreKey sipregistrar{"sipregistrar", "", StoreKey::Text};
inline constexpr StoreKey siptransport{"siptransport", "udp", StoreKey::Text};
inline constexpr StoreKey sipport{"sipport", "5060", StoreKey::Integer, 1, 65535};
inline constexpr StoreKey sippeers{"sippeers", "", StoreKey::Text};
inline constexpr StoreKey sipdecline{"sipdecline", "0", StoreKey::Integer, 0, 3600};
inline constexpr StoreKey sipkeepalive{"sipkeepalive", "25", StoreKey::Integer, 5, 3600};
inline constexpr StoreKey sipca{"sipca", "", StoreKey::Text};
// Calls from the network. A FRITZ!Box's call monitor, host[:port] (port
// 1012 when none; empty: off), and the called numbers it watches,
// comma-separated (empty: all); an NCID server to read, host[:port] (3333),
// and its lines to take (empty: all); an NCID feed to serve,
// address[:port] (empty: off; a port alone: loopback).
inline constexpr StoreKey callmonitor{"callmonitor", "", StoreKey::Text};
inline constexpr StoreKey callmonitornumbers{"callmonitornumbers", "", StoreKey::Text};
inline constexpr StoreKey ncid{"ncid", "", StoreKey::Text};
inline constexpr StoreKey ncidlines{"ncidlines", "", StoreKey::Text};
inline constexpr StoreKey ncidserver{"ncidserver", "", StoreKey::Text};
// 1: no page for a call a phone answered elsewhere; the extensions whose
// answer does not count (the box's answering machines), "40-44,5".
inline constexpr StoreKey skipanswered{"skipanswered", "0", StoreKey::Integer, 0, 1};
inline constexpr StoreKey answeredignore{"answeredignore", "40-44", StoreKey::Text};
// The line pages go out on ("modem", "sip", "sms"), and the one that takes
// a page the first failed at its last attempt (one of those, or empty: none).
inline constexpr StoreKey pageline{"pageline", "modem", StoreKey::Text};
inline constexpr StoreKey fallbackline{"fallbackline", "", StoreKey::Text};
// Where a page over SIP dials: "sip:{number}@host[:port]" ({number} the
// pager's or the phone's number); empty: the number at the registrar's
// domain.
inline constexpr StoreKey sipdial{"sipdial", "", StoreKey::Text};
// A cellular modem on the modem's port: "auto" finds out at its set-up,
// "1" says it is one, "0" that it is not; the SIM's PIN (a secret; empty:
// none). Text pages: the number they go to (empty: "number"), the text
// (empty: the program's own, in the user's language) and the most parts
// one page may take.
inline constexpr StoreKey cellular{"cellular", "auto", StoreKey::Text};
inline constexpr StoreKey simpin{"simpin", "", StoreKey::Text};
inline constexpr StoreKey smsnumber{"smsnumber", "", StoreKey::Text};
inline constexpr StoreKey smstemplate{"smstemplate", "", StoreKey::Text};
inline constexpr StoreKey smsparts{"smsparts", "3", StoreKey::Integer, 1, 10};
}  // namespace keys

// The keys a first run writes, in the order it writes them: "switch" last,
// so a run cut short writes them all again next time.
inline constexpr std::array<StoreKey, 12> kFirstRunKeys{
    keys::baudrate, keys::comm,  keys::callout, keys::pagesecs, keys::grace,  keys::number,
    keys::method,   keys::pound, keys::phone,   keys::transnum, keys::hangup, keys::marker,
};

// Every key, in the order --show-settings lists them; a key added above
// belongs here too.
inline constexpr std::array kAllKeys{
    keys::baudrate,
    keys::comm,
    keys::callout,
    keys::pagesecs,
    keys::grace,
    keys::number,
    keys::method,
    keys::pound,
    keys::phone,
    keys::transnum,
    keys::hangup,
    keys::init,
    keys::probe,
    keys::recoveryminutes,
    keys::powercycle,
    keys::callerid,
    keys::ignore,
    keys::only,
    keys::region,
    keys::phonebook,
    keys::notify,
    keys::autostart,
    keys::closetotray,
    keys::history,
    keys::onevent,
    keys::push,
    keys::pushevents,
    keys::mqtt,
    keys::mqttca,
    keys::mqttuser,
    keys::mqttpassword,
    keys::mqttprefix,
    keys::mqttname,
    keys::mqttdiscovery,
    keys::mqttcommands,
    keys::sip,
    keys::sipuser,
    keys::sippassword,
    keys::sipregistrar,
    keys::siptransport,
    keys::sipport,
    keys::sippeers,
    keys::sipdecline,
    keys::sipkeepalive,
    keys::sipca,
    keys::callmonitor,
    keys::callmonitornumbers,
    keys::ncid,
    keys::ncidlines,
    keys::ncidserver,
    keys::skipanswered,
    keys::answeredignore,
    keys::pageline,
    keys::fallbackline,
    keys::sipdial,
    keys::cellular,
    keys::simpin,
    keys::smsnumber,
    keys::smstemplate,
    keys::smsparts,
    keys::marker,
};

// A numeric key with no range would refuse every value.
static_assert(std::ranges::all_of(kAllKeys, [](const StoreKey &k) {
    return (k.kind != StoreKey::Number && k.kind != StoreKey::Integer) || k.min < k.max;
}));

}  // namespace klaxor
