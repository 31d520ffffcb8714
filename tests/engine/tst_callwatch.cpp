// The call watch and its two countdowns, on the virtual clock.
#include "support/rig.h"
#include "support/states.h"

#include <QtTest>

using namespace klaxor;
using namespace klaxor::test;
using namespace Qt::StringLiterals;

class TstCallWatch : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup() { rig.reset(); }

    void defaultCycle();
    void secondCallDuringCountdown();
    void callDuringGraceLeavesNoTrace();
    void suspendDoesNotStopCountdown();
    void suspendAndEnable();
    void delayChangedDuringCountdown_data();
    void delayChangedDuringCountdown();
    void graceLoweredBelowCount();
    void unusableTexts_data();
    void unusableTexts();
    void graceBeyondSixteenBits();
    void repliesAreNoCalls_data();
    void repliesAreNoCalls();
    void callsOnceTheirLineIsWhole_data();
    void callsOnceTheirLineIsWhole();
    void ringSplitAcrossReads();
    void lateHangUpAnswerPagesOnce_data();
    void lateHangUpAnswerPagesOnce();
    void whatCameWhileSuspendedIsNoCall();
    void suspendHoldsUntilEnable_data();
    void suspendHoldsUntilEnable();
    void stoppedProcessPagesWhenItRunsAgain_data();
    void stoppedProcessPagesWhenItRunsAgain();
    void statusWhileThePageHoldsTheLine();
    void statusWhileATestHoldsTheLineInGrace();
    void skipThisCall_data();
    void skipThisCall();

private:
    int countOf(const QString &prefix) const;
    std::unique_ptr<Rig> rig;
};

void TstCallWatch::init() { rig = Rig::ready(); }

int TstCallWatch::countOf(const QString &prefix) const {
    int n = 0;
    for (const QString &s : rig->statuses) n += s.startsWith(prefix);
    return n;
}

void TstCallWatch::defaultCycle() {
    rig->ring();
    const qint64 call = rig->clock.elapsedMs();
    QCOMPARE(rig->log.size(), 1);
    QVERIFY(rig->log[0].startsWith("Call recieved" + QString(21, ' ')));
    QVERIFY(!rig->engine.watchesCalls());

    rig->seconds(1);
    QCOMPARE(rig->engine.status(), QString("Calling in.... 209 Seconds."));
    rig->seconds(208);
    QCOMPARE(rig->engine.status(), QString("Calling in.... 1 Seconds."));
    QVERIFY(rig->commands().isEmpty());
    rig->seconds(1);
    QVERIFY(rig->statuses.contains("Calling in.... 0 Seconds."));
    QCOMPARE(rig->commands(), QStringList{"ATDT0;"});
    QCOMPARE(rig->commandAt(0) - call, 210'000);
    QCOMPARE(rig->engine.phase(), Engine::Phase::Paging);

    rig->seconds(17);  // page seconds, keying, hang-up, the pause after it
    QCOMPARE(rig->commands(), (QStringList{"ATDT0;", "ATDT1#;", "ATH;"}));
    QCOMPARE(rig->engine.phase(), Engine::Phase::Grace);
    QVERIFY(!rig->engine.watchesCalls());

    rig->statuses.clear();
    rig->seconds(600);
    QCOMPARE(rig->statuses.first(), QString("Grace Ends in.... 599 Seconds."));
    QCOMPARE(countOf("Grace Ends in...."), 600);
    QCOMPARE(rig->engine.status(), QString("Waiting for next call."));
    QCOMPARE(rig->engine.phase(), Engine::Phase::Waiting);
    QCOMPARE(rig->engine.secondsLeft(), -1);

    // The next call is acted on again.
    rig->log.clear();
    rig->ring();
    QCOMPARE(rig->log.size(), 1);
    rig->seconds(210);
    QCOMPARE(rig->commands().size(), 4);
}

void TstCallWatch::secondCallDuringCountdown() {
    rig->ring();
    const qint64 call = rig->clock.elapsedMs();
    rig->seconds(100);
    // Characters raise no event while the countdown runs, until Enable
    // listens again; a further call then is logged and changes nothing.
    QVERIFY(!rig->engine.watchesCalls());
    rig->engine.enable();
    rig->seconds(3);
    rig->ring();
    QCOMPARE(rig->log.size(), 2);
    QVERIFY(rig->log[1].startsWith("Call recieved"));
    rig->seconds(1);
    QCOMPARE(rig->engine.status(), QString("Calling in.... 106 Seconds."));
    rig->seconds(106);
    QCOMPARE(rig->commands(), QStringList{"ATDT0;"});
    QCOMPARE(rig->commandAt(0) - call, 210'000);
}

void TstCallWatch::callDuringGraceLeavesNoTrace() {
    rig->ring();
    rig->seconds(227);
    QCOMPARE(rig->engine.phase(), Engine::Phase::Grace);
    const int lines = rig->log.size();
    rig->ring();
    rig->seconds(5);
    QCOMPARE(rig->log.size(), lines);
    QVERIFY(rig->engine.phase() != Engine::Phase::CountingDown);
}

void TstCallWatch::suspendDoesNotStopCountdown() {
    rig->ring();
    rig->seconds(5);
    rig->engine.suspend();
    QCOMPARE(rig->engine.status(), QString("Klaxor! Suspended!"));
    QVERIFY(!rig->engine.watchesCalls());
    rig->seconds(205);
    QCOMPARE(rig->commands(), QStringList{"ATDT0;"});
}

void TstCallWatch::suspendAndEnable() {
    rig->engine.suspend();
    rig->ring();
    QVERIFY(rig->log.isEmpty());  // characters raise nothing while suspended
    rig->engine.enable();
    QCOMPARE(rig->engine.status(), QString("Klaxor! enabled!"));
    QVERIFY(rig->engine.watchesCalls());
    QVERIFY(rig->log.isEmpty());  // what arrived while suspended stays silent
    rig->seconds(3);
    QCOMPARE(rig->engine.status(), QString("Klaxor! enabled!"));
    rig->clock.advance(1);  // strictly more than three seconds
    QCOMPARE(rig->engine.status(), QString("Waiting for Call."));
    rig->ring();
    QCOMPARE(rig->log.size(), 1);
}

void TstCallWatch::delayChangedDuringCountdown_data() {
    QTest::addColumn<QString>("delay");
    QTest::addColumn<int>("pagesAtSecond");
    QTest::newRow("lowered") << "20" << 20;
    QTest::newRow("below the count") << "5" << 11;
    QTest::newRow("zero") << "0" << 11;
    QTest::newRow("raised") << "300" << 300;
}

void TstCallWatch::delayChangedDuringCountdown() {
    QFETCH(QString, delay);
    QFETCH(int, pagesAtSecond);
    rig->ring();
    const qint64 call = rig->clock.elapsedMs();
    rig->seconds(10);
    rig->live.edit([&](LiveSettings &l) { l.callOut = delay; });  // as typed into the open dialog
    rig->seconds(pagesAtSecond - 10);
    QCOMPARE(rig->commands(), QStringList{"ATDT0;"});
    QCOMPARE(rig->commandAt(0) - call, pagesAtSecond * 1000);
}

void TstCallWatch::graceLoweredBelowCount() {
    rig->ring();
    rig->seconds(227);
    QCOMPARE(rig->engine.phase(), Engine::Phase::Grace);
    rig->seconds(120);
    rig->live.edit([&](LiveSettings &l) { l.graceMinutes = "1"; });
    rig->seconds(1);
    QCOMPARE(rig->engine.phase(), Engine::Phase::Waiting);
    QCOMPARE(rig->engine.status(), QString("Waiting for next call."));
}

void TstCallWatch::unusableTexts_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("letters") << "soon";
    QTest::newRow("blank") << "  ";
    QTest::newRow("infinite") << "inf";
}

void TstCallWatch::unusableTexts() {
    QFETCH(QString, text);
    rig->live.edit([&](LiveSettings &live) { live.callOut = live.pageSeconds = live.graceMinutes = text; });
    rig->ring();
    const qint64 call = rig->clock.elapsedMs();
    rig->seconds(1);
    QCOMPARE(rig->engine.status(), QString("Calling in.... 209 Seconds."));
    rig->seconds(209);
    QCOMPARE(rig->commandAt(0) - call, 210'000);
    rig->seconds(16.01);  // grace begins 16.003 s after the dial
    QCOMPARE(rig->commandAt(1) - rig->commandAt(0), 10'001);
    rig->statuses.clear();
    rig->seconds(1);
    QCOMPARE(rig->engine.status(), QString("Grace Ends in.... 599 Seconds."));
}

void TstCallWatch::graceBeyondSixteenBits() {
    rig->live.edit([&](LiveSettings &l) { l.graceMinutes = "600"; });  // 36000 seconds
    rig->ring();
    rig->seconds(226.01);
    rig->statuses.clear();
    rig->seconds(1);
    QVERIFY(rig->engine.status().startsWith("Grace Ends in.... "));
    const int left = rig->engine.status().section(' ', 3, 3).toInt();
    rig->seconds(left - 1);
    QCOMPARE(rig->engine.phase(), Engine::Phase::Grace);
    rig->seconds(1);
    QCOMPARE(rig->engine.phase(), Engine::Phase::Waiting);
    QCOMPARE(rig->engine.status(), QString("Waiting for next call."));
}

void TstCallWatch::repliesAreNoCalls_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("replies");  // as the log names them
    for (const char *code : {"OK", "ERROR", "BUSY", "NO CARRIER", "NO DIALTONE", "NO ANSWER", "CONNECT", "CONNECT 9600",
                             "CONNECT 28800/ARQ"})
        QTest::addRow("%s", code) << QByteArray("\r\n") + code + "\r\n" << QStringList{code};
    for (const char *digit : {"0", "3", "4", "6", "7", "8"})
        QTest::addRow("digit %s", digit) << QByteArray(digit) + "\r" << QStringList{digit};
    QTest::newRow("bare line feeds") << QByteArray("\nNO CARRIER\n") << QStringList{"NO CARRIER"};
    QTest::newRow("two in one read") << QByteArray("\r\nOK\r\n\r\nNO CARRIER\r\n") << QStringList{"OK", "NO CARRIER"};
    QTest::newRow("never ended") << QByteArray("\r\nOK") << QStringList{"OK"};
    QTest::newRow("line ends only") << QByteArray("\r\n\r\n\n") << QStringList{};
}

void TstCallWatch::repliesAreNoCalls() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, replies);
    rig = Rig::ready({{"callout", "20"}});
    rig->modem.sendRaw(bytes);
    rig->clock.settle();
    rig->seconds(1);
    QStringList logged;
    for (const QString &line : rig->log) {
        QVERIFY2(line.startsWith("Not a call ("), qPrintable(line));
        logged.append(line.section('(', 1).section(')', 0, 0));
    }
    QCOMPARE(logged, replies);
    QVERIFY(rig->engine.phase() != Engine::Phase::CountingDown);
    QVERIFY(rig->engine.watchesCalls());
    QCOMPARE(rig->engine.status(), QString("Waiting for Call."));
    rig->seconds(60);
    QVERIFY(rig->commands().isEmpty());

    // Still listening: the next call pages.
    rig->ring();
    QVERIFY(rig->log.last().startsWith("Call recieved"));
    rig->seconds(20);
    QCOMPARE(rig->commands(), QStringList{"ATDT0;"});
}

void TstCallWatch::callsOnceTheirLineIsWhole_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("judgedAfterMs");  // from the first character
    QTest::newRow("RING") << QByteArray("\r\nRING\r\n") << 0;
    QTest::newRow("distinctive ring") << QByteArray("\r\nRING A\r\n") << 0;
    QTest::newRow("digit ring") << QByteArray("2\r") << 0;
    QTest::newRow("RING never ended") << QByteArray("\r\nRING") << 200;
    QTest::newRow("a single NUL") << QByteArray(1, '\0') << 200;
    QTest::newRow("three bytes of noise") << QByteArray("\x01\xfe\x7f") << 200;
    QTest::newRow("unknown line") << QByteArray("HELLO\r\n") << 0;
    QTest::newRow("lower-case ok") << QByteArray("\r\nok\r\n") << 0;
    QTest::newRow("half a reply") << QByteArray("\r\nNO CARR") << 200;
    QTest::newRow("a reply, then a ring") << QByteArray("\r\nOK\r\n\r\nRING\r\n") << 0;
}

void TstCallWatch::callsOnceTheirLineIsWhole() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, judgedAfterMs);
    rig->modem.sendRaw(bytes);
    rig->clock.settle();
    if (judgedAfterMs > 0) {
        rig->clock.advance(judgedAfterMs - 1);
        QVERIFY(rig->log.filter("Call recieved").isEmpty());
        QVERIFY(rig->engine.phase() != Engine::Phase::CountingDown);
        rig->clock.advance(1);
    }
    const qint64 call = rig->clock.elapsedMs();
    QCOMPARE(rig->log.filter("Call recieved").size(), 1);
    QVERIFY(rig->log.last().startsWith("Call recieved"));
    QVERIFY(!rig->engine.watchesCalls());
    rig->seconds(1);
    QCOMPARE(rig->engine.status(), QString("Calling in.... 209 Seconds."));
    rig->seconds(209);
    QCOMPARE(rig->commands(), QStringList{"ATDT0;"});
    QCOMPARE(rig->commandAt(0) - call, 210'000);
}

void TstCallWatch::ringSplitAcrossReads() {
    rig->modem.sendRaw("\r\nRI");
    rig->clock.settle();
    rig->clock.advance(100);
    QVERIFY(rig->log.isEmpty());
    rig->modem.sendRaw("NG\r\n");
    rig->clock.settle();
    const qint64 call = rig->clock.elapsedMs();
    QCOMPARE(rig->log.size(), 1);
    QVERIFY(rig->log[0].startsWith("Call recieved"));
    rig->clock.advance(1000);
    QCOMPARE(rig->log.size(), 1);  // its tail is no second call

    rig->seconds(209);
    QCOMPARE(rig->commands(), QStringList{"ATDT0;"});
    QCOMPARE(rig->commandAt(0) - call, 210'000);

    // One byte at a time from the modem, 30 ms apart.
    rig->seconds(1200);
    rig->log.clear();
    rig->modem.setSplitReplies(30);
    rig->modem.ring();
    for (int i = 0; i < 10; ++i) rig->clock.advance(30);
    QCOMPARE(rig->log.filter("Call recieved").size(), 1);
    QCOMPARE(rig->log.size(), 1);
}

void TstCallWatch::lateHangUpAnswerPagesOnce_data() {
    QTest::addColumn<bool>("echo");
    QTest::addColumn<QByteArray>("late");
    QTest::newRow("OK, echo on") << true << QByteArray("\r\nOK\r\n");
    QTest::newRow("OK, echo off") << false << QByteArray("\r\nOK\r\n");
    QTest::newRow("NO CARRIER") << true << QByteArray("\r\nNO CARRIER\r\n");
}

void TstCallWatch::lateHangUpAnswerPagesOnce() {
    QFETCH(bool, echo);
    QFETCH(QByteArray, late);
    rig = Rig::ready({{"callout", "20"}, {"grace", "1"}});
    rig->modem.setEcho(echo);
    // The modem echoes the hang-up at once but answers it only later.
    QObject::connect(&rig->modem, &sim::SimModem::commandReceived, [this](const sim::SimModem::Command &c) {
        if (c.text == "ATH;") rig->modem.setSilent(true);
    });
    rig->ring();
    // Unconfirmed, the hang-up is sent once more, and the port reopened
    // 4 s after the first.
    rig->seconds(20 + 17 + 1 + 60);
    QCOMPARE(rig->commands(), (QStringList{"ATDT0;", "ATDT1#;", "ATH;", "ATH;"}));
    QCOMPARE(rig->log.filter("Hang-up not confirmed").size(), 2);
    QCOMPARE(rig->engine.status(), QString("Waiting for next call."));

    rig->seconds(5);
    rig->modem.setSilent(false);
    rig->modem.sendRaw(late);
    rig->clock.settle();
    QVERIFY(rig->log.last().startsWith("Not a call ("));
    rig->seconds(300);  // a page came every 97 s when the answer was taken for a call
    QCOMPARE(rig->commands().size(), 4);
    QCOMPARE(rig->log.filter("Call recieved").size(), 1);
    QCOMPARE(rig->log.filter("Klaxor paging out").size(), 1);
}

void TstCallWatch::whatCameWhileSuspendedIsNoCall() {
    rig->engine.suspend();
    rig->ring();
    rig->seconds(10);
    rig->engine.enable();
    rig->seconds(4);
    // A reply arrives once listening again: the ring before it was not heard.
    rig->modem.sendRaw("\r\nOK\r\n");
    rig->clock.settle();
    rig->seconds(1);
    QVERIFY(rig->log.filter("Call recieved").isEmpty());
    QVERIFY(rig->engine.phase() != Engine::Phase::CountingDown);
    rig->ring();
    QVERIFY(rig->log.last().startsWith("Call recieved"));
}

void TstCallWatch::suspendHoldsUntilEnable_data() {
    QTest::addColumn<State>("at");
    QTest::addColumn<bool>("pages");  // what runs at Suspend still pages
    QTest::newRow("counting down") << State::CountingDown << true;
    QTest::newRow("dial unanswered") << State::NumberUnanswered << true;
    QTest::newRow("page seconds") << State::PageSeconds << true;
    QTest::newRow("after the hang-up") << State::AfterHangUp << true;
    QTest::newRow("retry wait") << State::RetryWait << true;
    QTest::newRow("grace") << State::Grace << false;
    QTest::newRow("test pause") << State::TestPause << false;
    QTest::newRow("test after its hang-up") << State::TestAfterHangUp << false;
}

// Suspend, from anywhere in the cycle, holds until Enable: the cycle's end
// does not undo it.
void TstCallWatch::suspendHoldsUntilEnable() {
    QFETCH(State, at);
    QFETCH(bool, pages);
    rig = Rig::ready({{"callout", "20"}, {"grace", "1"}});
    reach(*rig, at);
    if (QTest::currentTestFailed()) return;
    QSignalSpy suspended(&rig->engine, &Engine::suspendedChanged);
    const int dialsBefore = int(rig->commands().filter("ATDT0;").size());
    rig->engine.suspend();
    rig->seconds(300);  // every page, retry, test and grace is over
    QCOMPARE(rig->engine.phase(), Engine::Phase::Waiting);
    if (pages) QVERIFY(rig->commands().contains("ATH;"));
    QVERIFY(rig->commands().filter("ATDT0;").size() >= dialsBefore);
    QVERIFY(rig->engine.isSuspended());
    QCOMPARE(suspended.size(), 1);  // said once, and never undone
    QCOMPARE(rig->engine.status(), QString("Klaxor! Suspended!"));
    const int sent = int(rig->commands().size());
    rig->log.clear();
    rig->ring();
    rig->seconds(30);
    QVERIFY(rig->log.filter("Call recieved").isEmpty());
    QCOMPARE(rig->commands().size(), sent);

    rig->engine.enable();
    rig->seconds(4);
    QVERIFY(!rig->engine.isSuspended());
    QCOMPARE(suspended.size(), 2);
    rig->ring();
    QCOMPARE(rig->log.filter("Call recieved").size(), 1);
}

void TstCallWatch::stoppedProcessPagesWhenItRunsAgain_data() {
    QTest::addColumn<qint64>("stopAtMs");
    QTest::addColumn<qint64>("stoppedMs");
    QTest::addColumn<qint64>("dialAtMs");  // from the call
    QTest::newRow("stopped past the end") << 10'500ll << 10'000ll << 20'500ll;
    QTest::newRow("stopped within") << 2'500ll << 10'000ll << 20'000ll;
}

// Stopped (SIGSTOP, a laptop asleep) during the countdown: the page goes
// as soon as the program runs again, not as many ticks later.
void TstCallWatch::stoppedProcessPagesWhenItRunsAgain() {
    QFETCH(qint64, stopAtMs);
    QFETCH(qint64, stoppedMs);
    QFETCH(qint64, dialAtMs);
    rig = Rig::ready({{"callout", "20"}});
    rig->ring();
    const qint64 call = rig->clock.elapsedMs();
    rig->clock.advance(stopAtMs);
    rig->clock.stall(stoppedMs);
    rig->clock.advance(0);
    rig->clock.advance(qMax<qint64>(0, call + 20'000 - rig->clock.elapsedMs()));
    QVERIFY(!rig->commands().isEmpty());
    QCOMPARE(rig->commandAt(0) - call, dialAtMs);
}

// While a page holds the line its texts are the status: not Enable's, not
// the countdown's last.
void TstCallWatch::statusWhileThePageHoldsTheLine() {
    rig = Rig::ready({{"callout", "5"}});
    rig->modem.setDialDelayMs(60'000);  // a dial left unanswered
    rig->ring();
    rig->seconds(5);
    QCOMPARE(rig->commands(), QStringList{"ATDT0;"});
    QCOMPARE(rig->engine.status(), QString("Dialling the pager...."));
    rig->seconds(30);
    QCOMPARE(rig->engine.status(), QString("Dialling the pager...."));
    rig->engine.suspend();
    rig->engine.enable();
    rig->seconds(4);
    QVERIFY(!rig->statuses.contains("Klaxor! enabled!"));
    QCOMPARE(rig->engine.status(), QString("Dialling the pager...."));
    rig->seconds(30);
    QVERIFY(rig->engine.status() != QString("Klaxor! enabled!"));
}

void TstCallWatch::statusWhileATestHoldsTheLineInGrace() {
    rig = Rig::ready({{"callout", "5"}, {"grace", "1"}});
    rig->ring();
    rig->seconds(5 + 17);
    QCOMPARE(rig->engine.phase(), Engine::Phase::Grace);
    rig->statuses.clear();
    rig->engine.test();
    rig->clock.settle();
    // Dial, ten seconds, the message, hang-up: the test's texts alone.
    for (int s = 0; s < 16; ++s) {
        rig->seconds(1);
        QVERIFY2(rig->engine.status() != QString("Waiting for next call.") &&
                     !rig->engine.status().startsWith("Grace Ends in...."),
                 qPrintable(rig->engine.status()));
    }
    rig->seconds(1);
    QVERIFY(rig->engine.status().startsWith("Grace Ends in...."));
    QVERIFY(!rig->statuses.contains("Waiting for next call."));
    rig->seconds(60);
    QCOMPARE(rig->engine.status(), QString("Waiting for next call."));
}

void TstCallWatch::skipThisCall_data() {
    QTest::addColumn<State>("at");
    QTest::addColumn<bool>("skipped");
    QTest::addColumn<int>("dials");  // of the number, in all
    QTest::newRow("counting down") << State::CountingDown << true << 0;
    QTest::newRow("retry wait") << State::RetryWait << true << 1;
    QTest::newRow("at rest") << State::Ready << false << 0;
    QTest::newRow("grace") << State::Grace << false << 1;
    QTest::newRow("suspended") << State::Suspended << false << 0;
}

// "Don't page this call": the countdown (or the retries) end unpaged, the
// rest of the call is ignored, and the next call is paged; refused with a
// log line when there is nothing to skip.
void TstCallWatch::skipThisCall() {
    QFETCH(State, at);
    QFETCH(bool, skipped);
    QFETCH(int, dials);
    rig = Rig::ready({{"callout", "20"}, {"grace", "1"}});
    reach(*rig, at);
    if (QTest::currentTestFailed()) return;
    QCOMPARE(rig->engine.canSkip(), skipped);
    const Engine::Phase before = rig->engine.phase();
    rig->log.clear();
    rig->events.clear();
    rig->engine.skip();
    rig->clock.settle();
    if (!skipped) {
        QCOMPARE(rig->log.size(), 1);
        QVERIFY(rig->log[0].startsWith("Call not skipped: no countdown is running"));
        QVERIFY(rig->eventsNamed(u"skipped").isEmpty());
        QCOMPARE(rig->engine.phase(), before);
        return;
    }
    QCOMPARE(rig->log.size(), 1);
    QVERIFY(rig->log[0].startsWith("Call skipped" + QString(22, ' ')));
    QVERIFY(QRegularExpression(u"\\d?\\d:\\d\\d:\\d\\d"_s).match(rig->log[0]).hasMatch());  // with the time
    QCOMPARE(rig->eventsNamed(u"skipped").size(), 1);
    QCOMPARE(rig->engine.phase(), Engine::Phase::Waiting);
    QCOMPARE(rig->engine.status(), QString("Waiting for Call."));
    QVERIFY(!rig->engine.canSkip());
    // The same call rings on: no new call (a retry's call rang long ago).
    if (before == Engine::Phase::CountingDown) {
        for (int i = 0; i < 3; ++i) {
            rig->seconds(4);
            rig->ring();
        }
    }
    rig->seconds(60);
    QVERIFY(rig->log.filter("Call recieved").isEmpty());
    QCOMPARE(rig->commands().filter("ATDT0;").size(), dials);
    // The next call, once the rings have stopped, is paged.
    rig->ring();
    QCOMPARE(rig->log.filter("Call recieved").size(), 1);
    rig->seconds(20);
    QCOMPARE(rig->commands().filter("ATDT0;").size(), dials + 1);
}

QTEST_MAIN(TstCallWatch)
#include "tst_callwatch.moc"
