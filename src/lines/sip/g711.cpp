#include "lines/sip/g711.h"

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
    // On 14 bits, biased by 33 so that every segment's step doubles.
    constexpr int kBias = 0x84, kClip = 32635;
    int value = sample;
    const int sign = value < 0 ? 0x80 : 0;
    int magnitude = value < 0 ? -value : value;
    if (magnitude > kClip) magnitude = kClip;
    magnitude += kBias;
    const int seg = segment(magnitude >> 7, 1);
    const int mantissa = (magnitude >> (seg + 3)) & 0x0F;
    return quint8(~(sign | (seg << 4) | mantissa));
}

quint8 encodeA(qint16 sample) {
    int value = sample >> 3;  // 13 bits
    const int sign = value >= 0 ? 0x80 : 0;
    int magnitude = value >= 0 ? value : -value - 1;
    if (magnitude > 0x0FFF) magnitude = 0x0FFF;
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
