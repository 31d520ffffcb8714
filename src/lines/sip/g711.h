#pragma once
// G.711 (ITU-T G.711): 16-bit linear samples to 8-bit mu-law (PCMU) or
// A-law (PCMA), 8000 samples a second. Plain functions on values: safe on
// any thread.

#include <QByteArray>
#include <QtGlobal>
#include <span>

namespace klaxor::g711 {

enum class Law { Mu, A };

inline constexpr int kSampleRate = 8000;
inline constexpr int kSamplesPerMs = kSampleRate / 1000;
// The packet interval of a call that does not ask for another.
inline constexpr int kFrameMs = 20;
inline constexpr int kFrameSamples = kFrameMs * kSamplesPerMs;

// The static RTP payload types: PCMU 0, PCMA 8.
constexpr int payloadType(Law law) { return law == Law::Mu ? 0 : 8; }

quint8 encode(Law law, qint16 sample);
QByteArray encode(Law law, std::span<const qint16> samples);
// The code of a zero sample: 0xFF in mu-law, 0xD5 in A-law.
constexpr quint8 silence(Law law) { return law == Law::Mu ? 0xFF : 0xD5; }
// A packet of silence: what a call sends while it has nothing to say, so a
// gateway that ends calls gone quiet keeps it up.
QByteArray silenceFrame(Law law, int samples = kFrameSamples);

}  // namespace klaxor::g711
