#pragma once
// The digits of a page as a telephone keys them: each the RFC 4733 event
// of its key, or in the audio the key's two tones (ITU-T Q.23), 100 ms of
// tone and 100 ms of quiet each. Plain functions on values: safe on any
// thread.

#include <QList>
#include <QStringView>
#include <QtGlobal>
#include <optional>
#include <span>

namespace klaxor::dtmf {

inline constexpr int kToneMs = 100;
inline constexpr int kGapMs = 100;
// A comma in the message waits as long as a modem's does by default.
inline constexpr int kPauseMs = 2000;
// What keys() puts for a comma.
inline constexpr int kPause = -1;

// The RFC 4733 event of a key: 0-9 for the digits, 10 for *, 11 for #,
// 12-15 for A-D; -1 for anything else.
int eventCode(QChar key);

// A key's low and high tone in Hz (Q.23), for events 0-15.
struct Tones {
    int low = 0;
    int high = 0;
};
std::optional<Tones> tones(int event);

// The message as keyed, one event or kPause a character; nothing if one
// cannot be keyed. The modem's choices of tone or pulse dialling (T, P)
// mean nothing here and are passed over; a wait for dial tone (W), a
// flash (!) or a wait for quiet (@) cannot be done on a call and refuse
// the message.
std::optional<QList<int>> keys(QStringView message);

// The samples of an event's two tones from the tone's sample `from` on, at
// 8000 a second, the high tone 2 dB above the low as Q.23 asks.
void toneSamples(int event, qint64 from, std::span<qint16> out);

}  // namespace klaxor::dtmf
