#include "lines/sip/g711.h"

#include <algorithm>

namespace klaxor::g711 {

namespace {

// The segment (0-7) of a magnitude: where its highest bit stands above the
// segment's first, each segment twice as wide as the one before.
int segment(int magnitude, int firstTop) {
    int seg = 0;
    for (int top = firstTop; seg < 8 && magnitude > top; top = top * 2 + 1) ++seg;
    return seg;
}

quint8 encodeMu(qint16 sample) {
    // On 14 bits, a negative sample by its ones' complement as ITU-T
    // G.191's reference coder takes it, biased by 33 so that every
    // segment's step doubles.
    const int value = sample;
    const int sign = value < 0 ? 0x80 : 0;
    const int magnitude = std::min(((value < 0 ? ~value : value) >> 2) + 33, 0x1FFF);
    const int seg = segment(magnitude >> 5, 1);
    const int mantissa = (magnitude >> (seg + 1)) & 0x0F;
    return quint8(~(sign | (seg << 4) | mantissa));
}

quint8 encodeA(qint16 sample) {
    const int value = sample >> 3;  // 13 bits
    const int sign = value >= 0 ? 0x80 : 0;
    const int magnitude = value >= 0 ? value : ~value;  // at most 0x0FFF
    const int seg = segment(magnitude >> 4, 1);
    const int mantissa = seg == 0 ? (magnitude >> 1) & 0x0F : (magnitude >> seg) & 0x0F;
    // Every other bit inverted, as the line carries it.
    return quint8((sign | (seg << 4) | mantissa) ^ 0x55);
}

}  // namespace

quint8 encode(Law law, qint16 sample) { return law == Law::Mu ? encodeMu(sample) : encodeA(sample); }

QByteArray encode(Law law, std::span<const qint16> samples) {
    QByteArray out(qsizetype(samples.size()), Qt::Uninitialized);
    for (size_t i = 0; i < samples.size(); ++i) out[qsizetype(i)] = char(encode(law, samples[i]));
    return out;
}

QByteArray silenceFrame(Law law, int samples) { return QByteArray(qMax(samples, 0), char(silence(law))); }

}  // namespace klaxor::g711
