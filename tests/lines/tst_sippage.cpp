// Pages over SIP against far ends on loopback: baresip as the pager
// (answering by itself, telling each telephone event it hears), directly
// and through kamailio with credentials; and a pager of the test's own for
// answers baresip cannot give (no telephone-event, A-law, early media
// elsewhere, every refusal). The page's own timing (the pause, the keys'
// packets, the dial time-out, the ring) runs on the virtual clock; SIP's
// traffic on the wall clock, waited for by what it brings.

#include "lines/sip/dtmf.h"
#include "lines/sip/sipline.h"
#include "lines/sip/sipoutcome.h"
#include "lines/sip/sippageline.h"
#include "settings/keys.h"
#include "settings/store.h"
#include "support/sippager.h"
#include "support/virtualclock.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

using namespace klaxor;
using namespace klaxor::test;
using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(PageResult::Reason)
Q_DECLARE_METATYPE(PageOrder::Kind)

namespace {

struct Page {
    VirtualClock clock;
    SipPageLine line{clock};
    QList<PageResult> results;
    QList<PageLine::Step> steps;
    int freed = 0;
    Page() {
        QObject::connect(&line, &PageLine::finished, &line, [this](const PageResult &r) { results << r; });
        QObject::connect(&line, &PageLine::stepped, &line, [this](PageLine::Step s) { steps << s; });
        QObject::connect(&line, &PageLine::freed, &line, [this] { ++freed; });
    }
    // Waits on the wall clock for what the far end brings.
    bool waitState(SipPageLine::State s, int ms = 20000) {
        QElapsedTimer t;
        t.start();
        while (line.state() != s && t.elapsed() < ms) QTest::qWait(10);
        return line.state() == s;
    }
    bool waitFreed(int n = 1, int ms = 20000) {
        QElapsedTimer t;
        t.start();
        while (freed < n && t.elapsed() < ms) QTest::qWait(10);
        return freed >= n;
    }
    // Runs the page's time on the virtual clock until the keys are out, a
    // packet interval at a time. paced: no faster than the wall clock, for
    // a far end that plays what it gets in real time (baresip's jitter
    // buffer drops what comes in a burst).
    bool runUntilKeyed(bool paced, qint64 limitMs = 120'000) {
        QElapsedTimer wall;
        qint64 keyed = 0;
        for (qint64 t = 0; t < limitMs; t += 20) {
            if (line.state() == SipPageLine::State::Keying && !line.keysPending()) return true;
            if (paced && line.state() == SipPageLine::State::Keying) {
                if (!wall.isValid()) wall.start();
                while (wall.elapsed() < keyed) QTest::qWait(5);
                keyed += 20;
            }
            clock.advance(20);
        }
        return false;
    }
    // Runs the page's time on the virtual clock until the line hangs up,
    // a packet interval at a time.
    // ear: a pager of the test's own, heard packet by packet, so that no
    // burst overruns its socket on a busy machine.
    bool runUntilHangUp(FakePager *ear = nullptr, qint64 limitMs = 120'000) {
        for (qint64 t = 0; t < limitMs; t += 20) {
            if (line.state() == SipPageLine::State::HangingUp || line.state() == SipPageLine::State::Idle) return true;
            step(ear);
        }
        return false;
    }
    void step(FakePager *ear) {
        clock.advance(20);
        if (!ear) return;
        QElapsedTimer t;
        t.start();
        for (ear->readMedia(); ear->rtp().size() < line.packetsSent() && t.elapsed() < 10000; ear->readMedia())
            QTest::qWait(1);
    }
};

SipPageLine::Config direct(const QString &tmpl) {
    SipPageLine::Config c;
    c.stack.aor = u"sip:klaxor@127.0.0.1"_s;
    c.stack.localAddress = u"127.0.0.1"_s;
    c.stack.localPort = 0;
    c.dialTemplate = tmpl;
    return c;
}

PageOrder message(const QString &number, const QString &text, double pause = 2) {
    PageOrder o;
    o.kind = PageOrder::Kind::Message;
    o.number = number;
    o.message = text;
    o.pauseSeconds = pause;
    return o;
}

QString keyed(const QString &message) {
    QString out;
    for (const QChar c : message)
        if (dtmf::eventCode(c) >= 0) out += c;
    return out;
}

// The keys baresip says it heard, in order, once it has told as many as
// were keyed. Its jitter buffer hands packets on only as later ones come:
// half of the wait after the keys (silence, on the virtual clock) goes out
// meanwhile, and the call is hung up only after.
QString heardBy(Page &p, const Baresip &pager, qsizetype keys) {
    QElapsedTimer t;
    t.start();
    qint64 silence = 0;
    while (pager.all(u"CALL_DTMF_START"_s).size() < keys && t.elapsed() < 20000) {
        if (silence < SipPageLine::kAfterKeysMs / 2) {
            p.clock.advance(20);
            silence += 20;
        }
        QTest::qWait(20);
    }
    if (p.line.state() != SipPageLine::State::Keying) return u"hung up before the keys were heard"_s;
    QString heard;
    for (const QJsonObject &e : pager.all(u"CALL_DTMF_START"_s)) heard += e.value(u"param"_s).toString();
    return heard;
}

}  // namespace

class TstSipPage : public QObject {
    Q_OBJECT
private slots:
    void targets_data();
    void targets();
    void configFromStore_data();
    void configFromStore();
    void eventsToBaresip_data();
    void eventsToBaresip();
    void throughProxy_data();
    void throughProxy();
    void keysOnTheWire_data();
    void keysOnTheWire();
    void refusals_data();
    void refusals();
    void notDialled_data();
    void notDialled();
    void answerTakesNoAudio_data();
    void answerTakesNoAudio();
    void farEndHangsUp();
    void answeredAfterTheHangUp_data();
    void answeredAfterTheHangUp();
    void noAnswer();
    void phoneRings_data();
    void phoneRings();
    void testKeysAfterPause();
    void releasedWhileUp();
    void closedWhileUp_data();
    void closedWhileUp();
    void overTls_data();
    void overTls();
    void besideTheSipLine();
};

void TstSipPage::targets_data() {
    QTest::addColumn<QString>("tmpl");
    QTest::addColumn<QString>("registrar");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("uri");
    QTest::newRow("template") << "sip:{number}@pager.example:5070"
                              << ""
                              << "555 1234"
                              << "sip:5551234@pager.example:5070";
    QTest::newRow("no scheme") << "{number}@10.0.0.2"
                               << ""
                               << "+49 (30) 123-45"
                               << "sip:+493012345@10.0.0.2";
    QTest::newRow("registrar's domain") << ""
                                        << "sip:pbx.example:5062;transport=tcp"
                                        << "**610"
                                        << "sip:**610@pbx.example:5062";
    QTest::newRow("address's domain") << ""
                                      << ""
                                      << "100"
                                      << "sip:100@127.0.0.1";
    QTest::newRow("pound escaped") << "sip:{number}@h"
                                   << ""
                                   << "12#"
                                   << "sip:12%23@h";
    QTest::newRow("modem's wait refused") << "sip:{number}@h"
                                          << ""
                                          << "9W5551234"
                                          << "";
    QTest::newRow("comma refused") << "sip:{number}@h"
                                   << ""
                                   << "9,5551234"
                                   << "";
    QTest::newRow("letters refused") << "sip:{number}@h"
                                     << ""
                                     << "pager;x=1"
                                     << "";
    QTest::newRow("no {number}") << "sip:pager@h"
                                 << ""
                                 << "123"
                                 << "";
}

void TstSipPage::targets() {
    QFETCH(QString, tmpl);
    QFETCH(QString, registrar);
    QFETCH(QString, number);
    QFETCH(QString, uri);
    SipPageLine::Config c = direct(tmpl);
    c.stack.registrar = registrar;
    QCOMPARE(SipPageLine::target(c, number), uri);
}

void TstSipPage::configFromStore_data() {
    QTest::addColumn<QString>("dial");
    QTest::addColumn<QString>("registrar");
    QTest::addColumn<QString>("local");
    QTest::newRow("toward the dial's host") << "sip:{number}@127.0.0.1:5070"
                                            << "sip:pbx.example"
                                            << "127.0.0.1";
    QTest::newRow("toward the registrar") << ""
                                          << "sip:127.0.0.1:5062;transport=tcp"
                                          << "127.0.0.1";
    QTest::newRow("a name: the default") << "sip:{number}@pager.example"
                                         << ""
                                         << "";
}

// The account's keys, a port of the page's own, and the address that
// reaches the far end (a literal's route; a name is left to the default).
void TstSipPage::configFromStore() {
    QFETCH(QString, dial);
    QFETCH(QString, registrar);
    QFETCH(QString, local);
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(u"Klaxor.conf"_s));
    store.write(u"sip"_s, u"klaxor@127.0.0.1"_s);
    store.write(u"sippassword"_s, u"secret"_s);
    store.write(u"sipport"_s, u"5080"_s);
    store.write(u"sipregistrar"_s, registrar);
    store.write(u"sipdial"_s, dial);
    const SipPageLine::Config c = SipPageLine::configFrom(store);
    QCOMPARE(c.stack.aor, u"sip:klaxor@127.0.0.1"_s);
    QCOMPARE(c.stack.password, u"secret"_s);
    QCOMPARE(c.stack.localPort, 0);
    QCOMPARE(c.dialTemplate, dial);
    QCOMPARE(c.stack.localAddress, local);
}

void TstSipPage::eventsToBaresip_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("counter and pound") << "0042#";
    QTest::newRow("number") << "5551234";
    QTest::newRow("time, no pound") << "0915";
    QTest::newRow("star and letters") << "*9AB";
}

// Dialled, answered by baresip, keyed as telephone events it tells one by
// one, hung up with a BYE it takes.
void TstSipPage::eventsToBaresip() {
    QFETCH(QString, text);
    Baresip pager(u"<sip:5550100@127.0.0.1>;answermode=auto;regint=0"_s);
    QVERIFY(pager.ready());
    Page p;
    QVERIFY(p.line.open(direct(u"sip:{number}@127.0.0.1:%1"_s.arg(pager.sipPort()))));
    p.line.start(message(u"5550100"_s, text));
    QVERIFY2(p.waitState(SipPageLine::State::Pausing), qPrintable(pager.output()));
    QVERIFY(pager.waitFor(u"CALL_ESTABLISHED"_s));
    QVERIFY(p.runUntilKeyed(true));
    QVERIFY(p.line.keysAsEvents());
    QCOMPARE(heardBy(p, pager, keyed(text).size()), keyed(text));
    QVERIFY(p.runUntilHangUp());
    QCOMPARE(p.results.size(), 1);
    QVERIFY(p.results[0].ok());
    QVERIFY(p.results[0].made);
    QVERIFY(pager.waitFor(u"CALL_CLOSED"_s));
    QVERIFY(p.waitFreed());
    QCOMPARE(p.steps, (QList<PageLine::Step>{PageLine::Step::Dialling, PageLine::Step::Answered, PageLine::Step::Made,
                                             PageLine::Step::HangingUp}));
}

void TstSipPage::throughProxy_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("number");
    QTest::addColumn<PageResult::Reason>("reason");
    QTest::addColumn<int>("code");
    QTest::newRow("paged") << "secret"
                           << "5550100" << PageResult::Reason::None << 0;
    QTest::newRow("wrong password") << "wrong"
                                    << "5550100" << PageResult::Reason::AuthFailed << 407;
    QTest::newRow("no such pager") << "secret"
                                   << "5550199" << PageResult::Reason::NotReachable << 404;
    QTest::newRow("busy") << "secret"
                          << "486" << PageResult::Reason::Busy << 486;
}

// Through kamailio, which asks for credentials: the first challenge is
// answered, a second is a refusal; its 404 and 486 are the page's reasons.
void TstSipPage::throughProxy() {
    QFETCH(QString, password);
    QFETCH(QString, number);
    QFETCH(PageResult::Reason, reason);
    QFETCH(int, code);
    PagerProxy proxy;
    QVERIFY(proxy.ready());
    Baresip pager(u"<sip:5550100@127.0.0.1:%1>;answermode=auto;regint=60"_s.arg(proxy.port()));
    QVERIFY(pager.ready());
    QVERIFY2(pager.waitRegistered(), qPrintable(pager.output() + proxy.output()));
    Page p;
    SipPageLine::Config c = direct({});
    c.stack.registrar = u"sip:127.0.0.1:%1"_s.arg(proxy.port());
    c.stack.password = password;
    QVERIFY(p.line.open(c));
    p.line.start(message(number, u"123#"_s));
    if (reason == PageResult::Reason::None) {
        QVERIFY2(p.waitState(SipPageLine::State::Pausing), qPrintable(proxy.output()));
        QVERIFY(p.runUntilKeyed(true));
        QCOMPARE(heardBy(p, pager, 4), u"123#"_s);
        QVERIFY(p.runUntilHangUp());
        QVERIFY(pager.waitFor(u"CALL_CLOSED"_s));
    } else {
        QVERIFY(p.waitFreed());
        QVERIFY(!pager.events().contains(u"CALL_ESTABLISHED"_s));
    }
    QVERIFY(p.waitFreed());
    QCOMPARE(p.results.size(), 1);
    QCOMPARE(p.results[0].reason, reason);
    QCOMPARE(p.results[0].code, code);
}

void TstSipPage::keysOnTheWire_data() {
    QTest::addColumn<bool>("events");
    QTest::addColumn<QString>("eventList");
    QTest::addColumn<bool>("aLaw");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("asEvents");
    QTest::newRow("events") << true << "0-15" << false << "0042#" << true;
    QTest::newRow("events, some") << true << "0-9,11" << false << "0042#" << true;
    QTest::newRow("tones, mu-law") << false << "" << false << "0915#" << false;
    QTest::newRow("tones, A-law") << false << "" << true << "5551234" << false;
    QTest::newRow("tones for a key the events leave out") << true << "0-9,11" << false << "*5#" << false;
}

// What reaches the answer's address, read by an ear of the test's own: the
// events well formed (marker on each first packet, one timestamp an event),
// or the keys' tones in the audio; G.711 silence all along; nothing to the
// early media's address; a BYE at the end.
void TstSipPage::keysOnTheWire() {
    QFETCH(bool, events);
    QFETCH(QString, eventList);
    QFETCH(bool, aLaw);
    QFETCH(QString, text);
    QFETCH(bool, asEvents);
    FakePager::Script script;
    script.replies = {{180, 183, 200}};
    script.events = events;
    script.eventList = eventList;
    script.aLaw = aLaw;
    script.earlyToDecoy = true;
    FakePager pager(script);
    Page p;
    QVERIFY(p.line.open(direct(pager.uriTemplate())));
    p.line.start(message(u"5550100"_s, text));
    QVERIFY(p.waitState(SipPageLine::State::Pausing));
    QVERIFY(p.line.answer().has_value());
    QVERIFY(p.runUntilHangUp(&pager));
    QVERIFY(p.waitFreed());
    QCOMPARE(p.results.size(), 1);
    QVERIFY(p.results[0].ok());
    QCOMPARE(pager.requests(), (QStringList{u"INVITE"_s, u"ACK"_s, u"BYE"_s}));
    pager.readMedia();
    QCOMPARE(pager.decoyPackets(), 0);
    // The offer: G.711 both ways and telephone-event.
    QVERIFY(pager.offer().contains("a=rtpmap:0 PCMU/8000"));
    QVERIFY(pager.offer().contains("a=rtpmap:8 PCMA/8000"));
    QVERIFY(pager.offer().contains("telephone-event/8000"));
    // Audio the whole call long, in the answer's law.
    const int law = aLaw ? 8 : 0;
    int audio = 0;
    for (const RtpView &v : pager.rtp()) {
        QVERIFY(v.valid);
        if (v.payloadType == law) ++audio;
    }
    // The pause (2 s) and the keys: at least a packet each 20 ms of them.
    QVERIFY2(audio >= 2000 / 20, qPrintable(QString::number(audio)));
    QCOMPARE(p.line.keysAsEvents(), asEvents);
    if (asEvents) {
        QStringList problems;
        const QList<HeardEvent> heard = readEvents(pager.rtp(), 101, &problems);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
        QString keys;
        for (const HeardEvent &e : heard) keys += keyOfEvent(e.event);
        QCOMPARE(keys, keyed(text));
        QVERIFY(keysOf(hearKeys(pager.audio())).isEmpty());
    } else {
        for (const RtpView &v : pager.rtp()) QVERIFY(v.payloadType == law);
        QCOMPARE(keysOf(hearKeys(pager.audio())), keyed(text));
        // One stream: its timestamps run on across the switch to tones.
        for (qsizetype i = 1; i < pager.rtp().size(); ++i)
            QCOMPARE(pager.rtp()[i].timestamp - pager.rtp()[i - 1].timestamp, quint32(160));
    }
}

void TstSipPage::refusals_data() {
    QTest::addColumn<QList<QList<int>>>("replies");
    QTest::addColumn<PageResult::Reason>("reason");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("said");
    QTest::newRow("486") << QList<QList<int>>{{180, 486}} << PageResult::Reason::Busy << 486 << "busy";
    QTest::newRow("600") << QList<QList<int>>{{600}} << PageResult::Reason::Busy << 600 << "busy";
    QTest::newRow("404") << QList<QList<int>>{{404}} << PageResult::Reason::NotReachable << 404 << "not reachable";
    QTest::newRow("484") << QList<QList<int>>{{484}} << PageResult::Reason::NotReachable << 484 << "not reachable";
    QTest::newRow("604") << QList<QList<int>>{{604}} << PageResult::Reason::NotReachable << 604 << "not reachable";
    QTest::newRow("503") << QList<QList<int>>{{180, 503}} << PageResult::Reason::Refused << 503
                         << "SIP 503 Service Unavailable";
    QTest::newRow("401 twice") << QList<QList<int>>{{401}, {401}} << PageResult::Reason::AuthFailed << 401
                               << "authentication failed";
}

// Each refusal a reason of the cycle's, said; nothing sent after it.
void TstSipPage::refusals() {
    QFETCH(QList<QList<int>>, replies);
    QFETCH(PageResult::Reason, reason);
    QFETCH(int, code);
    QFETCH(QString, said);
    FakePager::Script script;
    script.replies = replies;
    FakePager pager(script);
    Page p;
    SipPageLine::Config c = direct(pager.uriTemplate());
    c.stack.password = u"secret"_s;
    QVERIFY(p.line.open(c));
    p.line.start(message(u"5550100"_s, u"1"_s));
    QVERIFY(p.waitFreed());
    QCOMPARE(p.results.size(), 1);
    QCOMPARE(p.results[0].reason, reason);
    QCOMPARE(p.results[0].code, code);
    QCOMPARE(p.results[0].said.source(), said);
    QVERIFY(!p.results[0].made);
    QCOMPARE(pager.requests().count(u"INVITE"_s), replies.size());
    QVERIFY(!pager.requests().contains(u"BYE"_s));
    QVERIFY(pager.rtp().isEmpty());
    QVERIFY(p.line.refusal().isEmpty());
}

void TstSipPage::notDialled_data() {
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kind");
    QTest::addColumn<PageResult::Reason>("reason");
    QTest::newRow("a modem's wait in the number")
        << "9W5550100"
        << "1" << int(PageOrder::Kind::Message) << PageResult::Reason::InvalidNumber;
    QTest::newRow("a flash in the message")
        << "5550100"
        << "12!3" << int(PageOrder::Kind::Message) << PageResult::Reason::InvalidNumber;
    QTest::newRow("a text") << "5550100"
                            << "hello" << int(PageOrder::Kind::Text) << PageResult::Reason::NotSent;
}

// What cannot go over SIP is refused before any INVITE, from the loop
// rather than from within start().
void TstSipPage::notDialled() {
    QFETCH(QString, number);
    QFETCH(QString, text);
    QFETCH(int, kind);
    QFETCH(PageResult::Reason, reason);
    FakePager pager(FakePager::Script{});
    Page p;
    QVERIFY(p.line.open(direct(pager.uriTemplate())));
    PageOrder o = message(number, text);
    o.kind = PageOrder::Kind(kind);
    p.line.start(o);
    QVERIFY(p.results.isEmpty());
    QTRY_COMPARE(p.results.size(), 1);
    QCOMPARE(p.results[0].reason, reason);
    QVERIFY(!p.line.holdsLine());
    // Free again for the next order, as after any.
    QTRY_COMPARE(p.freed, 1);
    // Never dialled: no step, the line never left Idle.
    QVERIFY(p.steps.isEmpty());
    QCOMPARE(p.line.state(), SipPageLine::State::Idle);
}

void TstSipPage::answerTakesNoAudio_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("direction");
    QTest::newRow("held") << "0.0.0.0"
                          << "sendrecv";
    QTest::newRow("send only") << "127.0.0.1"
                               << "sendonly";
    QTest::newRow("inactive") << "127.0.0.1"
                              << "inactive";
}

// An answer whose stream takes nothing: no key would reach anyone, so the
// page fails and the call ends at once, with nothing sent.
void TstSipPage::answerTakesNoAudio() {
    QFETCH(QString, address);
    QFETCH(QString, direction);
    FakePager::Script script;
    script.mediaAddress = address;
    script.direction = direction;
    FakePager pager(script);
    Page p;
    QVERIFY(p.line.open(direct(pager.uriTemplate())));
    p.line.start(message(u"5550100"_s, u"1"_s));
    QVERIFY(p.waitFreed());
    QCOMPARE(p.results.size(), 1);
    QCOMPARE(p.results[0].reason, PageResult::Reason::Refused);
    QCOMPARE(p.line.packetsSent(), 0);
    QTRY_VERIFY(pager.requests().contains(u"BYE"_s));
}

// The pager hangs up before the keys: the page is not made (the call
// dropped), the BYE is answered, and nothing more goes to it.
void TstSipPage::farEndHangsUp() {
    FakePager::Script script;
    script.hangsUp = true;
    FakePager pager(script);
    Page p;
    QVERIFY(p.line.open(direct(pager.uriTemplate())));
    p.line.start(message(u"5550100"_s, u"1234"_s, 30));
    QVERIFY(p.waitFreed());
    QCOMPARE(p.results.size(), 1);
    QCOMPARE(p.results[0].reason, PageResult::Reason::NoCarrier);
    QVERIFY(!p.results[0].made);
    QVERIFY(pager.byeAnswered());
    QCOMPARE(pager.requests(), (QStringList{u"INVITE"_s, u"ACK"_s}));
}

void TstSipPage::answeredAfterTheHangUp_data() {
    QTest::addColumn<QList<int>>("late");
    QTest::addColumn<QStringList>("after");  // what the pager receives after its INVITE
    QTest::newRow("rings: cancelled") << QList<int>{180} << QStringList{u"CANCEL"_s, u"ACK"_s};
    QTest::newRow("answers: ended") << QList<int>{200} << QStringList{u"ACK"_s, u"BYE"_s};
}

// Hung up before the pager said anything, when no CANCEL may go yet: the
// INVITE is kept, and what the pager says at last is ended on the wire
// (a CANCEL once it rings, a BYE once it answers); no media goes to it.
void TstSipPage::answeredAfterTheHangUp() {
    QFETCH(QList<int>, late);
    QFETCH(QStringList, after);
    FakePager::Script script;
    script.replies = {{}};
    FakePager pager(script);
    Page p;
    QVERIFY(p.line.open(direct(pager.uriTemplate())));
    p.line.start(message(u"5550100"_s, u"1"_s));
    QTRY_VERIFY(pager.requests().contains(u"INVITE"_s));
    p.line.release();
    QCOMPARE(p.results.size(), 1);
    QCOMPARE(p.results[0].reason, PageResult::Reason::Cancelled);
    pager.answer(late);
    QTRY_COMPARE(pager.requests().mid(pager.requests().lastIndexOf(u"INVITE"_s) + 1), after);
    pager.readMedia();
    QVERIFY(pager.rtp().isEmpty());
}

// Ringing with no answer: at the dial time-out the INVITE is cancelled and
// the page is not answered; not a moment before.
void TstSipPage::noAnswer() {
    FakePager::Script script;
    script.replies = {{180}};
    FakePager pager(script);
    Page p;
    QVERIFY(p.line.open(direct(pager.uriTemplate())));
    p.line.start(message(u"5550100"_s, u"1"_s));
    // Its 180 read by the stack, so that a CANCEL may go.
    QTRY_VERIFY(p.line.rung());
    p.clock.advance(SipOutcome::kDialTimeoutMs - 1);
    QVERIFY(p.results.isEmpty());
    QCOMPARE(p.line.state(), SipPageLine::State::Dialling);
    p.clock.advance(1);
    QCOMPARE(p.results.size(), 1);
    QCOMPARE(p.results[0].reason, PageResult::Reason::NoAnswer);
    QVERIFY(p.waitFreed());
    QTRY_VERIFY(pager.requests().contains(u"CANCEL"_s));
}

void TstSipPage::phoneRings_data() {
    QTest::addColumn<QList<QList<int>>>("replies");
    QTest::addColumn<QString>("ending");
    QTest::newRow("rung and cancelled") << QList<QList<int>>{{180}} << "CANCEL";
    QTest::newRow("taken, so ended") << QList<QList<int>>{{180, 200}} << "BYE";
}

// Phone mode rings for its seconds and cancels; a phone taken meanwhile has
// rung, and the call ends at once. Neither keys anything.
void TstSipPage::phoneRings() {
    QFETCH(QList<QList<int>>, replies);
    QFETCH(QString, ending);
    FakePager::Script script;
    script.replies = replies;
    FakePager pager(script);
    Page p;
    QVERIFY(p.line.open(direct(pager.uriTemplate())));
    PageOrder o;
    o.kind = PageOrder::Kind::Phone;
    o.number = u"5550100"_s;
    o.ringSeconds = 15;
    p.line.start(o);
    QTRY_VERIFY(p.line.rung());
    if (ending == u"CANCEL"_s) {
        p.clock.advance(14'999);
        QVERIFY(p.results.isEmpty());
        p.clock.advance(1);
    }
    QVERIFY(p.waitFreed());
    QCOMPARE(p.results.size(), 1);
    QVERIFY(p.results[0].ok());
    QVERIFY(p.results[0].made);
    QTRY_VERIFY(pager.requests().contains(ending));
    pager.readMedia();
    for (const RtpView &v : pager.rtp()) QVERIFY(v.payloadType != 101);
}

// Test keys "123" once 10 s have passed since the answer, for an order that
// names neither.
void TstSipPage::testKeysAfterPause() {
    FakePager pager(FakePager::Script{});
    Page p;
    QVERIFY(p.line.open(direct(pager.uriTemplate())));
    PageOrder o;
    o.kind = PageOrder::Kind::Test;
    o.number = u"5550100"_s;
    p.line.start(o);
    QVERIFY(p.waitState(SipPageLine::State::Pausing));
    for (qint64 t = 0; t < SipPageLine::kTestPauseMs - 20; t += 20) p.step(&pager);
    QCOMPARE(p.line.state(), SipPageLine::State::Pausing);
    QVERIFY(p.runUntilHangUp(&pager));
    QVERIFY(p.waitFreed());
    QTRY_VERIFY(pager.requests().contains(u"BYE"_s));
    pager.readMedia();
    QStringList problems;
    QString keys;
    for (const HeardEvent &e : readEvents(pager.rtp(), 101, &problems)) keys += keyOfEvent(e.event);
    QCOMPARE(keys, u"123"_s);
    QVERIFY(p.results[0].ok());
}

// Released during the pause: cancelled at once, the call ended with a BYE,
// the line freed once it is down.
void TstSipPage::releasedWhileUp() {
    FakePager pager(FakePager::Script{});
    Page p;
    QVERIFY(p.line.open(direct(pager.uriTemplate())));
    p.line.start(message(u"5550100"_s, u"1234"_s, 30));
    QVERIFY(p.waitState(SipPageLine::State::Pausing));
    p.line.release();
    QCOMPARE(p.results.size(), 1);
    QCOMPARE(p.results[0].reason, PageResult::Reason::Cancelled);
    QVERIFY(p.line.holdsLine());
    QVERIFY(p.waitFreed());
    QTRY_VERIFY(pager.requests().contains(u"BYE"_s));
    pager.readMedia();
    QVERIFY(!pager.rtp().isEmpty());
    QStringList problems;
    QVERIFY(readEvents(pager.rtp(), 101, &problems).isEmpty());
}

void TstSipPage::closedWhileUp_data() {
    QTest::addColumn<QList<QList<int>>>("replies");
    QTest::addColumn<QString>("ending");
    QTest::newRow("ringing") << QList<QList<int>>{{180}} << "CANCEL";
    QTest::newRow("answered") << QList<QList<int>>{{180, 200}} << "BYE";
}

// The line closed (the program ending, the settings changed) with a call on
// it: the call is ended on the wire before the stack goes, after a bounded
// wait for the answer (which this pager, on the test's own thread, gives
// only once close() has returned).
void TstSipPage::closedWhileUp() {
    QFETCH(QList<QList<int>>, replies);
    QFETCH(QString, ending);
    FakePager::Script script;
    script.replies = replies;
    FakePager pager(script);
    Page p;
    QVERIFY(p.line.open(direct(pager.uriTemplate())));
    p.line.start(message(u"5550100"_s, u"1234"_s, 30));
    QTRY_VERIFY(pager.requests().contains(u"INVITE"_s));
    if (ending == u"BYE"_s) QVERIFY(p.waitState(SipPageLine::State::Pausing));
    // Its 180 read by the stack, so that a CANCEL may go.
    QTRY_VERIFY(p.line.rung());
    p.line.close();
    QCOMPARE(p.results.size(), 1);
    QCOMPARE(p.results[0].reason, PageResult::Reason::Closed);
    QCOMPARE(p.freed, 1);
    QVERIFY(!p.line.holdsLine());
    QTRY_VERIFY(pager.requests().contains(ending));
}

void TstSipPage::overTls_data() {
    QTest::addColumn<QString>("certHost");
    QTest::addColumn<bool>("withCa");
    QTest::addColumn<int>("code");
    // kamailio's 404 for a number no one registered: reached over TLS.
    QTest::newRow("trusted") << "127.0.0.1" << true << 404;
    QTest::newRow("CA not trusted") << "127.0.0.1" << false << 0;
    QTest::newRow("certificate for another host") << "pbx.example" << true << 0;
}

// Over TLS the proxy's certificate is checked as the SIP line checks its
// registrar's: a page reaches it only with its CA and its name.
void TstSipPage::overTls() {
    QFETCH(QString, certHost);
    QFETCH(bool, withCa);
    QFETCH(int, code);
    Kamailio proxy(true, certHost);
    QVERIFY(proxy.ready());
    Page p;
    SipPageLine::Config c = direct({});
    c.stack.registrar = u"sip:127.0.0.1:%1"_s.arg(proxy.tlsPort());
    c.stack.transport = SipSettings::Transport::Tls;
    if (withCa) c.stack.caFile = proxy.ca();
    QVERIFY(p.line.open(c));
    p.line.start(message(u"5550199"_s, u"1"_s));
    QVERIFY(p.waitFreed(1, 60000));
    QCOMPARE(p.results.size(), 1);
    QCOMPARE(p.results[0].reason, PageResult::Reason::NotReachable);
    QCOMPARE(p.results[0].code, code);
    // Refused in the handshake, said as not reached with the error.
    QCOMPARE(p.results[0].said.source().startsWith(u"not reached ("_s), code == 0);
}

// The page's stack and the SIP line's run side by side, each libre loop on
// its thread: the line stopped and started again mid-page leaves the page
// alone, and the line still hears calls after.
void TstSipPage::besideTheSipLine() {
    VirtualClock lineClock;
    SipLine sipLine(lineClock);
    SipLine::Config lc;
    lc.stack.aor = u"sip:klaxor@127.0.0.1"_s;
    lc.stack.localAddress = u"127.0.0.1"_s;
    lc.stack.localPort = freeSipPorts(1);
    lc.stack.peers = QStringList{u"127.0.0.1"_s};
    QVERIFY(sipLine.start(lc));
    FakePager pager(FakePager::Script{});
    Page p;
    QVERIFY(p.line.open(direct(pager.uriTemplate())));
    p.line.start(message(u"5550100"_s, u"42#"_s));
    QVERIFY(p.waitState(SipPageLine::State::Pausing));
    sipLine.stop();
    QVERIFY(sipLine.start(lc));
    QVERIFY(p.runUntilHangUp(&pager));
    QVERIFY(p.waitFreed());
    QVERIFY(p.results[0].ok());
    QTRY_VERIFY(pager.requests().contains(u"BYE"_s));
    pager.readMedia();
    QStringList problems;
    QString keys;
    for (const HeardEvent &e : readEvents(pager.rtp(), 101, &problems)) keys += keyOfEvent(e.event);
    QCOMPARE(keys, u"42#"_s);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    QSignalSpy began(&sipLine, &SipLine::callBegan);
    Baresip caller(u"<sip:5551234@127.0.0.1>;regint=0"_s);
    QVERIFY(caller.ready());
    caller.dial(u"sip:klaxor@127.0.0.1:%1"_s.arg(lc.stack.localPort));
    QVERIFY(began.wait(20000));
}

QTEST_GUILESS_MAIN(TstSipPage)
#include "tst_sippage.moc"
