#include "event.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

namespace klaxor {

bool Event::operator==(const Event &other) const {
    return word == other.word && time == other.time && text == other.text && message == other.message &&
           caller == other.caller && attempt == other.attempt && name == other.name && shown == other.shown;
}

bool aboutACall(QStringView word) {
    static constexpr std::array<QStringView, 11> kCallWords{u"call",       u"incoming",    u"caller",  u"page",
                                                            u"paged",      u"hung-up",     u"gave-up", u"not-paged",
                                                            u"not-a-call", u"page-failed", u"answered"};
    return std::find(kCallWords.begin(), kCallWords.end(), word) != kCallWords.end();
}

QString isoTime(const QDateTime &time) {
    const QDate date = time.date();
    if (!time.isValid() || date.year() < 0 || date.year() > 9999) {
        QString text = time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODate);
        if (text.endsWith(QLatin1Char('Z'))) text.replace(text.size() - 1, 1, QStringLiteral("+00:00"));
        return text;
    }
    // Written out here: QDateTime::toString took twelve thousand
    // instructions, more than the rest of an event's history line.
    const QTime t = time.time();
    const int offset = time.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", date.year(), date.month(),
                  date.day(), t.hour(), t.minute(), t.second(), offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return QString::fromLatin1(text.data());
}

}  // namespace klaxor
