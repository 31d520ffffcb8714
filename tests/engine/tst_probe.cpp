// Is a modem there? "AT" when the port opens and every so often while the
// cycle waits; a modem that stays silent is said so, pressed step by step,
// and still pages a call; caller ID that stops is sent its commands again.
#include "core/messages.h"
#include "support/rig.h"

#include <QSignalSpy>
#include <QtTest>

using namespace klaxor;
using namespace klaxor::test;

class TstProbe : public QObject {
    Q_OBJECT
private slots:
    void answers_data();
    void answers();
    void silent_data();
    void silent();
    void ringWhileSilentPages();
    void noProbeDuringAPageCycle();
    void waitsAfterTheLastRing();
    void lateReplyDropped();
    void callerIdStopped();
};

namespace {

// A rig probing every given seconds, with settings set before start-up.
std::unique_ptr<Rig> probing(int seconds, const QMap<QString, QString> &more = {}) {
    auto rig = std::make_unique<Rig>();
    rig->writeDefaults();
    rig->store.write("probe", QString::number(seconds));
    for (auto it = more.begin(); it != more.end(); ++it) rig->store.write(it.key(), it.value());
    return rig;
}

// Advances in steps of stepMs until done or limitMs have passed; the time taken.
qint64 until(Rig &rig, const std::function<bool()> &done, qint64 limitMs, qint64 stepMs = 100) {
    const qint64 from = rig.clock.elapsedMs();
    while (!done() && rig.clock.elapsedMs() - from < limitMs) rig.clock.advance(stepMs);
    return rig.clock.elapsedMs() - from;
}

QString port(const Rig &rig) { return "COM1 (" + rig.modem.slavePath() + ")"; }

}  // namespace

void TstProbe::answers_data() {
    QTest::addColumn<bool>("refuses");
    QTest::newRow("OK") << false;
    QTest::newRow("ERROR") << true;
}

void TstProbe::answers() {
    QFETCH(bool, refuses);
    auto rig = probing(600);
    if (refuses) rig->modem.refuse("AT");
    rig->engine.runStartup();
    rig->clock.settle();
    rig->seconds(1);
    QCOMPARE(rig->commands(), QStringList{"AT"});
    rig->seconds(598);
    QCOMPARE(rig->commands().size(), 1);
    rig->seconds(2);
    QCOMPARE(rig->commands(), (QStringList{"AT", "AT"}));
    QCOMPARE(rig->commandAt(1) - rig->commandAt(0), 600'000);
    QVERIFY(rig->engine.isListening());
    QCOMPARE(rig->engine.status(), QString("Waiting for Call."));
    QCOMPARE(rig->log.filter("modem answers", Qt::CaseInsensitive), QStringList{});
    QCOMPARE(rig->log.filter("Not a call"), QStringList{});
    QVERIFY(rig->messages.shown.isEmpty());
}

void TstProbe::silent_data() {
    QTest::addColumn<QString>("init");
    QTest::newRow("no set-up line") << QString();
    QTest::newRow("a set-up line") << QString("ATE1");
}

void TstProbe::silent() {
    QFETCH(QString, init);
    auto rig = probing(600, init.isEmpty() ? QMap<QString, QString>{} : QMap<QString, QString>{{"init", init}});
    rig->modem.setSilent(true);
    QSignalSpy closed(&rig->comm, &ModemPort::closed);
    QSignalSpy opened(&rig->comm, &ModemPort::opened);
    QSignalSpy listening(&rig->engine, &Engine::listeningChanged);
    rig->engine.runStartup();
    const qint64 open = rig->clock.elapsedMs();
    const QString deaf = "Not listening: no modem answers on " + port(*rig) + ".";

    // Told within 5 s of the probe, which follows the set-up line.
    const qint64 setup = init.isEmpty() ? 0 : 5'000;
    until(
        *rig, [&] { return rig->engine.status() == deaf; }, 20'000);
    QCOMPARE(rig->engine.status(), deaf);
    QVERIFY(rig->clock.elapsedMs() - open <= setup + 5'100);
    QVERIFY(!rig->engine.isListening());
    QCOMPARE(listening.size(), 1);
    QCOMPARE(rig->log.filter("No modem answers: " + port(*rig)).size(), 1);
    QCOMPARE(rig->eventsNamed(u"modem-silent").size(), 1);
    // Silent from the start: the start-up's box says so, once.
    QCOMPARE(rig->messages.shown, (QList<Message>{{texts::notResponding(), texts::title(), Message::Exclamation}}));

    // Set-up again and a probe; the port reopened after a second, set up
    // and probed; then a probe every 30 s.
    rig->seconds(15 + 2 * setup / 1000.0);
    const QStringList s = init.isEmpty() ? QStringList{} : QStringList{init};
    const QStringList round = s + QStringList{"AT"};
    QCOMPARE(rig->commands(), round + round + round);
    QCOMPARE(closed.size(), 1);
    QCOMPARE(opened.size(), 2);  // start-up, and the reopen
    const int reopened = int(round.size() * 2);
    QVERIFY(rig->commandAt(reopened) - rig->commandAt(reopened - 1) >= 5'000 + 1'000);
    rig->seconds(61);
    QCOMPARE(rig->commands(), round + round + round + (QStringList{"AT", "AT"}));
    QCOMPARE(rig->commandAt(reopened + int(s.size()) + 2) - rig->commandAt(reopened + int(s.size()) + 1), 30'000);
    // The deliberate reopen is no loss; told once only.
    QCOMPARE(rig->log.filter("Modem lost"), QStringList{});
    QCOMPARE(rig->log.filter("Listening:"), QStringList{});
    QCOMPARE(rig->log.filter("No modem answers").size(), 1);
    QCOMPARE(rig->engine.status(), deaf);

    // It answers again: back within 30 s.
    rig->modem.setSilent(false);
    const qint64 took = until(
        *rig, [&] { return rig->engine.isListening(); }, 40'000, 500);
    QVERIFY(took <= 30'000);
    QCOMPARE(rig->log.filter("Modem answers: " + port(*rig)).size(), 1);
    QCOMPARE(rig->messages.shown.size(), 1);
    QCOMPARE(rig->eventsNamed(u"modem-back").size(), 1);
    QCOMPARE(listening.size(), 2);
    QCOMPARE(rig->engine.status(),
             init.isEmpty() ? QString("Waiting for Call.") : QString("Modem set-up failed: no reply."));
    // And back to the usual interval.
    const int n = int(rig->commands().size());
    rig->seconds(599);
    QCOMPARE(rig->commands().size(), n);
    rig->seconds(2);
    QCOMPARE(rig->commands().size(), n + 1);
}

void TstProbe::ringWhileSilentPages() {
    auto rig = probing(600);
    rig->modem.setSilent(true);
    rig->engine.runStartup();
    rig->seconds(60);  // pressed through to the 30 s probes
    QVERIFY(!rig->engine.isListening());
    const int before = int(rig->commands().size());
    rig->modem.sendRaw("\r\nRING\r\n");
    rig->clock.settle();
    rig->clock.advance(1);
    QVERIFY(rig->log.last().startsWith("Call recieved"));
    rig->seconds(211);
    // The page is tried as ever, and no probe comes between.
    QCOMPARE(rig->commands().mid(before), QStringList{"ATDT0;"});
}

void TstProbe::noProbeDuringAPageCycle() {
    // Due every 5 s: any probe outside the waiting state would show.
    auto rig = probing(5);
    qint64 waitingAt = -1;
    QObject::connect(&rig->engine, &Engine::stateChanged, [&](Engine::State state) {
        waitingAt = state == Engine::State::Waiting ? rig->clock.elapsedMs() : -1;
    });
    rig->engine.runStartup();
    rig->seconds(1);
    QCOMPARE(rig->commands(), QStringList{"AT"});
    rig->ring();
    // Counting down, paging, hanging up, grace (10 minutes).
    until(
        *rig, [&] { return waitingAt >= 0; }, 900'000, 1000);
    QVERIFY(waitingAt >= 0);
    rig->seconds(1);
    // Every byte sent: the page's, then the probe due meanwhile, once it waits.
    QCOMPARE(rig->commands(), (QStringList{"AT", "ATDT0;", "ATDT1#;", "ATH;", "AT"}));
    QVERIFY(rig->commandAt(4) >= waitingAt);
    rig->seconds(5);
    QCOMPARE(rig->commands().size(), 6);
    QCOMPARE(rig->log.filter("Not a call"), QStringList{});
}

void TstProbe::waitsAfterTheLastRing() {
    // A caller never paged for keeps the cycle waiting while it rings.
    auto rig = probing(10, {{"callerid", "1"}, {"ignore", "5551234"}});
    rig->modem.setCallerId(sim::CallerIdFormat::Us, "5551234");
    rig->engine.runStartup();
    rig->seconds(1);
    QCOMPARE(rig->commands(), (QStringList{"AT+VCID=1", "AT"}));
    const qint64 first = rig->commandAt(1);
    rig->modem.clearCommands();
    qint64 lastRing = 0;
    for (int i = 0; i < 4; ++i) {
        rig->ring();
        lastRing = rig->clock.elapsedMs();
        rig->seconds(6);
    }
    QCOMPARE(rig->log.filter("Not paged").size(), 1);
    QVERIFY(lastRing + 8'000 > first + 10'000);  // the probe fell due during the rings
    until(
        *rig, [&] { return !rig->commands().isEmpty(); }, 20'000);
    QCOMPARE(rig->commands(), QStringList{"AT"});
    QVERIFY(rig->commandAt(0) >= lastRing + 8'000);
    QVERIFY(rig->commandAt(0) <= lastRing + 8'200);
}

void TstProbe::lateReplyDropped() {
    auto rig = probing(600);
    rig->modem.setSilent(true);
    rig->engine.runStartup();
    rig->seconds(20);  // through the set-up, the reopen, to the 30 s probes
    const int before = int(rig->log.size());
    rig->modem.sendRaw("AT\r\r\nOK\r\n");
    rig->clock.settle();
    rig->seconds(2);
    QCOMPARE(rig->log.mid(before), QStringList{});
    // Any other line is a call, late reply or not.
    rig->modem.sendRaw("\r\nRING\r\n");
    rig->clock.settle();
    rig->clock.advance(1);
    QVERIFY(rig->log.last().startsWith("Call recieved"));
}

void TstProbe::callerIdStopped() {
    auto rig = probing(0, {{"callerid", "1"}, {"callout", "60"}, {"grace", "1"}});
    rig->engine.runStartup();
    rig->seconds(1);
    QCOMPARE(rig->commands(), QStringList{"AT+VCID=1"});
    // Three calls that ring with no report, each over before the next.
    for (int call = 0; call < 3; ++call) {
        rig->ring();
        rig->seconds(10);
    }
    const QString stopped = "Caller ID stopped; sending its commands again";
    QCOMPARE(rig->log.filter(stopped).size(), 1);
    // Not while the cycle is busy: once it waits again.
    QCOMPARE(rig->commands().filter("VCID").size(), 1);
    until(
        *rig, [&] { return !EngineProbe(rig->engine).cycleBusy() && rig->engine.state() == Engine::State::Waiting; },
        200'000, 1000);
    rig->seconds(1);
    QCOMPARE(rig->commands().filter("AT+VCID=1").size(), 2);
    QCOMPARE(rig->commands().last(), QString("AT+VCID=1"));
    // Said once, not for every call that follows.
    for (int call = 0; call < 3; ++call) {
        rig->ring();
        rig->seconds(10);
    }
    QCOMPARE(rig->log.filter(stopped).size(), 1);
}

QTEST_MAIN(TstProbe)
#include "tst_probe.moc"
