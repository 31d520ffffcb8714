#include "smstext.h"

#include <QCoreApplication>

namespace klaxor {

QString defaultSmsTemplate(bool withMessage) {
    return withMessage ? QCoreApplication::translate("klaxor::SmsText",
                                                     "Klaxor: call from {caller} {name} at {time} (page {message})")
                       : QCoreApplication::translate("klaxor::SmsText", "Klaxor: call from {caller} {name} at {time}");
}

QString composeSmsText(const QString &templ, const SmsTextParts &parts) {
    QString message = parts.message;
    while (message.endsWith(u'#')) message.chop(1);
    const QString caller =
        parts.caller.isEmpty() ? QCoreApplication::translate("klaxor::SmsText", "unknown") : parts.caller;
    const QString form = templ.trimmed().isEmpty() ? defaultSmsTemplate(!message.isEmpty()) : templ;
    // One pass, so that a field holding "{name}" is not replaced again.
    QString out;
    for (qsizetype i = 0; i < form.size();) {
        const auto field = [&](QStringView name) { return QStringView(form).sliced(i).startsWith(name); };
        if (field(u"{message}")) {
            out += message;
            i += 9;
        } else if (field(u"{caller}")) {
            out += caller;
            i += 8;
        } else if (field(u"{name}")) {
            out += parts.name;
            i += 6;
        } else if (field(u"{time}")) {
            out += parts.time;
            i += 6;
        } else {
            out += form.at(i++);
        }
    }
    // The template's own line breaks stay; spaces an empty field left do not.
    QString tidy;
    for (const QChar c : out) {
        if (c == u' ' && (tidy.isEmpty() || tidy.back() == u' ' || tidy.back() == u'\n')) continue;
        if (c == u'\n' && tidy.endsWith(u' ')) tidy.chop(1);
        tidy += c;
    }
    return tidy.trimmed();
}

}  // namespace klaxor
