#include "lines/sip/rtpplan.h"

#include "lines/sip/dtmf.h"

#include <QVarLengthArray>
#include <algorithm>

namespace klaxor {

RtpPlan::RtpPlan(const Setup &setup, qint64 startMs)
    : setup_(setup), startMs_(startMs), sequence_(setup.firstSequence) {
    setup_.packetMs = std::clamp(setup_.packetMs, 10, 60);
}

bool RtpPlan::key(QStringView message, qint64 nowMs) {
    const std::optional<QList<int>> keys = dtmf::keys(message);
    if (!keys) return false;
    const qint64 per = slotSamples();
    // The first packet not yet sent, due at or after now.
    const qint64 nowSlot = std::max<qint64>(0, (nowMs - startMs_ + setup_.packetMs - 1) / setup_.packetMs);
    qint64 at = std::max(nowSlot, nextSlot_) * per;
    if (!steps_.isEmpty()) at = std::max(at, steps_.last().end);
    for (const int event : *keys) {
        Step s;
        s.event = event;
        s.start = (at + per - 1) / per * per;  // keys begin on a packet
        const qint64 tone = qint64(event == dtmf::kPause ? 0 : dtmf::kToneMs) * g711::kSamplesPerMs;
        const qint64 quiet = qint64(event == dtmf::kPause ? dtmf::kPauseMs : dtmf::kGapMs) * g711::kSamplesPerMs;
        s.toneEnd = s.start + tone;
        s.end = s.toneEnd + quiet;
        steps_.append(s);
        at = s.end;
    }
    return true;
}

bool RtpPlan::keying() const { return firstOpen_ < steps_.size(); }

qint64 RtpPlan::keyingEndsMs() const {
    if (steps_.isEmpty()) return -1;
    return startMs_ + steps_.last().end / g711::kSamplesPerMs;
}

qint64 RtpPlan::nextDueMs() const { return slotDue(nextSlot_); }

QList<RtpPacket> RtpPlan::take(qint64 nowMs) {
    QList<RtpPacket> out;
    if (nowMs < slotDue(nextSlot_)) return out;
    const qint64 lastDue = (nowMs - startMs_) / setup_.packetMs;
    if (nowMs - slotDue(nextSlot_) > kMaxLateMs) skipTo(lastDue);
    for (; nextSlot_ <= lastDue; ++nextSlot_) emitSlot(nextSlot_, out);
    return out;
}

void RtpPlan::skipTo(qint64 slot) {
    if (slot <= nextSlot_) return;
    // What was still to be keyed moves on by the time missed, so a stall
    // delays the message and loses none of it.
    const qint64 from = nextSlot_ * slotSamples();
    const qint64 shift = (slot - nextSlot_) * slotSamples();
    for (qsizetype i = firstOpen_; i < steps_.size(); ++i) {
        Step &s = steps_[i];
        if (s.begun || s.start < from) continue;
        s.start += shift;
        s.toneEnd += shift;
        s.end += shift;
    }
    nextSlot_ = slot;
}

RtpPacket RtpPlan::eventPacket(const Step &step, qint64 duration, bool end, qint64 due) {
    RtpPacket p;
    p.kind = RtpPacket::Kind::Event;
    p.payloadType = setup_.eventPayloadType;
    p.marker = false;
    p.sequence = sequence_++;
    p.timestamp = setup_.firstTimestamp + quint32(step.start);
    p.dueMs = due;
    const quint16 d = quint16(std::min<qint64>(duration, 0xFFFF));
    p.payload = QByteArray(4, '\0');
    p.payload[0] = char(step.event);
    p.payload[1] = char((end ? 0x80 : 0) | (kEventVolume & 0x3F));
    p.payload[2] = char(d >> 8);
    p.payload[3] = char(d & 0xFF);
    return p;
}

void RtpPlan::endEvent(Step &step, qint64 due, QList<RtpPacket> &out) {
    out.append(eventPacket(step, step.toneEnd - step.start, true, due));
    step.ended = true;
    // Sent again with the next two packets, so that one lost still ends it.
    endsLeft_ = 2;
    ending_ = step;
}

void RtpPlan::emitSlot(qint64 slot, QList<RtpPacket> &out) {
    const qint64 from = slot * slotSamples(), to = from + slotSamples();
    const qint64 due = slotDue(slot);
    bool sent = false;
    if (endsLeft_ > 0) {
        out.append(eventPacket(ending_, ending_.toneEnd - ending_.start, true, due));
        --endsLeft_;
        sent = true;
    }
    while (firstOpen_ < steps_.size() && steps_[firstOpen_].end <= from) {
        Step &s = steps_[firstOpen_];
        // An event whose last packet a stall left out still ends.
        if (keysEvents() && s.event >= 0 && s.begun && !s.ended) {
            endEvent(s, due, out);
            sent = true;
        }
        ++firstOpen_;
    }
    if (keysEvents() && firstOpen_ < steps_.size()) {
        Step &s = steps_[firstOpen_];
        if (s.event >= 0 && s.begun && !s.ended && from >= s.toneEnd) {
            endEvent(s, due, out);
            sent = true;
        }
        if (s.event >= 0 && from >= s.start && from < s.toneEnd) {
            const bool first = !s.begun;
            s.begun = true;
            if (to >= s.toneEnd) {
                endEvent(s, due, out);
                out.last().marker = first;
            } else {
                RtpPacket p = eventPacket(s, to - s.start, false, due);
                p.marker = first;
                out.append(p);
            }
            anySent_ = true;
            return;
        }
    }
    for (qsizetype i = firstOpen_; i < steps_.size() && steps_[i].start < to; ++i) steps_[i].begun = true;
    // A slot that carried an event's packet carries no audio: one packet
    // a slot, as the far end's jitter buffer expects.
    if (sent) return;
    RtpPacket p;
    p.kind = RtpPacket::Kind::Audio;
    p.payloadType = g711::payloadType(setup_.law);
    p.marker = !anySent_;
    p.sequence = sequence_++;
    p.timestamp = setup_.firstTimestamp + quint32(from);
    p.dueMs = due;
    p.payload = audio(from, to);
    out.append(p);
    anySent_ = true;
}

QByteArray RtpPlan::audio(qint64 from, qint64 to) const {
    QVarLengthArray<qint16, 480> samples(to - from);
    std::fill(samples.begin(), samples.end(), qint16(0));
    if (!keysEvents()) {
        for (qsizetype i = firstOpen_; i < steps_.size() && steps_[i].start < to; ++i) {
            const Step &s = steps_[i];
            if (s.event < 0) continue;
            const qint64 a = std::max(from, s.start), b = std::min(to, s.toneEnd);
            if (a >= b) continue;
            dtmf::toneSamples(s.event, a - s.start, std::span<qint16>(samples.data() + (a - from), size_t(b - a)));
        }
    }
    return g711::encode(setup_.law, std::span<const qint16>(samples.data(), size_t(samples.size())));
}

}  // namespace klaxor
