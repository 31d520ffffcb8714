#include "lines/sip/dtmf.h"

#include "lines/sip/g711.h"

#include <array>
#include <cmath>
#include <numbers>

namespace klaxor::dtmf {

namespace {

// Rows and columns of the keypad: 1 2 3 A / 4 5 6 B / 7 8 9 C / * 0 # D.
constexpr std::array<int, 4> kLow{697, 770, 852, 941};
constexpr std::array<int, 4> kHigh{1209, 1336, 1477, 1633};
// Where each event (0-15) sits: row * 4 + column.
constexpr std::array<int, 16> kPlace{13, 0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 14, 3, 7, 11, 15};
// Peaks for -9 dBm0 and -7 dBm0 (a full-scale sine is +3.17 dBm0).
constexpr double kLowPeak = 8030;
constexpr double kHighPeak = 10107;

}  // namespace

int eventCode(QChar key) {
    const char16_t c = key.unicode();
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c == u'*') return 10;
    if (c == u'#') return 11;
    if (c >= u'A' && c <= u'D') return 12 + (c - u'A');
    return -1;
}

std::optional<Tones> tones(int event) {
    if (event < 0 || event >= int(kPlace.size())) return std::nullopt;
    const int place = kPlace[size_t(event)];
    return Tones{kLow[size_t(place / 4)], kHigh[size_t(place % 4)]};
}

std::optional<QList<int>> keys(QStringView message) {
    QList<int> out;
    out.reserve(message.size());
    for (const QChar c : message) {
        if (c == u',') {
            out.append(kPause);
        } else if (c == u'T' || c == u'P') {
            continue;
        } else if (const int event = eventCode(c); event >= 0) {
            out.append(event);
        } else {
            return std::nullopt;
        }
    }
    return out;
}

void toneSamples(int event, qint64 from, std::span<qint16> out) {
    const std::optional<Tones> t = tones(event);
    for (size_t i = 0; i < out.size(); ++i) {
        if (!t) {
            out[i] = 0;
            continue;
        }
        // The phase from the tone's own start, so a tone split over
        // packets runs on unbroken.
        const double seconds = double(from + qint64(i)) / g711::kSampleRate;
        const double value = kLowPeak * std::sin(2 * std::numbers::pi * t->low * seconds) +
                             kHighPeak * std::sin(2 * std::numbers::pi * t->high * seconds);
        out[i] = qint16(std::lround(value));
    }
}

}  // namespace klaxor::dtmf
