#include "event.h"

#include <algorithm>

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
    QString text = time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODate);
    if (text.endsWith(QLatin1Char('Z'))) text.replace(text.size() - 1, 1, QStringLiteral("+00:00"));
    return text;
}

}  // namespace klaxor
