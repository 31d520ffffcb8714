#pragma once
// Dates and times as the user's regional settings write them.

#include <QDate>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTime>

namespace klaxor {

// The locale's time form with hours, minutes and seconds (no time zone).
QString timeFormat(const QLocale &locale);
bool usesTwelveHours(const QLocale &locale);
QString timeText(const QLocale &locale, QTime time);

// timeText() for a clock that asks every second: the text is written out in
// full once a minute, and each second only puts its digits in.
class ClockTexts {
public:
    QString text(const QLocale &locale, QTime time);

private:
    void prepare(const QLocale &locale);

    QLocale locale_;
    bool prepared_ = false;
    QString minuteFormat_;  // the seconds field as a marker; empty: no single one
    QStringList seconds_;   // the seconds field's text for 0 to 59
    int minute_ = -1;       // the minute of the day minuteText_ is for
    QString minuteText_;
    qsizetype marker_ = -1;
};
// The one form of a date in the window, the date box's and the log's: day,
// abbreviated month name, year ("7 Mar 2026") in the C locale and en_US;
// elsewhere the locale's long form without the day of the week.
QString mediumDate(const QLocale &locale, QDate date);
// Hour and minutes as four ASCII digits, on the clock's 12- or 24-hour dial.
QString timeMessage(const QLocale &locale, QTime time);

}  // namespace klaxor
