#include "formats.h"

#include <QList>

#include <algorithm>

namespace klaxor {

namespace {

// One piece of a QLocale date or time format: a field (a run of one format
// letter), or literal text, as written (quoted text keeps its quotes).
struct Piece {
    QString text;
    bool field = false;
    bool quoted = false;
};

QList<Piece> pieces(const QString &format) {
    QList<Piece> out;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        qsizetype end = i + 1;
        Piece p;
        if (c == QLatin1Char('\'')) {
            // To the closing quote; a doubled quote stands for one.
            while (end < format.size()) {
                if (format[end++] != QLatin1Char('\'')) continue;
                if (end < format.size() && format[end] == QLatin1Char('\''))
                    ++end;
                else
                    break;
            }
            p.quoted = true;
        } else if (c.isLetter() && c.unicode() < 0x80) {
            while (end < format.size() && format[end] == c) ++end;
            p.field = true;
        } else {
            while (end < format.size() && format[end] != QLatin1Char('\'') &&
                   !(format[end].isLetter() && format[end].unicode() < 0x80))
                ++end;
        }
        p.text = format.mid(i, end - i);
        out.append(p);
        i = end;
    }
    return out;
}

QString joined(const QList<Piece> &list) {
    QString out;
    for (const Piece &p : list) out += p.text;
    return out;
}

bool isPlainLiteral(const QList<Piece> &list, qsizetype i) {
    return i >= 0 && i < list.size() && !list[i].field && !list[i].quoted;
}

// Drops the field at i with what only served it: brackets round it, and the
// spaces (and, when strip says so, the punctuation) between it and the rest.
void dropField(QList<Piece> &list, qsizetype i, bool (*strip)(QChar)) {
    list[i].text.clear();
    list[i].field = false;
    const bool before = isPlainLiteral(list, i - 1), after = isPlainLiteral(list, i + 1);
    if (before && after) {
        QString &open = list[i - 1].text;
        QString &close = list[i + 1].text;
        for (const auto &[o, c] : {std::pair{u'(', u')'}, std::pair{u'[', u']'}})
            if (open.endsWith(QChar(o)) && close.startsWith(QChar(c))) {
                open.chop(1);
                close.remove(0, 1);
            }
    }
    const bool hasBefore = std::any_of(list.begin(), list.begin() + i, [](const Piece &p) { return p.field; });
    if (hasBefore && before) {
        QString &t = list[i - 1].text;
        while (!t.isEmpty() && strip(t.back())) t.chop(1);
    } else if (after) {
        QString &t = list[i + 1].text;
        while (!t.isEmpty() && strip(t.front())) t.remove(0, 1);
    }
}

bool isSpace(QChar c) { return c.isSpace(); }
bool isSpaceOrPunct(QChar c) { return c.isSpace() || c.isPunct(); }

}  // namespace

QString timeFormat(const QLocale &locale) {
    // Asked for on every clock tick, for a locale that hardly ever changes.
    thread_local QString name, format;
    if (locale.name() == name && !format.isEmpty()) return format;
    // The long form, for its seconds, without its time zone field ("t").
    // "B" is a day period ("in the morning") that QLocale writes out as a
    // letter; its AM/PM words take its place.
    QList<Piece> list = pieces(locale.timeFormat(QLocale::LongFormat));
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (!list[i].field) continue;
        const QChar letter = list[i].text.front();
        if (letter == QLatin1Char('t'))
            dropField(list, i, isSpace);
        else if (letter == QLatin1Char('B') || letter == QLatin1Char('b'))
            list[i].text = QStringLiteral("AP");
    }
    name = locale.name();
    format = joined(list).trimmed();
    return format;
}

bool usesTwelveHours(const QLocale &locale) {
    const QList<Piece> list = pieces(timeFormat(locale));
    return std::any_of(list.begin(), list.end(), [](const Piece &p) {
        return p.field && (p.text.front() == QLatin1Char('a') || p.text.front() == QLatin1Char('A'));
    });
}

QString timeText(const QLocale &locale, QTime time) { return locale.toString(time, timeFormat(locale)); }

namespace {
// Stands in for the seconds in a minute's text: a noncharacter, which no
// locale writes.
constexpr QChar kSecondsMarker(0xFFFF);
}  // namespace

void ClockTexts::prepare(const QLocale &locale) {
    locale_ = locale;
    prepared_ = true;
    minuteFormat_.clear();
    seconds_.clear();
    minute_ = -1;
    QList<Piece> list = pieces(timeFormat(locale));
    qsizetype at = -1;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (!list[i].field || list[i].text.front() != QLatin1Char('s')) continue;
        if (at >= 0) return;  // seconds twice: written out in full each time
        at = i;
    }
    if (at < 0) return;
    const QString field = list[at].text;
    list[at] = Piece{QLatin1Char('\'') + kSecondsMarker + QLatin1Char('\''), false, true};
    minuteFormat_ = joined(list);
    for (int s = 0; s < 60; ++s) seconds_.append(locale.toString(QTime(0, 0, s), field));
}

QString ClockTexts::text(const QLocale &locale, QTime time) {
    if (!prepared_ || locale != locale_) prepare(locale);
    if (minuteFormat_.isEmpty() || !time.isValid()) return timeText(locale, time);
    const int minute = time.hour() * 60 + time.minute();
    if (minute != minute_) {
        minuteText_ = locale.toString(QTime(time.hour(), time.minute()), minuteFormat_);
        marker_ = minuteText_.indexOf(kSecondsMarker);
        minute_ = minute;
    }
    if (marker_ < 0) return timeText(locale, time);
    QString out = minuteText_;
    out.replace(marker_, 1, seconds_.at(time.second()));
    return out;
}

QString mediumDate(const QLocale &locale, QDate date) {
    // Day, abbreviated month and year, as the form was known, where the
    // locale's own order is the American one.
    if (locale.language() == QLocale::C ||
        (locale.language() == QLocale::English && locale.territory() == QLocale::UnitedStates))
        return locale.toString(date, QStringLiteral("d MMM yyyy"));
    // QLocale has no medium form: the long one, without the day of the
    // week and with the month name abbreviated, keeps the locale's order.
    QList<Piece> list = pieces(locale.dateFormat(QLocale::LongFormat));
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (!list[i].field) continue;
        const QString &f = list[i].text;
        if (f.front() == QLatin1Char('d') && f.size() >= 3)
            dropField(list, i, isSpaceOrPunct);
        else if (f.front() == QLatin1Char('M') && f.size() >= 4)
            list[i].text = QStringLiteral("MMM");
    }
    return locale.toString(date, joined(list).trimmed());
}

QString timeMessage(const QLocale &locale, QTime time) {
    // ASCII digits whatever the locale writes: they go to the modem.
    int hour = time.hour();
    if (usesTwelveHours(locale)) hour = hour % 12 == 0 ? 12 : hour % 12;
    return QStringLiteral("%1%2").arg(hour, 2, 10, QLatin1Char('0')).arg(time.minute(), 2, 10, QLatin1Char('0'));
}

}  // namespace klaxor
