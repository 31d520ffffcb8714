// Caller ID in the call watch: the caller's log line, the "Caller" page
// message and reports that are no call, with the simulated modem sending
// caller ID in the formats modems use.
#include "support/rig.h"

#include <QSignalSpy>
#include <QtTest>

using namespace klaxor;
using namespace klaxor::test;
using sim::CallerIdFormat;
using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(klaxor::sim::CallerIdFormat)

class TstCaller : public QObject {
    Q_OBJECT
private slots:
    void callerLogged_data();
    void callerLogged();
    void switchedOff();
    void callerPage_data();
    void callerPage();
    void messageOnly_data();
    void messageOnly();
    void reportInGrace();
    void rules_data();
    void rules();
    void lateCallerIsPaged();
    void callerInLaterEvents_data();
    void callerInLaterEvents();
    void incoming_data();
    void incoming();
    void noIncomingForMessageOnly();
};

namespace {

// Ready with caller ID on, a short call-out delay and the settings given.
std::unique_ptr<Rig> callerIdRig(Settings settings = {}) {
    auto rig = std::make_unique<Rig>();
    settings.prepend({"callout", "20"});
    settings.prepend({"callerid", "1"});
    rig->start(settings);
    rig->clock.settle();
    for (int i = 0; i < 20 && EngineProbe(rig->engine).jobRunning(); ++i) rig->clock.settle();
    rig->log.clear();
    rig->modem.clearCommands();
    return rig;
}

// A call of several rings, six seconds apart, as a line rings.
void call(Rig &rig, int rings) {
    rig.modem.newCall();
    for (int i = 0; i < rings; ++i) {
        if (i) rig.seconds(6);
        rig.ring();
    }
    rig.seconds(1);  // the last report is whole
}

}  // namespace

void TstCaller::callerLogged_data() {
    QTest::addColumn<CallerIdFormat>("format");
    QTest::addColumn<QByteArray>("number");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("signalled");  // number|name
    QTest::newRow("us") << CallerIdFormat::Us << QByteArray("5551234") << QByteArray("JOHN SMITH")
                        << "Caller 5551234 JOHN SMITH"
                        << "5551234|JOHN SMITH";
    QTest::newRow("uk, before the ring") << CallerIdFormat::Uk << QByteArray("01632960123") << QByteArray()
                                         << "Caller 01632960123"
                                         << "01632960123|";
    QTest::newRow("clip on every ring") << CallerIdFormat::Clip << QByteArray("+447700900123") << QByteArray("ANN")
                                        << "Caller +447700900123 ANN"
                                        << "+447700900123|ANN";
    QTest::newRow("private") << CallerIdFormat::Private << QByteArray() << QByteArray() << "Caller private"
                             << "|";
    QTest::newRow("name only") << CallerIdFormat::Us << QByteArray() << QByteArray("ACME LTD") << "Caller ACME LTD"
                               << "|ACME LTD";
    QTest::newRow("name cleaned") << CallerIdFormat::Us << QByteArray("5551234") << QByteArray("JO\x1b[2JHN\xff")
                                  << QString::fromUtf8("Caller 5551234 JO[2JHN\xef\xbf\xbd")
                                  << QString::fromUtf8("5551234|JO[2JHN\xef\xbf\xbd");
}

void TstCaller::callerLogged() {
    QFETCH(CallerIdFormat, format);
    QFETCH(QByteArray, number);
    QFETCH(QByteArray, name);
    QFETCH(QString, line);
    QFETCH(QString, signalled);
    auto rig = callerIdRig();
    QSignalSpy identified(&rig->engine, &Engine::callerIdentified);
    rig->modem.setCallerId(format, number, name);
    call(*rig, 3);
    const QList<Event> events = rig->eventsNamed(u"caller");
    QCOMPARE(events.size(), 1);
    QCOMPARE(events.at(0).text, line.trimmed());
    // One call, logged as today, and its caller once.
    QCOMPARE(rig->log.filter("Call recieved").size(), 1);
    QCOMPARE(rig->log.size(), 2);
    QVERIFY2(rig->log.at(1).startsWith(line + "      "), qPrintable(rig->log.at(1)));
    QCOMPARE(identified.size(), 1);
    QCOMPARE(identified.at(0).at(0).toString() + '|' + identified.at(0).at(1).toString(), signalled);
    QCOMPARE(rig->engine.phase(), Engine::Phase::CountingDown);
    // The page goes out as it always has.
    rig->seconds(20);
    QCOMPARE(rig->commands().value(0), QStringLiteral("ATDT0;"));
}

void TstCaller::switchedOff() {
    // Caller ID on the line, but not asked for: none of it is read as a caller.
    auto rig = Rig::ready();
    QSignalSpy identified(&rig->engine, &Engine::callerIdentified);
    rig->modem.setCallerId(CallerIdFormat::Clip, "5551234", "JOHN");
    call(*rig, 3);
    QCOMPARE(rig->log.size(), 1);
    QVERIFY(rig->log.at(0).startsWith("Call recieved"));
    QCOMPARE(identified.size(), 0);
    QVERIFY(rig->log.filter("Caller").isEmpty());
}

void TstCaller::callerPage_data() {
    QTest::addColumn<CallerIdFormat>("format");
    QTest::addColumn<QByteArray>("number");
    QTest::addColumn<QString>("message");  // keyed, before "#"
    QTest::newRow("digits only") << CallerIdFormat::Clip << QByteArray("+44 7700-900123") << "447700900123";
    QTest::newRow("last sixteen") << CallerIdFormat::Us << QByteArray("0012345678901234567890") << "5678901234567890";
    QTest::newRow("private: the counter") << CallerIdFormat::Private << QByteArray() << "1";
    QTest::newRow("no caller ID: the counter") << CallerIdFormat::Us << QByteArray() << "1";
}

void TstCaller::callerPage() {
    QFETCH(CallerIdFormat, format);
    QFETCH(QByteArray, number);
    QFETCH(QString, message);
    auto rig = callerIdRig({{"method", "3"}});
    rig->modem.setCallerId(format, number);
    call(*rig, 2);
    rig->seconds(40);
    const QStringList dials = rig->commands().filter("ATDT");
    QCOMPARE(dials.size(), 2);
    QCOMPARE(dials.at(1), QStringLiteral("ATDT%1#;").arg(message));
}

void TstCaller::messageOnly_data() {
    QTest::addColumn<int>("ringAfterMs");  // < 0: no ring
    QTest::addColumn<bool>("isCall");
    QTest::newRow("no ring") << -1 << false;
    QTest::newRow("ring within 2 s") << 1500 << true;
    // The ring then is a call of its own.
    QTest::newRow("ring too late") << 2500 << false;
}

void TstCaller::messageOnly() {
    QFETCH(int, ringAfterMs);
    QFETCH(bool, isCall);
    auto rig = callerIdRig();
    rig->modem.sendMessageWaiting();
    rig->clock.settle();
    QCOMPARE(rig->engine.phase(), Engine::Phase::CountingDown);  // the first byte starts it, as ever
    if (ringAfterMs >= 0) {
        rig->clock.advance(ringAfterMs);
        rig->ring();
    }
    rig->seconds(3);
    QCOMPARE(rig->log.filter("Not a call (message only)").size(), isCall ? 0 : 1);
    const QList<Event> events = rig->eventsNamed(u"not-a-call");
    QCOMPARE(events.size(), isCall ? 0 : 1);
    if (!isCall) QCOMPARE(events.at(0).text, QString("Not a call (message only)"));
    QCOMPARE(rig->log.filter("Call recieved").size(), ringAfterMs > 2000 ? 2 : 1);
    QCOMPARE(rig->engine.phase() == Engine::Phase::CountingDown, ringAfterMs >= 0);
    if (ringAfterMs >= 0) return;
    QCOMPARE(rig->engine.status(), QStringLiteral("Waiting for Call."));
    rig->seconds(60);
    QVERIFY(rig->commands().isEmpty());
    // Listening again: the next ring is a call.
    rig->seconds(10);
    rig->ring();
    QCOMPARE(rig->log.filter("Call recieved").size(), 2);
    QCOMPARE(rig->engine.phase(), Engine::Phase::CountingDown);
}

void TstCaller::reportInGrace() {
    // After a page, calls are ignored in the grace period, and so are their callers.
    auto rig = callerIdRig({{"callout", "5"}});
    rig->modem.setCallerId(CallerIdFormat::Us, "5551234", "JOHN");
    call(*rig, 1);
    rig->seconds(30);
    QCOMPARE(rig->engine.phase(), Engine::Phase::Grace);
    const qsizetype logged = rig->log.size();
    rig->seconds(10);
    call(*rig, 2);
    QCOMPARE(rig->log.size(), logged);
}

void TstCaller::rules_data() {
    QTest::addColumn<QString>("ignore");
    QTest::addColumn<QString>("only");
    QTest::addColumn<CallerIdFormat>("format");
    QTest::addColumn<QByteArray>("number");
    QTest::addColumn<QString>("rule");  // empty: paged
    const auto us = CallerIdFormat::Us;
    QTest::newRow("no rules") << ""
                              << "" << us << QByteArray("5551234") << "";
    QTest::newRow("ignored") << "5550000, 5551234"
                             << "" << us << QByteArray("5551234") << "Never page for";
    QTest::newRow("ignored as digits") << "+44 7700-900123"
                                       << "" << CallerIdFormat::Clip << QByteArray("+447700900123") << "Never page for";
    QTest::newRow("ignored prefix") << "555*"
                                    << "" << us << QByteArray("5559999") << "Never page for";
    QTest::newRow("prefix elsewhere") << "555*"
                                      << "" << us << QByteArray("4445559") << "";
    QTest::newRow("not a prefix without *") << "555"
                                            << "" << us << QByteArray("5551234") << "";
    QTest::newRow("only, listed") << ""
                                  << "5551234,5550000" << us << QByteArray("5550000") << "";
    QTest::newRow("only, not listed") << ""
                                      << "5551234,5550000" << us << QByteArray("5559999") << "Page only for";
    QTest::newRow("only prefix") << ""
                                 << "+1 555*" << us << QByteArray("15555559999") << "";
    QTest::newRow("ignore wins over only") << "5551234"
                                           << "5551234" << us << QByteArray("5551234") << "Never page for";
    QTest::newRow("private with only") << ""
                                       << "5551234" << CallerIdFormat::Private << QByteArray() << "";
    QTest::newRow("name only with only") << ""
                                         << "5551234" << us << QByteArray() << "";
    QTest::newRow("everything ignored but unknown") << "*"
                                                    << "" << CallerIdFormat::Private << QByteArray() << "";
}

void TstCaller::rules() {
    QFETCH(QString, ignore);
    QFETCH(QString, only);
    QFETCH(CallerIdFormat, format);
    QFETCH(QByteArray, number);
    QFETCH(QString, rule);
    auto rig = callerIdRig({{"ignore", ignore}, {"only", only}});
    rig->modem.setCallerId(format, number, number.isEmpty() ? QByteArray("ACME") : QByteArray());
    call(*rig, 4);  // 19 s of one call
    QCOMPARE(rig->eventsNamed(u"caller").size(), 1);
    const QList<Event> notPaged = rig->eventsNamed(u"not-paged");
    QCOMPARE(notPaged.size(), rule.isEmpty() ? 0 : 1);
    if (!rule.isEmpty()) QCOMPARE(notPaged.at(0).text, QStringLiteral("Not paged (%1)").arg(rule));
    QCOMPARE(rig->log.filter("Call recieved").size(), 1);
    QCOMPARE(rig->log.filter("Not paged").size(), rule.isEmpty() ? 0 : 1);
    if (!rule.isEmpty()) {
        QVERIFY2(rig->log.last().startsWith(QStringLiteral("Not paged (%1)").arg(rule)), qPrintable(rig->log.last()));
        QCOMPARE(rig->engine.status(), QStringLiteral("Waiting for Call."));
    }
    rig->seconds(10);
    QCOMPARE(rig->commands().isEmpty(), !rule.isEmpty());
    if (rule.isEmpty()) return;
    // Once the call has ended, the next one is a call again.
    rig->modem.setCallerId(CallerIdFormat::Us, {}, {});
    rig->ring();
    QCOMPARE(rig->log.filter("Call recieved").size(), 2);
    QCOMPARE(rig->engine.phase(), Engine::Phase::CountingDown);
}

void TstCaller::lateCallerIsPaged() {
    // Caller ID that comes once the countdown is over changes nothing.
    auto rig = callerIdRig({{"callout", "2"}, {"ignore", "5551234"}});
    rig->ring();
    rig->seconds(2.5);
    rig->modem.sendRaw("\r\nNMBR = 5551234\r\n\r\n");
    rig->seconds(30);
    QCOMPARE(rig->log.filter("Not paged").size(), 0);
    QCOMPARE(rig->log.filter("Caller").size(), 0);
    QCOMPARE(rig->commands().value(0), QStringLiteral("ATDT0;"));
}

// The history and the event command name the caller in every event of the
// call once it is known, and in none of the next call's before its own.
void TstCaller::callerInLaterEvents_data() {
    QTest::addColumn<CallerIdFormat>("format");
    QTest::addColumn<QByteArray>("number");
    QTest::addColumn<QString>("caller");
    QTest::newRow("known") << CallerIdFormat::Us << QByteArray("5551234") << "5551234";
    QTest::newRow("private") << CallerIdFormat::Private << QByteArray() << "private";
}

void TstCaller::callerInLaterEvents() {
    QFETCH(CallerIdFormat, format);
    QFETCH(QByteArray, number);
    QFETCH(QString, caller);
    auto rig = callerIdRig({{"callout", "10"}});
    rig->modem.setCallerId(format, number, QByteArray());
    call(*rig, 2);
    rig->seconds(30);  // paged, hung up, in grace
    QCOMPARE(rig->eventsNamed(u"call").size(), 1);
    QCOMPARE(rig->eventsNamed(u"caller").value(0).caller, caller);
    QCOMPARE(rig->eventsNamed(u"page").value(0).caller, caller);
    QCOMPARE(rig->eventsNamed(u"hung-up").value(0).caller, caller);

    rig->seconds(600);  // grace over
    rig->events.clear();
    rig->modem.newCall();
    rig->ring();
    QCOMPARE(rig->eventsNamed(u"call").size(), 1);
    QCOMPARE(rig->eventsNamed(u"call").at(0).caller, QString());
}

// One "incoming" per call: at the caller's report, or 6 s after the first
// ring when none has come by then; the caller and name in it and in every
// later event of the call.
void TstCaller::incoming_data() {
    QTest::addColumn<bool>("callerIdOn");
    QTest::addColumn<CallerIdFormat>("format");
    QTest::addColumn<QByteArray>("number");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("reportAtMs");  // >= 0: a report sent then, after the first ring
    QTest::addColumn<qint64>("announcedAtMs");
    QTest::addColumn<QString>("caller");  // caller|name of the incoming event
    QTest::addColumn<QString>("later");   // caller|name of the events after it
    QTest::newRow("us, between the rings") << true << CallerIdFormat::Us << QByteArray("5551234")
                                           << QByteArray("JANE DOE") << -1 << qint64(0) << "5551234|JANE DOE"
                                           << "5551234|JANE DOE";
    QTest::newRow("uk, before the first ring")
        << true << CallerIdFormat::Uk << QByteArray("01632960123") << QByteArray() << -1 << qint64(0) << "01632960123|"
        << "01632960123|";
    QTest::newRow("clip") << true << CallerIdFormat::Clip << QByteArray("+447700900123") << QByteArray("ANN") << -1
                          << qint64(0) << "+447700900123|ANN"
                          << "+447700900123|ANN";
    QTest::newRow("private") << true << CallerIdFormat::Private << QByteArray() << QByteArray() << -1 << qint64(0)
                             << "private|"
                             << "private|";
    QTest::newRow("caller ID off") << false << CallerIdFormat::Us << QByteArray("5551234") << QByteArray("JANE") << -1
                                   << qint64(6000) << "|"
                                   << "|";
    QTest::newRow("report after 6 s") << true << CallerIdFormat::Us << QByteArray() << QByteArray() << 7000
                                      << qint64(6000) << "|"
                                      << "5551234|LATE";
}

void TstCaller::incoming() {
    QFETCH(bool, callerIdOn);
    QFETCH(CallerIdFormat, format);
    QFETCH(QByteArray, number);
    QFETCH(QByteArray, name);
    QFETCH(int, reportAtMs);
    QFETCH(qint64, announcedAtMs);
    QFETCH(QString, caller);
    QFETCH(QString, later);
    std::unique_ptr<Rig> rig;
    if (callerIdOn) {
        rig = callerIdRig();
    } else {
        rig = Rig::ready({{"callout", "20"}});
    }
    rig->events.clear();
    rig->modem.setCallerId(format, number, name);
    rig->modem.newCall();
    const qint64 firstRing = rig->clock.elapsedMs();
    rig->ring();
    if (reportAtMs >= 0) {
        rig->clock.advance(reportAtMs - (rig->clock.elapsedMs() - firstRing));
        rig->modem.sendRaw("\r\nNMBR = 5551234\r\nNAME = LATE\r\n\r\n");
        rig->clock.settle();
    }
    for (int i = 0; i < 3; ++i) {  // further rings, 6 s apart, as a line rings
        rig->clock.advance(6000 - (rig->clock.elapsedMs() - firstRing) % 6000);
        rig->ring();
    }
    rig->seconds(40);  // paged, in grace

    const auto who = [](const Event &e) { return e.caller + '|' + e.name; };
    const QList<Event> incoming = rig->eventsNamed(u"incoming");
    QCOMPARE(incoming.size(), 1);
    QCOMPARE(who(incoming.at(0)), caller);
    const Event call = rig->eventsNamed(u"call").value(0);
    QVERIFY(qAbs(call.time.msecsTo(incoming.at(0).time) - announcedAtMs) < 1000);
    QString text = QStringLiteral("Call recieved");
    for (const QString &part : caller.split('|'))
        if (!part.isEmpty()) text += ' ' + part;
    QCOMPARE(incoming.at(0).text, text);
    // Said after the call and its caller, before the page.
    QStringList words;
    for (const Event &e : rig->events) words.append(e.word);
    const qsizetype at = words.indexOf(u"incoming"_s);
    QCOMPARE(words.value(0), QStringLiteral("call"));
    QVERIFY(words.indexOf(u"page"_s) > at);
    if (announcedAtMs == 0 && callerIdOn) QCOMPARE(words.value(at - 1), QStringLiteral("caller"));
    if (reportAtMs >= 0) QVERIFY(words.indexOf(u"caller"_s) > at);  // still told, later
    for (const QStringView word : {u"page", u"paged", u"hung-up"})
        QCOMPARE(who(rig->eventsNamed(word).value(0)), later);
    // The event command gets both.
    QCOMPARE(rig->eventsNamed(u"caller").size(), callerIdOn ? 1 : 0);
}

void TstCaller::noIncomingForMessageOnly() {
    // A message-waiting report with no ring is no call, and no incoming one.
    auto rig = callerIdRig();
    rig->modem.sendMessageWaiting();
    rig->seconds(10);
    QCOMPARE(rig->eventsNamed(u"not-a-call").size(), 1);
    QCOMPARE(rig->eventsNamed(u"incoming").size(), 0);
}

QTEST_MAIN(TstCaller)
#include "tst_caller.moc"
