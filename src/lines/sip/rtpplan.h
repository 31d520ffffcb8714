#pragma once
// What a call sends on its RTP stream, packet by packet, as time passes:
// G.711 silence while the call is up, and a message keyed either as
// RFC 4733 telephone events or in the audio as the keys' tones. Driven by
// the time its owner reads off the clock (milliseconds on any one scale)
// and counted in packets, not by timers: take() hands out every packet due
// by then. A value type with no event loop: the SIP line's thread owns
// one a call.
//
// One stream, one sequence and one timestamp scale for audio and events
// alike (RFC 4733 section 2.1). An event's packets carry the timestamp of
// its start, its first has the marker bit, its duration grows by a
// packet's samples each packet, and its last is sent three times with the
// end bit, a packet interval apart (in place of the audio). The sequence numbers are those a sender numbering every
// packet it sends on this stream gives them, starting at firstSequence: a
// socket that numbers its packets itself (libre's rtp_send()) gives the
// same ones from its own start, so long as every packet goes through it.

#include "lines/sip/g711.h"

#include <QByteArray>
#include <QList>
#include <QStringView>
#include <QtGlobal>

namespace klaxor {

struct RtpPacket {
    enum class Kind { Audio, Event };
    Kind kind = Kind::Audio;
    int payloadType = 0;
    bool marker = false;
    quint16 sequence = 0;
    quint32 timestamp = 0;
    qint64 dueMs = 0;  // on the owner's scale
    QByteArray payload;
};

class RtpPlan {
public:
    // The volume an event gives (RFC 4733: -10 dBm0, as 10).
    static constexpr int kEventVolume = 10;
    // Further behind than this, the stream leaves out the packets it missed
    // rather than send them in a burst: the far end would only drop them.
    static constexpr qint64 kMaxLateMs = 200;

    struct Setup {
        g711::Law law = g711::Law::Mu;
        // telephone-event's payload type in the answer; -1 keys the
        // message in the audio.
        int eventPayloadType = -1;
        int packetMs = g711::kFrameMs;  // 10 to 60
        quint16 firstSequence = 0;
        quint32 firstTimestamp = 0;
    };

    // The first packet falls due at startMs.
    RtpPlan(const Setup &setup, qint64 startMs);

    const Setup &setup() const { return setup_; }
    bool keysEvents() const { return setup_.eventPayloadType >= 0; }

    // Keys the message from the first packet due at or after nowMs, or
    // after what is being keyed still; false, and nothing keyed, if a
    // character cannot be keyed (dtmf::keys()).
    bool key(QStringView message, qint64 nowMs);
    // Something keyed is still to be sent.
    bool keying() const;
    // When the last key's quiet ends, on the owner's scale; -1 for nothing
    // keyed.
    qint64 keyingEndsMs() const;

    // When the next packet falls due.
    qint64 nextDueMs() const;
    // The samples the stream has covered so far (the next packet's
    // timestamp, less the first's).
    qint64 samplesSent() const { return nextSlot_ * slotSamples(); }
    // Every packet due by nowMs, in the order to send them.
    QList<RtpPacket> take(qint64 nowMs);

private:
    struct Step {
        int event = -1;      // -1 a pause
        qint64 start = 0;    // samples from the stream's first
        qint64 toneEnd = 0;  // the tone, or the event, ends
        qint64 end = 0;      // the quiet after it ends
        bool begun = false;
        bool ended = false;
    };

    qint64 slotDue(qint64 slot) const { return startMs_ + slot * setup_.packetMs; }
    int slotSamples() const { return setup_.packetMs * g711::kSamplesPerMs; }
    void skipTo(qint64 slot);
    void emitSlot(qint64 slot, QList<RtpPacket> &out);
    RtpPacket eventPacket(const Step &step, qint64 duration, bool end, qint64 due);
    void endEvent(Step &step, qint64 due, QList<RtpPacket> &out);
    QByteArray audio(qint64 from, qint64 to) const;

    Setup setup_;
    qint64 startMs_ = 0;
    qint64 nextSlot_ = 0;
    quint16 sequence_ = 0;
    bool anySent_ = false;
    QList<Step> steps_;
    qsizetype firstOpen_ = 0;  // the first step not yet over
    Step ending_;              // the event whose end goes out again
    int endsLeft_ = 0;
};

}  // namespace klaxor
