// Calls on a SIP line as the program runs them: a real call from baresip,
// directly or through kamailio, is a call of the cycle (its countdown, its
// caller through the rules, a page on the modem after the countdown) and is
// never answered; an INVITE not for the line is no call; the line's loss
// and return are said once each. SIP's traffic runs on the wall clock,
// waited for by what it brings; Klaxor's own times on the virtual clock.
#include "core/plugins.h"
#include "lines/sip/sipsource.h"
#include "support/rig.h"
#include "support/sippeers.h"

#include <QtTest>

using namespace klaxor;
using namespace klaxor::test;
using namespace Qt::StringLiterals;

namespace {

constexpr int kCallOut = 20;
const QString kPaged = u"ATDT5551234;"_s;

// Wall-clock waits for what SIP brings, the virtual clock left where it is.
bool waitFor(const std::function<bool()> &done, int ms = 30000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QTest::qWait(20);
    return done();
}

// A line registered with kamailio, on loopback, with a contact of its own.
SipLine::Config registered(quint16 registrarPort) {
    SipLine::Config c;
    c.stack.aor = u"sip:klaxor@127.0.0.1"_s;
    c.stack.localAddress = u"127.0.0.1"_s;
    c.stack.localPort = freeSipPorts(1);
    c.stack.registrar = u"sip:127.0.0.1:%1"_s.arg(registrarPort);
    c.stack.password = u"secret"_s;
    c.stack.contactUser = u"kc%1"_s.arg(QRandomGenerator::global()->generate(), 0, 36);
    return c;
}

QStringList eventWords(const Rig &rig) {
    QStringList words;
    for (const Event &e : rig.events) words << e.word;
    return words;
}

}  // namespace

class TstSipCalls : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void directCallPaged_data();
    void directCallPaged();
    void registeredCallPaged_data();
    void registeredCallPaged();
    void answeredElsewhere_data();
    void answeredElsewhere();
    void notForThisLine();
    void lostAndBackSaidOnce();
    void settingsMoveTheLine();
    void registeredFromItsKeys();
    void secondCallerIsAFurtherRing();
};

void TstSipCalls::initTestCase() { setPluginDirs({QStringLiteral(KLAXOR_PLUGIN_DIR)}); }

void TstSipCalls::directCallPaged_data() {
    QTest::addColumn<bool>("hangUpFirst");
    QTest::newRow("ringing through the countdown") << false;
    // As one ring on the modem is: the call that stopped ringing is paged.
    QTest::newRow("cancelled before the countdown ends") << true;
}

// The store's keys set a line of direct calls; a call from the listed peer
// is counted down, its caller said, paged on the modem when the countdown
// is over, and never answered.
void TstSipCalls::directCallPaged() {
    QFETCH(bool, hangUpFirst);
    Baresip caller(u"\"Alice Example\" <sip:01632960123@127.0.0.1>;regint=0"_s);
    QVERIFY(caller.ready());
    const quint16 port = freeSipPorts(1);
    auto rig = Rig::ready({{"callout", QString::number(kCallOut)},
                           {"number", "5551234"},
                           {"region", "GB"},
                           {"sip", "sip:klaxor@127.0.0.1"},
                           {"sipport", QString::number(port)},
                           {"sippeers", "127.0.0.1"}});
    QCOMPARE(rig->wiring.sip.health(), CallSource::Health::Up);
    caller.dial(u"sip:klaxor@127.0.0.1:%1"_s.arg(port));
    QVERIFY2(waitFor([&] { return rig->engine.state() == Engine::State::CountingDown; }),
             qPrintable(rig->log.join(u'\n')));
    QCOMPARE(rig->eventsNamed(u"call").size(), 1);
    QVERIFY(waitFor([&] { return !rig->eventsNamed(u"caller").isEmpty(); }));
    QCOMPARE(rig->eventsNamed(u"caller").first().caller, u"01632960123"_s);
    QCOMPARE(rig->eventsNamed(u"caller").first().name, u"Alice Example"_s);
    QVERIFY(caller.waitFor(u"CALL_RINGING"_s));
    if (hangUpFirst) {
        caller.hangup();
        QVERIFY(caller.waitFor(u"CALL_CLOSED"_s));
        QVERIFY(waitFor([&] { return rig->wiring.sip.line().ringing() == 0; }));
    }
    rig->seconds(kCallOut - 1);
    QVERIFY(!rig->commands().contains(kPaged));
    QCOMPARE(rig->engine.state(), Engine::State::CountingDown);
    QVERIFY(rig->clock.advanceUntil([&] { return rig->commands().contains(kPaged); }, 30'000));
    QCOMPARE(rig->eventsNamed(u"call").size(), 1);
    if (!hangUpFirst) {
        caller.hangup();
        QVERIFY(caller.waitFor(u"CALL_CLOSED"_s));
    }
    // Rung along with, never taken.
    QVERIFY2(!caller.events().contains(u"CALL_ESTABLISHED"_s), qPrintable(caller.events().join(u' ')));
    QVERIFY(!caller.last(u"CALL_CLOSED"_s).value(u"param"_s).toString().contains(u"200"_s));
}

void TstSipCalls::registeredCallPaged_data() {
    QTest::addColumn<QString>("dialled");
    QTest::addColumn<QString>("caller");  // as the caller event names it
    QTest::addColumn<QString>("ignore");
    QTest::addColumn<bool>("paged");
    QTest::newRow("From") << u"klaxor"_s << u"5550142"_s << QString() << true;
    QTest::newRow("P-Asserted-Identity") << u"klaxor-pai"_s << u"+4930123456"_s << QString() << true;
    QTest::newRow("Privacy: id") << u"klaxor-private"_s << u"private"_s << QString() << true;
    // The caller's number goes through the rules as caller ID's does.
    QTest::newRow("a caller never paged for") << u"klaxor"_s << u"5550142"_s << u"5550142"_s << false;
}

// Registered with kamailio, a call to the account through the proxy is a
// call of the cycle with its caller.
void TstSipCalls::registeredCallPaged() {
    QFETCH(QString, dialled);
    QFETCH(QString, caller);
    QFETCH(QString, ignore);
    QFETCH(bool, paged);
    Kamailio registrar;
    QVERIFY(registrar.ready());
    auto rig = Rig::ready({{"callout", QString::number(kCallOut)}, {"number", "5551234"}, {"ignore", ignore}});
    SipSource sip(rig->clock);
    rig->engine.addCallSource(&sip);
    sip.start(registered(registrar.port()));
    QVERIFY2(waitFor([&] { return sip.health() == CallSource::Health::Up; }), qPrintable(rig->log.join(u'\n')));
    QCOMPARE(rig->log.filter(u"SIP line registered at 127.0.0.1"_s).size(), 1);
    Baresip phone(u"\"Alice Example\" <sip:5550142@127.0.0.1>;regint=0"_s);
    QVERIFY(phone.ready());
    phone.dial(u"sip:%1@127.0.0.1:%2"_s.arg(dialled).arg(registrar.port()));
    QVERIFY2(waitFor([&] { return !rig->eventsNamed(u"caller").isEmpty(); }),
             qPrintable(rig->log.join(u'\n') + registrar.output()));
    QCOMPARE(rig->eventsNamed(u"call").size(), 1);
    QCOMPARE(rig->eventsNamed(u"caller").first().caller, caller);
    QCOMPARE(rig->eventsNamed(u"not-paged").size(), paged ? 0 : 1);
    rig->seconds(kCallOut - 1);
    QVERIFY(!rig->commands().contains(kPaged));
    QVERIFY(rig->clock.advanceUntil([&] { return rig->commands().contains(kPaged); }, 10'000) == paged);
    phone.hangup();
    QVERIFY(phone.waitFor(u"CALL_CLOSED"_s));
    QVERIFY(!phone.events().contains(u"CALL_ESTABLISHED"_s));
}

void TstSipCalls::answeredElsewhere_data() {
    QTest::addColumn<QString>("skipAnswered");
    QTest::addColumn<bool>("paged");
    QTest::newRow("paged all the same") << "0" << true;
    QTest::newRow("no page when a phone answers elsewhere") << "1" << false;
}

// A phone of the account takes the call: kamailio cancels Klaxor's branch
// with the Reason cause 200, and with skipanswered the countdown ends.
void TstSipCalls::answeredElsewhere() {
    QFETCH(QString, skipAnswered);
    QFETCH(bool, paged);
    Kamailio registrar;
    QVERIFY(registrar.ready());
    auto rig =
        Rig::ready({{"callout", QString::number(kCallOut)}, {"number", "5551234"}, {"skipanswered", skipAnswered}});
    SipSource sip(rig->clock);
    rig->engine.addCallSource(&sip);
    QStringList answeredBy;
    connect(&sip, &CallSource::answeredElsewhere, this,
            [&](const QString &, const QString &where) { answeredBy << where; });
    sip.start(registered(registrar.port()));
    QVERIFY2(waitFor([&] { return sip.health() == CallSource::Health::Up; }), qPrintable(rig->log.join(u'\n')));
    Baresip desk(u"<sip:klaxor@127.0.0.1:%1>;auth_pass=secret;answermode=auto;regint=600"_s.arg(registrar.port()));
    QVERIFY(desk.ready());
    QVERIFY2(desk.waitRegistered(), qPrintable(desk.output() + registrar.output()));
    Baresip phone(u"<sip:5550143@127.0.0.1>;regint=0"_s);
    QVERIFY(phone.ready());
    phone.dial(u"sip:klaxor@127.0.0.1:%1"_s.arg(registrar.port()));
    QVERIFY(waitFor([&] { return !answeredBy.isEmpty(); }));
    QVERIFY(phone.waitFor(u"CALL_ESTABLISHED"_s));
    QCOMPARE(rig->eventsNamed(u"call").size(), 1);
    QCOMPARE(rig->eventsNamed(u"answered").size(), paged ? 0 : 1);
    if (!paged) {
        QCOMPARE(rig->engine.state(), Engine::State::Waiting);
        QCOMPARE(rig->log.filter(u"Call answered elsewhere"_s).size(), 1);
    }
    QCOMPARE(rig->clock.advanceUntil([&] { return rig->commands().contains(kPaged); }, (kCallOut + 10) * 1000), paged);
    phone.hangup();
}

// A scanner's INVITE to another user of the address is refused, said, and
// is no call: the cycle does not move; the line's own call still is one.
void TstSipCalls::notForThisLine() {
    Kamailio registrar;
    QVERIFY(registrar.ready());
    auto rig = Rig::ready({{"callout", QString::number(kCallOut)}, {"number", "5551234"}});
    SipSource sip(rig->clock);
    rig->engine.addCallSource(&sip);
    const SipLine::Config config = registered(registrar.port());
    sip.start(config);
    QVERIFY2(waitFor([&] { return sip.health() == CallSource::Health::Up; }), qPrintable(rig->log.join(u'\n')));
    Baresip scanner(u"\"sipvicious\" <sip:100@127.0.0.1>;regint=0"_s);
    QVERIFY(scanner.ready());
    scanner.dial(u"sip:100@127.0.0.1:%1"_s.arg(config.stack.localPort));
    QVERIFY(scanner.waitFor(u"CALL_CLOSED"_s));
    QVERIFY(scanner.last(u"CALL_CLOSED"_s).value(u"param"_s).toString().contains(u"403"_s));
    QVERIFY(waitFor([&] { return sip.line().notCalls() == 1; }));
    QCOMPARE(rig->log.filter(u"Not a call: 1 INVITEs not for this line (the last from 127.0.0.1)"_s).size(), 1);
    QCOMPARE(rig->engine.state(), Engine::State::Waiting);
    QVERIFY(rig->eventsNamed(u"call").isEmpty());
    rig->seconds(kCallOut + 5);
    QVERIFY(!rig->commands().contains(kPaged));
    Baresip phone(u"<sip:5550144@127.0.0.1>;regint=0"_s);
    QVERIFY(phone.ready());
    phone.dial(u"sip:klaxor@127.0.0.1:%1"_s.arg(registrar.port()));
    QVERIFY(waitFor([&] { return rig->engine.state() == Engine::State::CountingDown; }));
    phone.hangup();
}

// The registrar goes and comes back: "sip-lost" once however often the
// back-off tries, "sip-back" once registered again; each as a log line.
void TstSipCalls::lostAndBackSaidOnce() {
    Kamailio registrar;
    QVERIFY(registrar.ready());
    auto rig = Rig::ready();
    SipSource sip(rig->clock);
    rig->engine.addCallSource(&sip);
    sip.start(registered(registrar.port()));
    QVERIFY2(waitFor([&] { return sip.health() == CallSource::Health::Up; }), qPrintable(rig->log.join(u'\n')));
    QVERIFY(rig->eventsNamed(u"sip-back").isEmpty());
    registrar.stop();
    // The UDP keep-alive goes unanswered for a whole interval.
    rig->seconds(25);
    rig->seconds(25);
    QCOMPARE(sip.health(), CallSource::Health::Down);
    QVERIFY2(sip.why().source().startsWith(u"SIP registrar not reached"_s), qPrintable(sip.why().source()));
    // The next keep-alive is not sent while no registration stands.
    rig->seconds(25);
    QCOMPARE(rig->eventsNamed(u"sip-lost").size(), 1);
    QVERIFY(rig->eventsNamed(u"sip-lost").first().text.startsWith(u"SIP registrar not reached"_s));
    QVERIFY(registrar.start());
    rig->clock.advance(sip.line().retryDueMs() - rig->clock.elapsedMs());
    QVERIFY2(waitFor([&] { return sip.health() == CallSource::Health::Up; }), qPrintable(rig->log.join(u'\n')));
    QCOMPARE(rig->eventsNamed(u"sip-lost").size(), 1);
    QCOMPARE(rig->eventsNamed(u"sip-back").size(), 1);
    QVERIFY(rig->eventsNamed(u"sip-back").first().text.startsWith(u"SIP line registered at 127.0.0.1"_s));
    QVERIFY2(eventWords(*rig).indexOf(u"sip-lost"_s) < eventWords(*rig).indexOf(u"sip-back"_s),
             qPrintable(eventWords(*rig).join(u' ')));
}

// The dialog's OK (or a reload) with other keys moves the line; with "sip"
// emptied it stops, and nothing listens on its port.
void TstSipCalls::settingsMoveTheLine() {
    const quint16 first = freeSipPorts(1);
    auto rig = Rig::ready({{"sip", "sip:klaxor@127.0.0.1"}, {"sipport", QString::number(first)}});
    QCOMPARE(rig->wiring.sip.health(), CallSource::Health::Up);
    const quint16 second = freeSipPorts(1);
    rig->store.write(u"sipport"_s, QString::number(second));
    rig->wiring.loadEventSettings();
    QCOMPARE(rig->log.filter(u"SIP line taking calls from - on port %1"_s.arg(second)).size(), 1);
    // Unchanged keys leave it as it is.
    rig->wiring.loadEventSettings();
    QCOMPARE(rig->log.filter(u"SIP line taking calls from"_s).size(), 1);
    QUdpSocket taken;
    QVERIFY(taken.bind(QHostAddress::LocalHost, first));
    taken.close();
    rig->store.write(u"sip"_s, QString());
    rig->wiring.loadEventSettings();
    QCOMPARE(rig->wiring.sip.health(), CallSource::Health::Off);
    QVERIFY(taken.bind(QHostAddress::LocalHost, second));
}

// The keys alone register the line (on the address that reaches the
// registrar, with the contact kept in the store) and its calls are heard.
void TstSipCalls::registeredFromItsKeys() {
    Kamailio registrar;
    QVERIFY(registrar.ready());
    auto rig = Rig::ready({{"callout", QString::number(kCallOut)},
                           {"number", "5551234"},
                           {"sip", "sip:klaxor@127.0.0.1"},
                           {"sippassword", "secret"},
                           {"sipregistrar", u"sip:127.0.0.1:%1"_s.arg(registrar.port())},
                           {"sipport", QString::number(freeSipPorts(1))}});
    QVERIFY2(waitFor([&] { return rig->wiring.sip.health() == CallSource::Health::Up; }),
             qPrintable(rig->log.join(u'\n') + rig->wiring.sip.why().source()));
    QVERIFY(!rig->store.groupValue(u"Sip"_s, u"contact"_s).isEmpty());
    Baresip phone(u"<sip:5550145@127.0.0.1>;regint=0"_s);
    QVERIFY(phone.ready());
    phone.dial(u"sip:klaxor@127.0.0.1:%1"_s.arg(registrar.port()));
    QVERIFY(waitFor([&] { return !rig->eventsNamed(u"caller").isEmpty(); }));
    QCOMPARE(rig->eventsNamed(u"caller").first().caller, u"5550145"_s);
    phone.hangup();
}

// A second caller while the first rings is a further ring of the call
// counted down, as on the modem: it rings along, and the cycle has one
// countdown, the first caller's, and one page.
void TstSipCalls::secondCallerIsAFurtherRing() {
    Baresip first(u"<sip:5550146@127.0.0.1>;regint=0"_s);
    Baresip second(u"<sip:5550147@127.0.0.1>;regint=0"_s);
    QVERIFY(first.ready() && second.ready());
    const quint16 port = freeSipPorts(1);
    auto rig = Rig::ready({{"callout", QString::number(kCallOut)},
                           {"number", "5551234"},
                           {"sip", "sip:klaxor@127.0.0.1"},
                           {"sipport", QString::number(port)},
                           {"sippeers", "127.0.0.1"}});
    first.dial(u"sip:klaxor@127.0.0.1:%1"_s.arg(port));
    QVERIFY(waitFor([&] { return !rig->eventsNamed(u"caller").isEmpty(); }));
    rig->seconds(5);
    second.dial(u"sip:klaxor@127.0.0.1:%1"_s.arg(port));
    QVERIFY(second.waitFor(u"CALL_RINGING"_s));
    QVERIFY(waitFor([&] { return rig->wiring.sip.line().ringing() == 2; }));
    QCOMPARE(rig->eventsNamed(u"call").size(), 1);
    QCOMPARE(rig->eventsNamed(u"caller").size(), 1);
    QCOMPARE(rig->eventsNamed(u"caller").first().caller, u"5550146"_s);
    rig->seconds(kCallOut - 6);
    QVERIFY(!rig->commands().contains(kPaged));
    QVERIFY(rig->clock.advanceUntil([&] { return rig->commands().contains(kPaged); }, 30'000));
    QCOMPARE(rig->commands().count(kPaged), 1);
    first.hangup();
    second.hangup();
}

QTEST_GUILESS_MAIN(TstSipCalls)
#include "tst_sipcalls.moc"
