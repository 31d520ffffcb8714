#include "formats.h"

#include <QStringList>

namespace klaxor {

QString timeFormat(const QLocale &locale) {
    // Asked for on every clock tick, for a locale that hardly ever changes.
    thread_local QString name, format;
    if (locale.name() == name && !format.isEmpty()) return format;
    // The long form has a time zone field ("t"); the clock shows none.
    // Words of the form with the spacing before each; zone words are dropped.
    const QString f = locale.timeFormat(QLocale::LongFormat);
    QString kept;
    for (qsizetype i = 0; i < f.size();) {
        qsizetype word = i;
        while (word < f.size() && f[word].isSpace()) ++word;
        qsizetype end = word;
        while (end < f.size() && !f[end].isSpace()) ++end;
        const QString w = f.mid(word, end - word);
        if (!w.isEmpty() && w.count(QLatin1Char('t')) != w.size())
            kept += (kept.isEmpty() ? QString() : f.mid(i, word - i)) + w;
        i = end;
    }
    name = locale.name();
    format = kept;
    return format;
}

bool usesTwelveHours(const QLocale &locale) {
    return timeFormat(locale).contains(QLatin1String("ap"), Qt::CaseInsensitive);
}

QString timeText(const QLocale &locale, QTime time) { return locale.toString(time, timeFormat(locale)); }

QString shortDate(const QLocale &locale, QDate date) { return locale.toString(date, QLocale::ShortFormat); }

QString mediumDate(const QLocale &locale, QDate date) {
    return locale.toString(date, QStringLiteral("d MMM yyyy"));
}

QString timeMessage(const QLocale &locale, QTime time) {
    if (!usesTwelveHours(locale)) return locale.toString(time, QStringLiteral("HHmm"));
    // A 12-hour clock text such as "9:05:07 AM" or "12:34:56 PM".
    const QString t = timeText(locale, time);
    if (t.size() == 10) return QLatin1Char('0') + t.mid(0, 1) + t.mid(2, 2);
    if (t.size() == 11) return t.mid(0, 2) + t.mid(3, 2);
    return {};
}

}  // namespace klaxor
