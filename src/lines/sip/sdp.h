#pragma once
// The media of a call's offer and answer (RFC 3264), as far as they are
// text: what Klaxor offers (PCMU, PCMA and telephone-event 0-16 on one
// audio stream) and what it reads from the far end's answer: the codec it
// chose, whether it takes telephone events (else the keys go in the
// audio), where to send and how often. Plain functions on values: safe on
// any thread.

#include "lines/sip/g711.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>
#include <QtGlobal>
#include <optional>

namespace klaxor::sdp {

// The payload type offered for telephone-event.
inline constexpr int kEventPayloadType = 101;

// One format of the offer, as an SDP library takes it: payload type,
// encoding name, clock rate, format parameters (empty for none).
struct Format {
    int payloadType;
    const char *name;
    int rate;
    const char *parameters;
};
// PCMU 0, PCMA 8, telephone-event 101 (0-16), in the order of preference.
QList<Format> offeredFormats();

// A whole offer, for a stack that takes the body as text. sessionId and
// version as RFC 4566's o= line wants them; address an IPv4 or IPv6
// literal.
QByteArray offer(const QString &address, quint16 port, quint64 sessionId, quint64 version);

struct Answer {
    enum class Problem {
        None,
        NotSdp,        // no v= line, no audio stream, an m= line not understood
        AudioRefused,  // the audio stream's port is 0
        NoCodec,       // neither PCMU nor PCMA among its formats
    };
    Problem problem = Problem::NotSdp;
    g711::Law law = g711::Law::Mu;
    int codecPayloadType = 0;
    // telephone-event's payload type in the answer, -1 if it takes none
    // (or none that carries any of the keys, events 0-15).
    int eventPayloadType = -1;
    // The events its parameters name (bit n for event n; 0-15 without
    // parameters, as RFC 4733 says).
    quint32 events = 0;
    QString address;  // the stream's, else the session's c= address
    quint16 port = 0;
    int packetMs = g711::kFrameMs;  // a=ptime, else 20
    // False for a=sendonly or a=inactive: the far end takes nothing sent,
    // so keys sent would reach no one.
    bool receives = true;

    bool ok() const { return problem == Problem::None; }
    bool takesEvents() const { return eventPayloadType >= 0; }
    // The message can go as telephone events: it takes them, each of the
    // message's keys among them. Else the keys go in the audio.
    bool keysAsEvents(QStringView message) const;
};

// The answer's first audio stream; the codec the first of its formats
// that Klaxor offered.
Answer readAnswer(QByteArrayView body);

}  // namespace klaxor::sdp
