#include "support/telephony.h"

#include <QStringList>
#include <array>
#include <cmath>
#include <numbers>

namespace klaxor::test {

qint16 ulawToLinear(quint8 code) {
    const int u = ~code & 0xFF;
    const int exponent = (u >> 4) & 7;
    const int magnitude = (((u & 0x0F) << 3) + 0x84) << exponent;
    return qint16((u & 0x80) ? 0x84 - magnitude : magnitude - 0x84);
}

qint16 alawToLinear(quint8 code) {
    const int a = code ^ 0x55;
    const int exponent = (a >> 4) & 7;
    int magnitude = (a & 0x0F) << 4;
    if (exponent == 0)
        magnitude += 8;
    else
        magnitude = (magnitude + 0x108) << (exponent - 1);
    return qint16((a & 0x80) ? magnitude : -magnitude);
}

QList<qint16> decodeG711(QByteArrayView codes, bool aLaw) {
    QList<qint16> out;
    out.reserve(codes.size());
    for (const char c : codes) out.append(aLaw ? alawToLinear(quint8(c)) : ulawToLinear(quint8(c)));
    return out;
}

namespace {

constexpr std::array<double, 4> kLow{697, 770, 852, 941};
constexpr std::array<double, 4> kHigh{1209, 1336, 1477, 1633};
constexpr const char *kPad = "123A456B789C*0#D";
constexpr qsizetype kWindow = 160, kStep = 40;

// The amplitude of a sine at f in the window (Goertzel).
double amplitude(const qint16 *x, qsizetype n, double f) {
    const double k = 2 * std::cos(2 * std::numbers::pi * f / 8000);
    double s1 = 0, s2 = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const double s = x[i] + k * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
    return 2 * std::sqrt(std::max(power, 0.0)) / double(n);
}

// The strongest of a group, and whether it stands well above the rest.
int strongest(const qint16 *x, const std::array<double, 4> &group, double &best) {
    std::array<double, 4> a{};
    int at = 0;
    for (int i = 0; i < 4; ++i) {
        a[size_t(i)] = amplitude(x, kWindow, group[size_t(i)]);
        if (a[size_t(i)] > a[size_t(at)]) at = i;
    }
    best = a[size_t(at)];
    for (int i = 0; i < 4; ++i)
        if (i != at && a[size_t(i)] * 3 > best) return -1;
    return at;
}

QChar keyIn(const qint16 *x) {
    double low = 0, high = 0;
    const int row = strongest(x, kLow, low), column = strongest(x, kHigh, high);
    if (row < 0 || column < 0 || low < 1000 || high < 1000) return {};
    double energy = 0;
    for (qsizetype i = 0; i < kWindow; ++i) energy += double(x[i]) * x[i];
    // Two sines carry half their peaks' squares each: most of the window.
    if ((low * low + high * high) / 2 < 0.8 * energy / kWindow) return {};
    return QLatin1Char(kPad[row * 4 + column]);
}

}  // namespace

QList<HeardKey> hearKeys(const QList<qint16> &samples) {
    QList<HeardKey> out;
    QChar current;
    qint64 first = 0, last = 0;
    for (qsizetype at = 0; at + kWindow <= samples.size(); at += kStep) {
        const QChar key = keyIn(samples.constData() + at);
        // A window hears a key only when the key fills most of it: the
        // tone runs from the first such window's start to the last's end.
        if (key != current && !current.isNull()) out.append({current, first, last});
        if (key != current) first = at;
        if (!key.isNull()) last = at + kWindow;
        current = key;
    }
    if (!current.isNull()) out.append({current, first, last});
    return out;
}

QString keysOf(const QList<HeardKey> &heard) {
    QString out;
    for (const HeardKey &k : heard) out += k.key;
    return out;
}

RtpView parseRtp(QByteArrayView p, qint64 atMs) {
    RtpView v;
    v.atMs = atMs;
    if (p.size() < 12 || (quint8(p[0]) >> 6) != 2) return v;
    const int csrcs = quint8(p[0]) & 0x0F;
    qsizetype header = 12 + 4 * csrcs;
    if (quint8(p[0]) & 0x10) {  // an extension
        if (p.size() < header + 4) return v;
        header += 4 + 4 * ((quint8(p[header + 2]) << 8) | quint8(p[header + 3]));
    }
    qsizetype end = p.size();
    if (quint8(p[0]) & 0x20) end -= quint8(p[p.size() - 1]);  // padding
    if (end < header) return v;
    auto word = [&](qsizetype i) {
        return (quint32(quint8(p[i])) << 24) | (quint32(quint8(p[i + 1])) << 16) | (quint32(quint8(p[i + 2])) << 8) |
               quint8(p[i + 3]);
    };
    v.marker = quint8(p[1]) & 0x80;
    v.payloadType = quint8(p[1]) & 0x7F;
    v.sequence = quint16((quint8(p[2]) << 8) | quint8(p[3]));
    v.timestamp = word(4);
    v.ssrc = word(8);
    v.payload = p.sliced(header, end - header).toByteArray();
    v.valid = true;
    return v;
}

QByteArray rtpBytes(bool marker, int payloadType, quint16 sequence, quint32 timestamp, quint32 ssrc,
                    QByteArrayView payload) {
    QByteArray b(12, '\0');
    b[0] = char(0x80);
    b[1] = char((marker ? 0x80 : 0) | (payloadType & 0x7F));
    b[2] = char(sequence >> 8);
    b[3] = char(sequence);
    for (int i = 0; i < 4; ++i) {
        b[4 + i] = char(timestamp >> (24 - 8 * i));
        b[8 + i] = char(ssrc >> (24 - 8 * i));
    }
    return b + payload.toByteArray();
}

QChar keyOfEvent(int event) {
    static const char *keys = "0123456789*#ABCD";
    return event >= 0 && event < 16 ? QLatin1Char(keys[event]) : QChar();
}

QList<HeardEvent> readEvents(const QList<RtpView> &packets, int eventType, QStringList *problems) {
    QList<HeardEvent> out;
    auto problem = [&](const QString &text) {
        if (problems) problems->append(text);
    };
    bool open = false;  // the last event has had no end packet yet
    bool haveSequence = false;
    quint16 sequence = 0;
    for (const RtpView &p : packets) {
        if (haveSequence && p.sequence != quint16(sequence + 1))
            problem(QStringLiteral("sequence %1 after %2").arg(p.sequence).arg(sequence));
        haveSequence = true;
        sequence = p.sequence;
        if (p.payloadType != eventType) continue;
        if (p.payload.size() != 4) {
            problem(QStringLiteral("event payload of %1 bytes").arg(p.payload.size()));
            continue;
        }
        const int event = quint8(p.payload[0]);
        const bool end = quint8(p.payload[1]) & 0x80;
        const int volume = quint8(p.payload[1]) & 0x3F;
        const int duration = (quint8(p.payload[2]) << 8) | quint8(p.payload[3]);
        const bool same = !out.isEmpty() && out.last().timestamp == p.timestamp && out.last().event == event;
        if (!same) {
            if (open) problem(QStringLiteral("event %1 never ended").arg(out.last().event));
            if (!p.marker) problem(QStringLiteral("event %1 begins without the marker").arg(event));
            HeardEvent e;
            e.event = event;
            e.timestamp = p.timestamp;
            e.volume = volume;
            e.firstMs = p.atMs;
            out.append(e);
            open = true;
        } else if (p.marker) {
            problem(QStringLiteral("marker within event %1").arg(event));
        }
        HeardEvent &e = out.last();
        if (duration < e.duration) problem(QStringLiteral("duration of event %1 shrinks").arg(event));
        if (e.endPackets > 0 && !end) problem(QStringLiteral("event %1 goes on after its end").arg(event));
        if (e.endPackets > 0 && duration != e.duration)
            problem(QStringLiteral("event %1 ends with two durations").arg(event));
        if (end && e.endPackets++ == 0) e.endMs = p.atMs;
        if (end) e.lastEndMs = p.atMs;
        e.duration = duration;
        ++e.packets;
        if (end) open = false;
    }
    if (open) problem(QStringLiteral("event %1 never ended").arg(out.last().event));
    for (const HeardEvent &e : out)
        if (e.endPackets != 3) problem(QStringLiteral("event %1 ended %2 times").arg(e.event).arg(e.endPackets));
    return out;
}

}  // namespace klaxor::test
