#pragma once
// What a text page says: the user's template, or the program's own in the
// user's language, with the page's message, the caller and the time.

#include <QString>

namespace klaxor {

struct SmsTextParts {
    QString message;  // the page's message, without the pager's closing "#"
    QString caller;   // as the log shows the caller: a number, "private", ...; empty: unknown
    QString name;     // the phone book's or caller ID's; may be empty
    QString time;     // "14:05"
};

// {message}, {caller}, {name} and {time} replaced; runs of spaces left by
// an empty field made one, the ends trimmed. An empty template is the
// program's own.
QString composeSmsText(const QString &templ, const SmsTextParts &parts);
// The program's own template, translated: without "(page ...)" when there
// is no message.
QString defaultSmsTemplate(bool withMessage);

}  // namespace klaxor
