// The media of a page over SIP, heard back by an ear of the tests' own: G.711
// against the standard's expansion, the keys' tones through a Goertzel
// detector, the telephone events through an RFC 4733 reader, the offer and
// the answers, and what the answers to an INVITE mean.
#include "core/clock.h"
#include "lines/sip/dtmf.h"
#include "lines/sip/g711.h"
#include "lines/sip/rtpplan.h"
#include "lines/sip/sdp.h"
#include "lines/sip/sipoutcome.h"
#include "support/telephony.h"
#include "support/virtualclock.h"

#include <QtTest>

using namespace klaxor;
using namespace klaxor::test;

Q_DECLARE_METATYPE(g711::Law)
Q_DECLARE_METATYPE(SipOutcome::Kind)
Q_DECLARE_METATYPE(sdp::Answer::Problem)

namespace {

// Every packet the plan hands out from fromMs to toMs, taken every stepMs.
QList<RtpPacket> run(RtpPlan &plan, qint64 fromMs, qint64 toMs, qint64 stepMs) {
    QList<RtpPacket> out;
    for (qint64 t = fromMs; t <= toMs; t += stepMs) out += plan.take(t);
    return out;
}

QList<qint16> audioOf(const QList<RtpPacket> &packets, bool aLaw) {
    QList<qint16> out;
    for (const RtpPacket &p : packets)
        if (p.kind == RtpPacket::Kind::Audio) out += decodeG711(p.payload, aLaw);
    return out;
}

// As the far end sees them: through the wire's bytes.
QList<RtpView> onTheWire(const QList<RtpPacket> &packets) {
    QList<RtpView> out;
    for (const RtpPacket &p : packets)
        out.append(parseRtp(rtpBytes(p.marker, p.payloadType, p.sequence, p.timestamp, 0x1234, p.payload), p.dueMs));
    return out;
}

QString keyedOf(const QString &message) {
    QString out;
    for (const QChar c : message)
        if (dtmf::eventCode(c) >= 0) out += c;
    return out;
}

}  // namespace

class TstSipMedia : public QObject {
    Q_OBJECT
private slots:
    void g711Points_data();
    void g711Points();
    void g711RoundTrip_data();
    void g711RoundTrip();
    void silence();
    void keys_data();
    void keys();
    void inBand_data();
    void inBand();
    void events_data();
    void events();
    void stallKeepsTheMessage_data();
    void stallKeepsTheMessage();
    void keyingAppends();
    void onTheClock();
    void offer();
    void answer_data();
    void answer();
    void answerCutAndBent();
    void outcome_data();
    void outcome();
};

void TstSipMedia::g711Points_data() {
    QTest::addColumn<g711::Law>("law");
    QTest::addColumn<int>("sample");
    QTest::addColumn<int>("code");
    using L = g711::Law;
    // Codes as G.711's tables give them, on the line (A-law's even bits
    // inverted), rounded as ITU-T G.191's reference coder rounds.
    QTest::newRow("mu zero") << L::Mu << 0 << 0xFF;
    QTest::newRow("mu -1") << L::Mu << -1 << 0x7F;
    QTest::newRow("mu top") << L::Mu << 32767 << 0x80;
    QTest::newRow("mu bottom") << L::Mu << -32768 << 0x00;
    QTest::newRow("mu 1000") << L::Mu << 1000 << 0xCE;
    QTest::newRow("mu -1000") << L::Mu << -1000 << 0x4E;
    // Negative samples by their ones' complement, as G.191's coder has it.
    QTest::newRow("mu -31612") << L::Mu << -31612 << 0x01;
    QTest::newRow("mu -31613") << L::Mu << -31613 << 0x00;
    QTest::newRow("mu 31611") << L::Mu << 31611 << 0x81;
    QTest::newRow("A zero") << L::A << 0 << 0xD5;
    QTest::newRow("A -1") << L::A << -1 << 0x55;
    QTest::newRow("A top") << L::A << 32767 << 0xAA;
    QTest::newRow("A bottom") << L::A << -32768 << 0x2A;
    QTest::newRow("A 1000") << L::A << 1000 << 0xFA;
    QTest::newRow("A -1000") << L::A << -1000 << 0x7A;
}

void TstSipMedia::g711Points() {
    QFETCH(g711::Law, law);
    QFETCH(int, sample);
    QFETCH(int, code);
    QCOMPARE(int(g711::encode(law, qint16(sample))), code);
}

void TstSipMedia::g711RoundTrip_data() {
    QTest::addColumn<g711::Law>("law");
    QTest::newRow("mu-law") << g711::Law::Mu;
    QTest::newRow("A-law") << g711::Law::A;
}

void TstSipMedia::g711RoundTrip() {
    // Every sample comes back within half its segment's step, and the
    // codes rise with the samples: no segment misplaced.
    QFETCH(g711::Law, law);
    const bool a = law == g711::Law::A;
    int previous = -40000;
    for (int x = -32768; x <= 32767; ++x) {
        const quint8 code = g711::encode(law, qint16(x));
        const int y = a ? alawToLinear(code) : ulawToLinear(code);
        const int allowed = a ? std::abs(x) / 32 + 16 : (std::abs(x) + 132) / 32 + 1;
        if (std::abs(x - y) > allowed) QFAIL(qPrintable(QStringLiteral("%1 came back as %2").arg(x).arg(y)));
        if (y < previous) QFAIL(qPrintable(QStringLiteral("%1 came back below %2").arg(x).arg(previous)));
        previous = y;
    }
}

void TstSipMedia::silence() {
    for (const g711::Law law : {g711::Law::Mu, g711::Law::A}) {
        const QByteArray frame = g711::silenceFrame(law);
        QCOMPARE(frame.size(), 160);
        for (const qint16 s : decodeG711(frame, law == g711::Law::A)) QVERIFY(std::abs(s) <= 8);
    }
    // A call with nothing keyed sends silence, one packet each 20 ms.
    RtpPlan plan({g711::Law::A, -1, 20, 65530, 4000000000u}, 1000);
    QVERIFY(plan.take(999).isEmpty());
    const QList<RtpPacket> packets = run(plan, 1000, 1990, 10);
    QCOMPARE(packets.size(), 50);
    for (qsizetype i = 0; i < packets.size(); ++i) {
        const RtpPacket &p = packets[i];
        QCOMPARE(p.kind, RtpPacket::Kind::Audio);
        QCOMPARE(p.payloadType, 8);
        QCOMPARE(p.marker, i == 0);
        QCOMPARE(p.sequence, quint16(65530 + i));               // wraps
        QCOMPARE(p.timestamp, quint32(4000000000u + 160 * i));  // wraps too
        QCOMPARE(p.dueMs, 1000 + 20 * i);
        QCOMPARE(p.payload, g711::silenceFrame(g711::Law::A));
    }
    QCOMPARE(plan.nextDueMs(), 2000);
}

void TstSipMedia::keys_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("keyable");
    QTest::addColumn<QList<int>>("keys");
    QTest::newRow("counter with #") << "123#" << true << QList<int>{1, 2, 3, 11};
    QTest::newRow("all keys") << "0123456789*#ABCD" << true
                              << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    QTest::newRow("a pause") << "1,2" << true << QList<int>{1, dtmf::kPause, 2};
    QTest::newRow("tone and pulse passed over") << "T12P3" << true << QList<int>{1, 2, 3};
    QTest::newRow("empty") << "" << true << QList<int>{};
    QTest::newRow("wait for dial tone") << "12W3" << false << QList<int>{};
    QTest::newRow("flash") << "1!" << false << QList<int>{};
    QTest::newRow("wait for quiet") << "@1" << false << QList<int>{};
    QTest::newRow("small letters") << "1a" << false << QList<int>{};
    QTest::newRow("a space") << "1 2" << false << QList<int>{};
}

void TstSipMedia::keys() {
    QFETCH(QString, message);
    QFETCH(bool, keyable);
    QFETCH(QList<int>, keys);
    const std::optional<QList<int>> got = dtmf::keys(message);
    QCOMPARE(got.has_value(), keyable);
    if (got) QCOMPARE(*got, keys);
    RtpPlan plan({}, 0);
    QCOMPARE(plan.key(message, 0), keyable);
    QCOMPARE(plan.keying(), keyable && !keys.isEmpty());
}

void TstSipMedia::inBand_data() {
    QTest::addColumn<g711::Law>("law");
    QTest::addColumn<int>("packetMs");
    QTest::addColumn<QString>("message");
    QTest::addColumn<qint64>("keyAtMs");
    QTest::newRow("every key, mu-law") << g711::Law::Mu << 20 << "0123456789*#ABCD" << qint64(5000);
    QTest::newRow("every key, A-law") << g711::Law::A << 20 << "0123456789*#ABCD" << qint64(5000);
    QTest::newRow("a counter, keyed between packets") << g711::Law::Mu << 20 << "4711#" << qint64(5007);
    QTest::newRow("the same key twice") << g711::Law::A << 20 << "1223" << qint64(5000);
    QTest::newRow("30 ms packets") << g711::Law::Mu << 30 << "159#" << qint64(5000);
    QTest::newRow("a pause") << g711::Law::Mu << 20 << "1,2" << qint64(5000);
}

void TstSipMedia::inBand() {
    QFETCH(g711::Law, law);
    QFETCH(int, packetMs);
    QFETCH(QString, message);
    QFETCH(qint64, keyAtMs);
    const qint64 startMs = 1000;
    RtpPlan plan({law, -1, packetMs, 100, 0}, startMs);
    QList<RtpPacket> packets = run(plan, startMs, keyAtMs - 1, packetMs);
    QVERIFY(plan.key(message, keyAtMs));
    QVERIFY(plan.keying());
    packets += run(plan, keyAtMs, plan.keyingEndsMs() + 500, 5);
    QVERIFY(!plan.keying());

    // One audio packet a slot, numbered and stamped one after another.
    const int per = packetMs * 8;
    for (qsizetype i = 0; i < packets.size(); ++i) {
        QCOMPARE(packets[i].kind, RtpPacket::Kind::Audio);
        QCOMPARE(packets[i].sequence, quint16(100 + i));
        QCOMPARE(packets[i].timestamp, quint32(per * i));
        QCOMPARE(packets[i].payload.size(), per);
    }

    const QList<HeardKey> heard = hearKeys(audioOf(packets, law == g711::Law::A));
    QCOMPARE(keysOf(heard), keyedOf(message));
    // The first tone on the first packet due at or after the keying.
    const qint64 firstSlot = (keyAtMs - startMs + packetMs - 1) / packetMs;
    const qint64 frame = 160;  // timing holds to within a frame
    QVERIFY2(std::abs(heard.first().from - firstSlot * per) <= frame, qPrintable(QString::number(heard.first().from)));
    for (qsizetype i = 0; i < heard.size(); ++i) {
        const qint64 tone = heard[i].to - heard[i].from;
        QVERIFY2(std::abs(tone - 800) <= frame, qPrintable(QStringLiteral("tone %1: %2").arg(i).arg(tone)));
        if (i + 1 == heard.size()) break;
        const qint64 gap = heard[i + 1].from - heard[i].to;
        // Keys begin on a packet: after a 100 ms gap, on the next.
        const qint64 wanted = message.contains(u',') ? 800 + 16000 : (1600 + per - 1) / per * per - 800;
        QVERIFY2(std::abs(gap - wanted) <= frame, qPrintable(QStringLiteral("gap %1: %2").arg(i).arg(gap)));
    }
    // Quiet after the last: nothing heard in the half second after.
    QVERIFY(heard.last().to < (plan.keyingEndsMs() - startMs) * 8);
}

void TstSipMedia::events_data() {
    QTest::addColumn<int>("packetMs");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("eventType");
    QTest::newRow("every key") << 20 << "0123456789*#ABCD" << 101;
    QTest::newRow("the same key twice") << 20 << "1223#" << 101;
    QTest::newRow("the answer's type") << 20 << "42" << 96;
    QTest::newRow("10 ms packets") << 10 << "123" << 101;
    QTest::newRow("30 ms packets") << 30 << "123" << 101;
    QTest::newRow("a pause") << 20 << "1,2" << 101;
}

void TstSipMedia::events() {
    QFETCH(int, packetMs);
    QFETCH(QString, message);
    QFETCH(int, eventType);
    const qint64 startMs = 0;
    const quint32 firstTs = 0xFFFFF000;  // wraps during the message
    RtpPlan plan({g711::Law::Mu, eventType, packetMs, 7, firstTs}, startMs);
    QList<RtpPacket> packets = run(plan, 0, 2999, packetMs);
    QVERIFY(plan.key(message, 3000));
    packets += run(plan, 3000, plan.keyingEndsMs() + 500, packetMs);
    QVERIFY(!plan.keying());

    QStringList problems;
    const QList<RtpView> wire = onTheWire(packets);
    const QList<HeardEvent> heard = readEvents(wire, eventType, &problems);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    QString keys;
    for (const HeardEvent &e : heard) keys += keyOfEvent(e.event);
    QCOMPARE(keys, keyedOf(message));

    const int per = packetMs * 8;
    const quint32 step = quint32((1600 + per - 1) / per * per);  // tone and gap, from packet to packet
    for (qsizetype i = 0; i < heard.size(); ++i) {
        const HeardEvent &e = heard[i];
        QCOMPARE(e.duration, 800);
        QCOMPARE(e.volume, RtpPlan::kEventVolume);
        QCOMPARE(e.endPackets, 3);
        QCOMPARE(e.packets, (800 + per - 1) / per + 2);
        // Its end goes with the packet that holds the tone's last sample.
        QCOMPARE(e.endMs - e.firstMs, qint64((800 + per - 1) / per - 1) * packetMs);
        // And again with each of the next two packets.
        QCOMPARE(e.lastEndMs - e.endMs, 2 * packetMs);
        if (i == 0) {
            QCOMPARE(e.timestamp, firstTs + quint32(3000 * 8));
            QCOMPARE(e.firstMs, 3000);
        } else {
            const quint32 wanted = message.contains(u',') ? quint32(1600 + 16000) : step;
            QCOMPARE(quint32(e.timestamp - heard[i - 1].timestamp), wanted);
        }
    }
    // Silence in the gaps and none while an event goes on; one packet a
    // packet interval, audio or event.
    for (qsizetype i = 0; i < wire.size(); ++i) QCOMPARE(wire[i].atMs, i * packetMs);
    for (const RtpView &p : wire) {
        if (p.payloadType == eventType) continue;
        QCOMPARE(p.payloadType, 0);
        QCOMPARE(p.payload, g711::silenceFrame(g711::Law::Mu, per));
        for (const HeardEvent &e : heard)
            QVERIFY2(quint32(p.timestamp - e.timestamp) >= quint32(e.duration),
                     qPrintable(QStringLiteral("audio at %1 within an event").arg(p.timestamp)));
    }
}

void TstSipMedia::stallKeepsTheMessage_data() {
    QTest::addColumn<int>("eventType");
    QTest::addColumn<qint64>("stallAtMs");
    QTest::newRow("events, within a tone") << 101 << qint64(1250);
    QTest::newRow("events, within a gap") << 101 << qint64(1350);
    QTest::newRow("in-band, within a gap") << -1 << qint64(1350);
}

void TstSipMedia::stallKeepsTheMessage() {
    // A thread held up for a second: no burst of old packets, and every key
    // still goes out whole.
    QFETCH(int, eventType);
    QFETCH(qint64, stallAtMs);
    RtpPlan plan({g711::Law::Mu, eventType, 20, 0, 0}, 0);
    QVERIFY(plan.key(QStringLiteral("1234"), 1000));
    QList<RtpPacket> packets = run(plan, 0, stallAtMs, 20);
    const qint64 endBefore = plan.keyingEndsMs();
    const QList<RtpPacket> late = plan.take(stallAtMs + 1000);
    QVERIFY2(late.size() <= 4, qPrintable(QString::number(late.size())));
    packets += late;
    packets += run(plan, stallAtMs + 1000, plan.keyingEndsMs() + 500, 20);
    QVERIFY(plan.keyingEndsMs() > endBefore);
    QVERIFY(!plan.keying());
    if (eventType < 0) {
        QCOMPARE(keysOf(hearKeys(audioOf(packets, false))), u"1234");
        return;
    }
    QStringList problems;
    const QList<HeardEvent> heard = readEvents(onTheWire(packets), eventType, &problems);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    QString keys;
    for (const HeardEvent &e : heard) keys += keyOfEvent(e.event);
    QCOMPARE(keys, u"1234");
}

void TstSipMedia::keyingAppends() {
    // A second message keyed while the first goes out follows it.
    RtpPlan plan({g711::Law::Mu, 101, 20, 0, 0}, 0);
    QVERIFY(plan.key(QStringLiteral("12"), 0));
    QList<RtpPacket> packets = run(plan, 0, 100, 20);
    QVERIFY(plan.key(QStringLiteral("3"), 100));
    QVERIFY(!plan.key(QStringLiteral("4W"), 100));
    packets += run(plan, 120, plan.keyingEndsMs() + 100, 20);
    QStringList problems;
    const QList<HeardEvent> heard = readEvents(onTheWire(packets), 101, &problems);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    QCOMPARE(heard.size(), 3);
    QCOMPARE(heard[2].event, 3);
    QCOMPARE(heard[2].timestamp - heard[1].timestamp, 1600u);
}

void TstSipMedia::onTheClock() {
    // Driven by a timer of the clock seam, a packet each 20 ms however
    // the timer's ticks fall.
    VirtualClock clock;
    RtpPlan plan({g711::Law::Mu, 101, 20, 0, 0}, clock.elapsedMs());
    QList<RtpPacket> packets;
    std::unique_ptr<Timer> tick(clock.createTimer(nullptr));
    QObject::connect(tick.get(), &Timer::timeout, [&] { packets += plan.take(clock.elapsedMs()); });
    tick->start(7);
    clock.advance(1000);
    QVERIFY(plan.key(QStringLiteral("9#"), clock.elapsedMs()));
    clock.advance(1000);
    QVERIFY(!plan.keying());
    QStringList problems;
    const QList<HeardEvent> heard = readEvents(onTheWire(packets), 101, &problems);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    QCOMPARE(heard.size(), 2);
    QCOMPARE(heard[0].timestamp, 8000u);
    for (const RtpPacket &p : packets) QVERIFY(clock.elapsedMs() >= p.dueMs);
    // 100 packets in two seconds, events and audio.
    QCOMPARE(packets.size(), 100);
}

void TstSipMedia::offer() {
    const QByteArray body = sdp::offer(QStringLiteral("192.0.2.7"), 40000, 12345, 1);
    QVERIFY(body.contains("\r\nm=audio 40000 RTP/AVP 0 8 101\r\n"));
    QVERIFY(body.contains("\r\na=rtpmap:101 telephone-event/8000\r\na=fmtp:101 0-16\r\n"));
    QVERIFY(body.contains("\r\no=- 12345 1 IN IP4 192.0.2.7\r\n"));
    QVERIFY(sdp::offer(QStringLiteral("2001:db8::1"), 40000, 1, 1).contains("\r\nc=IN IP6 2001:db8::1\r\n"));
    // Read as an answer, what it offers.
    const sdp::Answer a = sdp::readAnswer(body);
    QVERIFY(a.ok());
    QCOMPARE(a.law, g711::Law::Mu);
    QCOMPARE(a.eventPayloadType, 101);
    QCOMPARE(a.events, 0x1FFFFu);
    QCOMPARE(a.address, u"192.0.2.7");
    QCOMPARE(a.port, 40000);
    QCOMPARE(a.packetMs, 20);
    QVERIFY(a.receives);
    const QList<sdp::Format> formats = sdp::offeredFormats();
    QCOMPARE(formats.size(), 3);
    QCOMPARE(formats[2].payloadType, sdp::kEventPayloadType);
}

void TstSipMedia::answer_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<sdp::Answer::Problem>("problem");
    QTest::addColumn<g711::Law>("law");
    QTest::addColumn<int>("codecType");
    QTest::addColumn<int>("eventType");
    // address|port|ptime|receives|"123#" as events|"12AB" as events
    QTest::addColumn<QString>("rest");
    using P = sdp::Answer::Problem;
    using L = g711::Law;
    const QByteArray head = "v=0\r\no=- 1 1 IN IP4 198.51.100.1\r\ns=-\r\nc=IN IP4 198.51.100.1\r\nt=0 0\r\n";
    QTest::newRow("PCMU and events") << head + "m=audio 5004 RTP/AVP 0 101\r\na=rtpmap:101 telephone-event/8000\r\n"
                                     << P::None << L::Mu << 0 << 101 << "198.51.100.1|5004|20|1|1|1";
    QTest::newRow("PCMA first") << head + "m=audio 5004 RTP/AVP 8 0 101\r\na=rtpmap:101 telephone-event/8000\r\n"
                                << P::None << L::A << 8 << 101 << "198.51.100.1|5004|20|1|1|1";
    QTest::newRow("without telephone-event") << head + "m=audio 5004 RTP/AVP 0\r\n"
                                             << P::None << L::Mu << 0 << -1 << "198.51.100.1|5004|20|1|0|0";
    QTest::newRow("its own event type")
        << head + "m=audio 5004 RTP/AVP 0 96\r\na=rtpmap:96 telephone-event/8000\r\na=fmtp:96 0-15\r\n"
        << P::None << L::Mu << 0 << 96 << "198.51.100.1|5004|20|1|1|1";
    QTest::newRow("events without A-D")
        << head + "m=audio 5004 RTP/AVP 0 101\r\na=rtpmap:101 telephone-event/8000\r\na=fmtp:101 0-11\r\n"
        << P::None << L::Mu << 0 << 101 << "198.51.100.1|5004|20|1|1|0";
    QTest::newRow("events but none of the keys")
        << head + "m=audio 5004 RTP/AVP 0 101\r\na=rtpmap:101 telephone-event/8000\r\na=fmtp:101 16\r\n"
        << P::None << L::Mu << 0 << -1 << "198.51.100.1|5004|20|1|0|0";
    QTest::newRow("events at 16 kHz are not ours")
        << head + "m=audio 5004 RTP/AVP 0 101\r\na=rtpmap:101 telephone-event/16000\r\n"
        << P::None << L::Mu << 0 << -1 << "198.51.100.1|5004|20|1|0|0";
    QTest::newRow("PCMU on a dynamic type") << head + "m=audio 5004 RTP/AVP 97\r\na=rtpmap:97 pcmu/8000\r\n"
                                            << P::None << L::Mu << 97 << -1 << "198.51.100.1|5004|20|1|0|0";
    QTest::newRow("the stream's address, ptime, sendonly, LF only")
        << QByteArray("v=0\no=- 1 1 IN IP4 198.51.100.1\ns=-\nc=IN IP4 198.51.100.1\nt=0 0\nm=audio 6000 RTP/AVP "
                      "8\nc=IN IP4 203.0.113.9\na=ptime:30\na=sendonly\n")
        << P::None << L::A << 8 << -1 << "203.0.113.9|6000|30|0|0|0";
    QTest::newRow("video first") << head + "m=video 0 RTP/AVP 31\r\na=sendonly\r\nm=audio 5004 RTP/AVP 0\r\n"
                                 << P::None << L::Mu << 0 << -1 << "198.51.100.1|5004|20|1|0|0";
    QTest::newRow("audio refused") << head + "m=audio 0 RTP/AVP 0\r\n"
                                   << P::AudioRefused << L::Mu << 0 << -1 << "198.51.100.1|0|20|1|0|0";
    QTest::newRow("G.729 only") << head + "m=audio 5004 RTP/AVP 18\r\na=rtpmap:18 G729/8000\r\n"
                                << P::NoCodec << L::Mu << 0 << -1 << "198.51.100.1|5004|20|1|0|0";
    QTest::newRow("no audio") << head + "m=video 5006 RTP/AVP 31\r\n" << P::NotSdp << L::Mu << 0 << -1 << "|0|20|1|0|0";
    QTest::newRow("not SDP") << QByteArray("<html>") << P::NotSdp << L::Mu << 0 << -1 << "|0|20|1|0|0";
    QTest::newRow("a port too large") << head + "m=audio 70000 RTP/AVP 0\r\n"
                                      << P::NotSdp << L::Mu << 0 << -1 << "|0|20|1|0|0";
    QTest::newRow("a type not a number") << head + "m=audio 5004 RTP/AVP 0 x\r\n"
                                         << P::NotSdp << L::Mu << 0 << -1 << "|5004|20|1|0|0";
}

void TstSipMedia::answer() {
    QFETCH(QByteArray, body);
    QFETCH(sdp::Answer::Problem, problem);
    QFETCH(g711::Law, law);
    QFETCH(int, codecType);
    QFETCH(int, eventType);
    QFETCH(QString, rest);
    const sdp::Answer a = sdp::readAnswer(body);
    QCOMPARE(a.problem, problem);
    if (problem != sdp::Answer::Problem::None && problem != sdp::Answer::Problem::AudioRefused &&
        problem != sdp::Answer::Problem::NoCodec)
        return;
    QCOMPARE(a.law, law);
    QCOMPARE(a.codecPayloadType, codecType);
    QCOMPARE(a.eventPayloadType, eventType);
    const QString got = QStringList{a.address,
                                    QString::number(a.port),
                                    QString::number(a.packetMs),
                                    QString::number(a.receives),
                                    QString::number(a.keysAsEvents(u"123#")),
                                    QString::number(a.keysAsEvents(u"12AB"))}
                            .join(u'|');
    QCOMPARE(got, rest);
}

void TstSipMedia::answerCutAndBent() {
    // An answer comes from anyone: cut short anywhere or with any byte
    // changed, it reads as some answer or none, and what it says holds.
    const QByteArray good = "v=0\r\no=- 1 1 IN IP4 198.51.100.1\r\ns=-\r\nc=IN IP4 198.51.100.1\r\nt=0 0\r\n"
                            "m=audio 5004 RTP/AVP 8 0 101\r\na=rtpmap:101 telephone-event/8000\r\n"
                            "a=fmtp:101 0-15,16\r\na=ptime:20\r\n";
    QList<QByteArray> bodies;
    for (qsizetype n = 0; n <= good.size(); ++n) bodies.append(good.first(n));
    const char bends[] = {'\0', '\n', ' ', '-', ',', '/', ':', '9', '\xff'};
    for (qsizetype i = 0; i < good.size(); ++i)
        for (const char b : bends) {
            QByteArray bent = good;
            bent[i] = b;
            bodies.append(bent);
        }
    for (const QByteArray &body : bodies) {
        const sdp::Answer a = sdp::readAnswer(body);
        if (!a.ok()) continue;
        QVERIFY(a.port != 0);
        QVERIFY(a.packetMs >= 10 && a.packetMs <= 60);
        QVERIFY(a.codecPayloadType >= 0 && a.codecPayloadType <= 127);
        QVERIFY(a.eventPayloadType <= 127);
        if (a.takesEvents()) QVERIFY(a.events & 0xFFFF);
    }
}

void TstSipMedia::outcome_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("phrase");
    QTest::addColumn<bool>("challenged");
    QTest::addColumn<SipOutcome::Kind>("kind");
    QTest::addColumn<bool>("failed");
    QTest::addColumn<QString>("reason");
    using K = SipOutcome::Kind;
    QTest::newRow("trying") << 100 << "Trying" << false << K::Pending << false << "";
    QTest::newRow("ringing") << 180 << "Ringing" << false << K::Pending << false << "";
    QTest::newRow("early media") << 183 << "Session Progress" << false << K::Pending << false << "";
    QTest::newRow("answered") << 200 << "OK" << false << K::Answered << false << "";
    QTest::newRow("answered after a challenge") << 200 << "OK" << true << K::Answered << false << "";
    QTest::newRow("busy here") << 486 << "Busy Here" << false << K::Busy << true << "busy";
    QTest::newRow("busy everywhere") << 600 << "Busy Everywhere" << false << K::Busy << true << "busy";
    QTest::newRow("not found") << 404 << "Not Found" << false << K::NotReachable << true << "not reachable";
    QTest::newRow("address incomplete") << 484 << "Address Incomplete" << false << K::NotReachable << true
                                        << "not reachable";
    QTest::newRow("does not exist anywhere")
        << 604 << "Does Not Exist Anywhere" << false << K::NotReachable << true << "not reachable";
    QTest::newRow("first 401") << 401 << "Unauthorized" << false << K::Challenged << false << "";
    QTest::newRow("first 407") << 407 << "Proxy Authentication Required" << false << K::Challenged << false << "";
    QTest::newRow("second 401") << 401 << "Unauthorized" << true << K::AuthenticationFailed << true
                                << "authentication failed";
    QTest::newRow("second 407") << 407 << "Proxy Authentication Required" << true << K::AuthenticationFailed << true
                                << "authentication failed";
    QTest::newRow("forbidden") << 403 << "Forbidden" << false << K::Failed << true << "SIP 403 Forbidden";
    QTest::newRow("temporarily unavailable")
        << 480 << "Temporarily Unavailable" << false << K::Failed << true << "SIP 480 Temporarily Unavailable";
    QTest::newRow("not acceptable here") << 488 << "Not Acceptable Here" << true << K::Failed << true
                                         << "SIP 488 Not Acceptable Here";
    QTest::newRow("server error") << 503 << "Service Unavailable" << false << K::Failed << true
                                  << "SIP 503 Service Unavailable";
    QTest::newRow("declined") << 603 << "Decline" << false << K::Failed << true << "SIP 603 Decline";
    QTest::newRow("a redirect, not followed")
        << 302 << "Moved Temporarily" << false << K::Failed << true << "SIP 302 Moved Temporarily";
    QTest::newRow("no phrase") << 500 << "" << false << K::Failed << true << "SIP 500";
    QTest::newRow("a code no SIP has") << 999 << "Odd" << false << K::Failed << true << "SIP 999 Odd";
    QTest::newRow("a phrase with line breaks")
        << 500 << "Server\r\nError\x1b[2J" << false << K::Failed << true << "SIP 500 Server Error [2J";
    QTest::newRow("a long phrase") << 500 << QString(200, u'x') << false << K::Failed << true
                                   << "SIP 500 " + QString(SipOutcome::kMaxPhrase, u'x');
}

void TstSipMedia::outcome() {
    QFETCH(int, status);
    QFETCH(QString, phrase);
    QFETCH(bool, challenged);
    QFETCH(SipOutcome::Kind, kind);
    QFETCH(bool, failed);
    QFETCH(QString, reason);
    const SipOutcome o = SipOutcome::of(status, phrase, challenged);
    QCOMPARE(o.kind, kind);
    QCOMPARE(o.status, status);
    QCOMPARE(o.failed(), failed);
    QCOMPARE(o.reason().source(), reason);
    QVERIFY(!o.phrase.contains(u'\n'));
}

QTEST_GUILESS_MAIN(TstSipMedia)
#include "tst_sipmedia.moc"
