#include "event.h"

namespace klaxor {

QString isoTime(const QDateTime &time) {
    QString text = time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODate);
    if (text.endsWith(QLatin1Char('Z'))) text.replace(text.size() - 1, 1, QStringLiteral("+00:00"));
    return text;
}

}  // namespace klaxor
