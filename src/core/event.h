#pragma once
// One thing that happened, as the history file and the event command see it.

#include "core/said.h"

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <array>

namespace klaxor {

struct Event {
    QString word = {};        // what kind of thing: one of kEventWords
    QDateTime time = {};      // when, from the clock
    QString text = {};        // the log text, in English
    QString message = {};     // the keyed message, for pages
    QString caller = {};      // the number, "private" or "unavailable"; empty without caller ID
    int attempt = 0;          // the page attempt, from 1; 0 where there is none
    QString name = {};        // the caller's name: the phone book's, else as caller ID gave it, cleaned
    QString shown = {};       // the caller as the log shows it ("01632 960123"); empty without caller ID
    QString translated = {};  // the text in the user's language, as the windows show it; empty: text
    // As the history and the command see it: the translated text is not theirs.
    bool operator==(const Event &other) const;
    QString shownText() const { return translated.isEmpty() ? text : translated; }
};

// Every kind of event; the event command runs for each of them.
inline constexpr std::array<QStringView, 30> kEventWords{
    u"started",
    u"stopped",
    u"call",
    u"incoming",
    u"page",
    u"paged",
    u"hung-up",
    u"page-failed",
    u"gave-up",
    u"test",
    u"test-failed",
    u"modem-lost",
    u"modem-back",
    u"modem-silent",
    u"not-a-call",
    u"caller",
    u"not-paged",
    u"skipped",
    u"setup-failed",
    u"callerid-unsupported",
    u"callmonitor-lost",
    u"callmonitor-back",
    u"ncid-lost",
    u"ncid-back",
    u"answered",
    u"modem-reset",
    u"modem-power-cycled",
    u"modem-recovery-gave-up",
    u"sip-lost",
    u"sip-back",
};

// Whether an event of this word is about a call, and so carries its caller
// and name; the others ("modem-lost", "started", ...) carry none.
bool aboutACall(QStringView word);

// Words only the history holds: a line the event command printed, what the
// program said about the command, and each push. They never run the command
// or push, or a failing outlet would feed itself for ever.
inline constexpr QStringView kOutputWord = u"output";
inline constexpr QStringView kCommandWord = u"command";
// A push sent, or given up on: service, HTTP status, event, target.
inline constexpr QStringView kPushWord = u"push";

// ISO 8601 with the offset of the time's own zone, "+00:00" rather than "Z"
// so that every line has the same shape.
QString isoTime(const QDateTime &time);

}  // namespace klaxor
