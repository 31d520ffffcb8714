#pragma once
// A far end's ear for a page's media, written apart from what sends it: a
// G.711 decoder, a Goertzel tone detector that finds the keys in the audio
// and when they sound, and an RTP and RFC 4733 reader that rebuilds the
// telephone events from the packets and checks how they are sent.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QtGlobal>

namespace klaxor::test {

// G.711 back to linear, by the standard's expansion.
qint16 ulawToLinear(quint8 code);
qint16 alawToLinear(quint8 code);
QList<qint16> decodeG711(QByteArrayView codes, bool aLaw);

// A key heard in the audio: its character, where its tone starts and
// ends, in samples from the audio's first (to within a few milliseconds).
struct HeardKey {
    QChar key;
    qint64 from = 0;
    qint64 to = 0;
};
// The keys in 8 kHz audio: windows of 160 samples every 40, each a key
// whose two tones (one of each group, Q.23) stand well above the others
// and carry most of the window's energy; a run of windows is one key,
// from the first window's start to the last's end.
QList<HeardKey> hearKeys(const QList<qint16> &samples);
// The keys alone, as a string.
QString keysOf(const QList<HeardKey> &heard);

// An RTP packet (RFC 3550) as it goes on the wire.
struct RtpView {
    bool valid = false;
    bool marker = false;
    int payloadType = -1;
    quint16 sequence = 0;
    quint32 timestamp = 0;
    quint32 ssrc = 0;
    QByteArray payload;
    qint64 atMs = 0;  // when it arrived, or fell due
};
RtpView parseRtp(QByteArrayView packet, qint64 atMs = 0);
QByteArray rtpBytes(bool marker, int payloadType, quint16 sequence, quint32 timestamp, quint32 ssrc,
                    QByteArrayView payload);

// One telephone event rebuilt from its packets (RFC 4733).
struct HeardEvent {
    int event = -1;
    quint32 timestamp = 0;
    int duration = 0;  // the end packets' duration, in samples
    int volume = 0;
    int packets = 0;       // with the end bit or without
    int endPackets = 0;    // with the end bit
    qint64 firstMs = 0;    // when its first packet came
    qint64 endMs = 0;      // when its first end packet came
    qint64 lastEndMs = 0;  // and its last
};
// The events of a stream's packets of payload type eventType, in order.
// Each fault in how they are sent is a line in problems: a packet not the
// next in sequence, an event's first packet without the marker bit or a
// later one with it, a timestamp that changes within an event, a duration
// that shrinks or grows on an end packet, an event ended other than three
// times, a packet after its end, one malformed.
QList<HeardEvent> readEvents(const QList<RtpView> &packets, int eventType, QStringList *problems);
// 0-9 * # A-D for events 0-15.
QChar keyOfEvent(int event);

}  // namespace klaxor::test
