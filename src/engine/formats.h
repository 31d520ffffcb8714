#pragma once
// Dates and times as the user's regional settings write them.

#include <QDate>
#include <QLocale>
#include <QString>
#include <QTime>

namespace klaxor {

// The locale's time form with hours, minutes and seconds (no time zone).
QString timeFormat(const QLocale &locale);
bool usesTwelveHours(const QLocale &locale);
QString timeText(const QLocale &locale, QTime time);
QString shortDate(const QLocale &locale, QDate date);
// Day, abbreviated month name, year.
QString mediumDate(const QLocale &locale, QDate date);
// Hour and minutes as four ASCII digits, on the clock's 12- or 24-hour dial.
QString timeMessage(const QLocale &locale, QTime time);

}  // namespace klaxor
