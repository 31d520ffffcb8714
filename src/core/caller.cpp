#include "caller.h"

#include <QCoreApplication>

namespace klaxor {

namespace {

// Direction overrides and isolates, zero-width marks, line and paragraph
// separators: a name could hide or reorder what the log shows with them.
bool isHiddenFormat(char32_t c) {
    return (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069) || (c >= 0x200b && c <= 0x200f) ||
           c == 0xfeff || c == 0x2028 || c == 0x2029;
}

}  // namespace

QString CallerId::digits() const {
    QString out;
    for (const QChar c : number)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) out.append(c);
    return out;
}

Phrase CallerId::describe() const {
    Phrase who;
    switch (kind) {
    case Number::Known: who = number; break;
    case Number::Private: who = Phrase::translated("CallerId", QT_TRANSLATE_NOOP("CallerId", "private")); break;
    case Number::OutOfArea: who = Phrase::translated("CallerId", QT_TRANSLATE_NOOP("CallerId", "out of area")); break;
    case Number::Unknown: break;
    }
    if (!name.isEmpty() && who.isEmpty())
        who = name;
    else if (!name.isEmpty())
        who = {who.source() + QLatin1Char(' ') + name, who.shown() + QLatin1Char(' ') + name};
    return who.isEmpty() ? Phrase::translated("CallerId", QT_TRANSLATE_NOOP("CallerId", "unknown")) : who;
}

QString CallerId::cleanText(QByteArrayView raw, qsizetype maxChars) {
    const QString text = QString::fromUtf8(raw);  // invalid sequences become U+FFFD
    QString out;
    qsizetype chars = 0;
    for (qsizetype i = 0; i < text.size() && chars < maxChars; ++i) {
        const QChar c = text.at(i);
        if (c.category() == QChar::Other_Control || isHiddenFormat(c.unicode())) continue;
        out.append(c);
        // A pair of surrogates is one character.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) out.append(text.at(++i));
        ++chars;
    }
    return out.trimmed();
}

}  // namespace klaxor
