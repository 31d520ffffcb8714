// Pages over SIP as the program runs them: with pageline=sip the wiring
// gives the engine the SIP page line, and a call heard (on the modem, or on
// the SIP line) is counted down and paged to baresip, which tells each key
// it hears; nothing is dialled on the modem. SIP's traffic runs on the wall
// clock, waited for by what it brings; Klaxor's own times on the virtual
// clock, no faster than baresip plays what it is sent.
#include "core/plugins.h"
#include "lines/sip/dtmf.h"
#include "lines/sip/sipoutcome.h"
#include "lines/sip/sippageline.h"
#include "support/rig.h"
#include "support/sippager.h"
#include "support/sippeers.h"

#include <QtTest>

using namespace klaxor;
using namespace klaxor::test;
using namespace Qt::StringLiterals;

namespace {

constexpr int kCallOut = 20;

bool waitFor(const std::function<bool()> &done, int ms = 30000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QTest::qWait(20);
    return done();
}

QString keyed(const QString &message) {
    QString out;
    for (const QChar c : message)
        if (dtmf::eventCode(c) >= 0) out += c;
    return out;
}

QString heardBy(const Baresip &pager) {
    QString keys;
    for (const QJsonObject &e : pager.all(u"CALL_DTMF_START"_s)) keys += e.value(u"param"_s).toString();
    return keys;
}

// The page, from the far end's answer to its hang-up: the virtual clock a
// packet interval at a time, the keys no faster than the wall clock, the
// wait after them held until baresip has told every key (its jitter buffer
// hands packets on as later ones come).
bool runPage(Rig &rig, SipPageLine &line, const Baresip &pager, qsizetype keys) {
    if (!waitFor([&] { return line.state() == SipPageLine::State::Pausing; })) return false;
    QElapsedTimer wall;
    qint64 keyedMs = 0;
    for (qint64 t = 0; t < 120'000 && !(line.state() == SipPageLine::State::Keying && !line.keysPending()); t += 20) {
        if (line.state() == SipPageLine::State::Keying) {
            if (!wall.isValid()) wall.start();
            while (wall.elapsed() < keyedMs) QTest::qWait(5);
            keyedMs += 20;
        }
        rig.clock.advance(20);
    }
    QElapsedTimer t;
    t.start();
    qint64 silence = 0;
    while (pager.all(u"CALL_DTMF_START"_s).size() < keys && t.elapsed() < 20000) {
        if (silence < SipPageLine::kAfterKeysMs / 2) {
            rig.clock.advance(20);
            silence += 20;
        }
        QTest::qWait(20);
    }
    return rig.clock.advanceUntil([&] { return line.state() != SipPageLine::State::Keying; }, 10'000);
}

bool dialledOnTheModem(const Rig &rig) {
    for (const QString &c : rig.commands())
        if (c.startsWith(u"ATDT"_s)) return true;
    return false;
}

}  // namespace

class TstSipPaging : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void modemCallPagedOverSip_data();
    void modemCallPagedOverSip();
    void sipCallPagedOverSip();
    void refusedAndRetried_data();
    void refusedAndRetried();
    void shutDownEndsTheCall_data();
    void shutDownEndsTheCall();
    void backToTheModem();
};

void TstSipPaging::initTestCase() { setPluginDirs({QStringLiteral(KLAXOR_PLUGIN_DIR)}); }

void TstSipPaging::modemCallPagedOverSip_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("pound");
    QTest::addColumn<QString>("transnum");
    QTest::addColumn<QString>("message");
    QTest::newRow("counter, #") << "0"
                                << "1"
                                << "0"
                                << "1#";
    QTest::newRow("time, #") << "1"
                             << "1"
                             << "0"
                             << "0905#";
    QTest::newRow("number, no #") << "2"
                                  << "0"
                                  << "4711"
                                  << "4711";
}

// A ring on the modem, its countdown, and the page over SIP: baresip hears
// the message the modem would have keyed; the call ends with a BYE.
void TstSipPaging::modemCallPagedOverSip() {
    QFETCH(QString, method);
    QFETCH(QString, pound);
    QFETCH(QString, transnum);
    QFETCH(QString, message);
    Baresip pager(u"<sip:5550100@127.0.0.1>;answermode=auto;regint=0"_s);
    QVERIFY(pager.ready());
    auto rig = Rig::ready({{"callout", QString::number(kCallOut)},
                           {"number", "5550100"},
                           {"method", method},
                           {"pound", pound},
                           {"transnum", transnum},
                           {"pageline", "sip"},
                           {"sip", "sip:klaxor@127.0.0.1"},
                           {"sipdial", u"sip:{number}@127.0.0.1:%1"_s.arg(pager.sipPort())}});
    SipPageLine *line = rig->wiring.sipPaging.line();
    QVERIFY(line);
    QVERIFY2(line->refusal().isEmpty(), qPrintable(line->refusal().source()));
    rig->clock.setWallClock(QDateTime(QDate(2026, 12, 22), QTime(9, 5, 7)).addSecs(-kCallOut));
    rig->ring();
    rig->seconds(kCallOut - 1);
    QCOMPARE(line->state(), SipPageLine::State::Idle);
    QVERIFY(rig->clock.advanceUntil([&] { return line->state() != SipPageLine::State::Idle; }, 5'000));
    QVERIFY2(runPage(*rig, *line, pager, message.size()), qPrintable(rig->log.join(u'\n')));
    QCOMPARE(heardBy(pager), keyed(message));
    QVERIFY(pager.waitFor(u"CALL_CLOSED"_s));
    QVERIFY(waitFor([&] { return line->state() == SipPageLine::State::Idle; }));
    const QList<Event> paged = rig->eventsNamed(u"paged");
    QCOMPARE(paged.size(), 1);
    QCOMPARE(paged[0].message, message);
    QVERIFY(!dialledOnTheModem(*rig));
}

// A call heard on the SIP line (baresip calling it) paged over SIP to
// another baresip; the caller's call is never answered.
void TstSipPaging::sipCallPagedOverSip() {
    Baresip pager(u"<sip:5550100@127.0.0.1>;answermode=auto;regint=0"_s);
    QVERIFY(pager.ready());
    Baresip caller(u"\"Alice Example\" <sip:01632960123@127.0.0.1>;regint=0"_s);
    QVERIFY(caller.ready());
    const quint16 port = freeSipPorts(1);
    auto rig = Rig::ready({{"callout", QString::number(kCallOut)},
                           {"number", "5550100"},
                           {"method", "0"},
                           {"pound", "1"},
                           {"pageline", "sip"},
                           {"sip", "sip:klaxor@127.0.0.1"},
                           {"sipport", QString::number(port)},
                           {"sippeers", "127.0.0.1"},
                           {"sipdial", u"sip:{number}@127.0.0.1:%1"_s.arg(pager.sipPort())}});
    SipPageLine *line = rig->wiring.sipPaging.line();
    QVERIFY(line);
    caller.dial(u"sip:klaxor@127.0.0.1:%1"_s.arg(port));
    QVERIFY2(waitFor([&] { return rig->engine.state() == Engine::State::CountingDown; }),
             qPrintable(rig->log.join(u'\n')));
    QVERIFY(rig->clock.advanceUntil([&] { return line->state() != SipPageLine::State::Idle; }, (kCallOut + 5) * 1000));
    QVERIFY2(runPage(*rig, *line, pager, 2), qPrintable(rig->log.join(u'\n')));
    QCOMPARE(heardBy(pager), u"1#"_s);
    QVERIFY(pager.waitFor(u"CALL_CLOSED"_s));
    QVERIFY(!caller.events().contains(u"CALL_ESTABLISHED"_s));
    QVERIFY(!dialledOnTheModem(*rig));
}

void TstSipPaging::refusedAndRetried_data() {
    QTest::addColumn<int>("status");  // 0: it rings and is never answered
    QTest::addColumn<QString>("reason");
    QTest::newRow("busy") << 486 << "busy";
    QTest::newRow("unknown") << 404 << "not reachable";
    QTest::newRow("not answering") << 0 << "no answer";
}

// A pager busy, unknown or not answering fails each attempt with its
// reason, retried as the modem's failures are, then given up.
void TstSipPaging::refusedAndRetried() {
    QFETCH(int, status);
    QFETCH(QString, reason);
    FakePager::Script script;
    script.replies.clear();
    for (int i = 0; i < Engine::kAttempts; ++i)
        script.replies.append(status ? QList<int>{180, status} : QList<int>{180});
    FakePager pager(script);
    auto rig = Rig::ready({{"callout", QString::number(kCallOut)},
                           {"number", "5550100"},
                           {"pageline", "sip"},
                           {"sip", "sip:klaxor@127.0.0.1"},
                           {"sipdial", pager.uriTemplate()}});
    SipPageLine *line = rig->wiring.sipPaging.line();
    QVERIFY(line);
    rig->ring();
    rig->seconds(kCallOut + 1);
    for (int attempt = 1; attempt <= Engine::kAttempts; ++attempt) {
        QVERIFY(waitFor([&] { return pager.requests().count(u"INVITE"_s) == attempt; }));
        if (!status) {
            QVERIFY(waitFor([&] { return line->rung(); }));
            rig->clock.advance(SipOutcome::kDialTimeoutMs);
        }
        QVERIFY2(waitFor([&] { return line->state() == SipPageLine::State::Idle; }), qPrintable(rig->log.join(u'\n')));
        QVERIFY2(rig->log.filter(u"Page failed ("_s + reason).size() == attempt, qPrintable(rig->log.join(u'\n')));
        if (attempt < Engine::kAttempts) {
            QCOMPARE(rig->engine.status(), u"Page failed: "_s + reason + u". Retrying in 30 Seconds."_s);
            rig->clock.advance(Engine::kRetryMs);
        }
    }
    // Given up, and waiting for the next call once the line is down.
    QCOMPARE(rig->engine.phase(), Engine::Phase::Waiting);
    QCOMPARE(pager.requests().count(u"INVITE"_s), Engine::kAttempts);
    if (!status) QCOMPARE(pager.requests().count(u"CANCEL"_s), Engine::kAttempts);
    QVERIFY(pager.rtp().isEmpty());
}

void TstSipPaging::shutDownEndsTheCall_data() {
    QTest::addColumn<bool>("answered");
    QTest::addColumn<QString>("ending");
    QTest::newRow("ringing") << false << "CANCEL";
    QTest::newRow("answered, before the keys") << true << "BYE";
}

// The program ending (SIGTERM, Exit) with a page on the line: the call is
// ended on the wire, and the engine finishes once the line is down.
void TstSipPaging::shutDownEndsTheCall() {
    QFETCH(bool, answered);
    QFETCH(QString, ending);
    FakePager::Script script;
    script.replies = {answered ? QList<int>{180, 200} : QList<int>{180}};
    FakePager pager(script);
    auto rig = Rig::ready({{"callout", QString::number(kCallOut)},
                           {"number", "5550100"},
                           {"pagesecs", "30"},
                           {"pageline", "sip"},
                           {"sip", "sip:klaxor@127.0.0.1"},
                           {"sipdial", pager.uriTemplate()}});
    SipPageLine *line = rig->wiring.sipPaging.line();
    QVERIFY(line);
    rig->ring();
    rig->seconds(kCallOut + 1);
    QVERIFY(waitFor([&] { return line->rung(); }));
    if (answered) QVERIFY(waitFor([&] { return line->state() == SipPageLine::State::Pausing; }));
    QSignalSpy finished(&rig->engine, &Engine::finished);
    rig->engine.shutDown();
    QVERIFY(waitFor([&] { return !finished.isEmpty(); }));
    QVERIFY(waitFor([&] { return pager.requests().contains(ending); }));
    QVERIFY(!line->holdsLine());
}

// pageline set back to the modem: the next page goes out on the modem, and
// the SIP page line is closed.
void TstSipPaging::backToTheModem() {
    auto rig = Rig::ready({{"callout", QString::number(kCallOut)},
                           {"number", "5551234"},
                           {"pageline", "sip"},
                           {"sip", "sip:klaxor@127.0.0.1"},
                           {"sipdial", u"sip:{number}@127.0.0.1:9"_s}});
    QVERIFY(rig->wiring.sipPaging.line());
    rig->store.write(u"pageline"_s, u"modem"_s);
    rig->wiring.loadEventSettings();
    QVERIFY(!rig->wiring.sipPaging.line());
    rig->ring();
    QVERIFY(
        rig->clock.advanceUntil([&] { return rig->commands().contains(u"ATDT5551234;"_s); }, (kCallOut + 5) * 1000));
}

QTEST_MAIN(TstSipPaging)
#include "tst_sippaging.moc"
