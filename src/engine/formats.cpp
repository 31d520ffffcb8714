#include "formats.h"

#include <QRegularExpression>

namespace klaxor {

QString timeFormat(const QLocale &locale) {
    QString f = locale.timeFormat(QLocale::LongFormat);
    // The long form ends in a time zone ("t"); the clock shows none.
    static const QRegularExpression zone(QStringLiteral("\\s*\\bt+\\b\\s*"));
    f.replace(zone, QStringLiteral(" "));
    return f.trimmed();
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
