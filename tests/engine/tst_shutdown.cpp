// Ending the program: a held line is hung up before finished(), within
// bounded waits; a free line ends at once; nothing is sent afterwards.
#include "support/rig.h"

#include <QFile>
#include <QSignalSpy>
#include <QtTest>

using namespace klaxor;
using namespace klaxor::test;

namespace {

// Where the program is when it is asked to end.
enum class Phase {
    Ready,
    CountingDown,
    DialUnanswered,        // the number is dialled, its "OK" never comes
    DialUnansweredSilent,  // ... and the modem answers nothing at all
    PageSeconds,
    BeforeHangUp,  // the message is keyed, "ATH;" is 3 s away
    AfterHangUp,
    Grace,
    Test,                 // a modem test in its pause
    FailedAttemptHangUp,  // "ATH;" after a BUSY, in its pause
    RetryWait,
};

// A rig in the ready state with the defaults, and what the modem saw in
// order: commands, and "<CR>" for a dial given up on a bare carriage return.
struct Line {
    Line() {
        rig.writeDefaults();
        rig.engine.runStartup();
        QObject::connect(&rig.modem, &sim::SimModem::commandReceived,
                         [this](const sim::SimModem::Command &c) { seen.append(QString::fromLatin1(c.text)); });
        QObject::connect(&rig.modem, &sim::SimModem::dialAborted, [this] { seen.append("<CR>"); });
    }
    Rig rig;
    QStringList seen;
};

}  // namespace

Q_DECLARE_METATYPE(Phase)

class TstShutdown : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void eachPhase_data();
    void eachPhase();
    void notBeforeTheAnswer();
    void portLostWhileHangingUp();

private:
    static void reach(Rig &rig, Phase phase);
};

void TstShutdown::reach(Rig &rig, Phase phase) {
    switch (phase) {
    case Phase::Ready: return;
    case Phase::CountingDown:
        rig.ring();
        rig.seconds(5);
        QVERIFY(EngineProbe(rig.engine).callOutTimer()->isActive());
        return;
    case Phase::DialUnanswered:
    case Phase::DialUnansweredSilent:
        rig.modem.queueResult({});
        rig.engine.page();
        rig.clock.settle();
        if (phase == Phase::DialUnansweredSilent) rig.modem.setSilent(true);
        rig.seconds(20);
        return;
    case Phase::PageSeconds:
        rig.engine.page();
        rig.seconds(5);
        return;
    case Phase::BeforeHangUp:
        rig.engine.page();
        rig.seconds(11);
        QCOMPARE(rig.commands(), (QStringList{"ATDT0;", "ATDT1#;"}));
        return;
    case Phase::AfterHangUp:
        rig.engine.page();
        rig.seconds(14.5);
        QCOMPARE(rig.commands(), (QStringList{"ATDT0;", "ATDT1#;", "ATH;"}));
        return;
    case Phase::Grace:
        rig.engine.page();
        rig.seconds(30);
        QVERIFY(EngineProbe(rig.engine).graceTimer()->isActive());
        return;
    case Phase::Test:
        rig.engine.test();
        rig.seconds(5);
        QCOMPARE(rig.commands(), QStringList{"ATDT0;"});
        return;
    case Phase::FailedAttemptHangUp:
        rig.modem.queueResult("BUSY");
        rig.engine.page();
        rig.seconds(1);
        QCOMPARE(rig.commands(), (QStringList{"ATDT0;", "ATH;"}));
        return;
    case Phase::RetryWait:
        rig.modem.queueResult("BUSY");
        rig.engine.page();
        rig.seconds(10);
        QCOMPARE(rig.commands(), (QStringList{"ATDT0;", "ATH;"}));
        return;
    }
}

void TstShutdown::eachPhase_data() {
    QTest::addColumn<Phase>("phase");
    QTest::addColumn<QStringList>("sent");   // what the end adds to the line
    QTest::addColumn<qint64>("finishedAt");  // ms after the request

    const QStringList none;
    const QStringList hangUp{"ATH;"};
    const QStringList abortThenHangUp{"<CR>", "ATH;"};
    QTest::newRow("ready") << Phase::Ready << none << 0ll;
    QTest::newRow("counting down") << Phase::CountingDown << none << 0ll;
    QTest::newRow("dial unanswered") << Phase::DialUnanswered << abortThenHangUp << 0ll;
    // Unconfirmed, the hang-up is sent once more.
    QTest::newRow("dial unanswered, modem silent") << Phase::DialUnansweredSilent << QStringList{"<CR>", "ATH;", "ATH;"}
                                                   << Engine::kDialAbortReplyMs + 2 * Engine::kHangUpReplyMs;
    QTest::newRow("page seconds") << Phase::PageSeconds << hangUp << 0ll;
    QTest::newRow("between message and hang-up") << Phase::BeforeHangUp << hangUp << 0ll;
    QTest::newRow("after hang-up") << Phase::AfterHangUp << none << 0ll;
    QTest::newRow("grace") << Phase::Grace << none << 0ll;
    QTest::newRow("modem test") << Phase::Test << hangUp << 0ll;
    QTest::newRow("hang-up of a failed attempt") << Phase::FailedAttemptHangUp << none << 0ll;
    QTest::newRow("waiting to retry") << Phase::RetryWait << none << 0ll;
}

void TstShutdown::eachPhase() {
    QFETCH(Phase, phase);
    QFETCH(QStringList, sent);
    QFETCH(qint64, finishedAt);

    Line line;
    Rig *rig = &line.rig;
    reach(*rig, phase);
    if (QTest::currentTestFailed()) return;
    QFile file(rig->store.fileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray storeBefore = file.readAll();
    file.close();
    line.seen.clear();
    QSignalSpy finished(&rig->engine, &Engine::finished);

    rig->engine.shutDown();
    QVERIFY(rig->engine.shutDownAsked());
    rig->engine.shutDown();  // asked again: nothing changes
    rig->clock.settle();
    if (finishedAt > 0) {
        rig->clock.advance(finishedAt - 1);
        QCOMPARE(finished.size(), 0);
        QVERIFY(rig->comm.isOpen());
        rig->clock.advance(1);
        rig->clock.settle();
    }
    QCOMPARE(finished.size(), 1);
    QVERIFY(rig->engine.shutDownDone());
    QVERIFY(!rig->engine.holdsLine());
    QVERIFY(!rig->comm.isOpen());
    QCOMPARE(line.seen, sent);

    // Nothing runs on: no command, no countdown, no retry, no grace end.
    const QStringList statuses = rig->statuses;
    const qsizetype logged = rig->log.size();
    rig->seconds(15 * 60);
    QCOMPARE(line.seen, sent);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(rig->statuses, statuses);
    QCOMPARE(rig->log.size(), logged);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), storeBefore);
}

void TstShutdown::notBeforeTheAnswer() {
    // A slow modem: each answer is awaited, the port closed only after it.
    Line line;
    Rig *rig = &line.rig;
    rig->modem.setSplitReplies(300);  // "\r\nOK\r\n" over 1.5 s
    rig->engine.page();
    rig->seconds(5);
    line.seen.clear();
    QSignalSpy finished(&rig->engine, &Engine::finished);
    const qint64 asked = rig->clock.elapsedMs();
    rig->engine.shutDown();
    rig->clock.settle();
    QCOMPARE(line.seen, QStringList{"ATH;"});
    QCOMPARE(rig->commandAt(rig->modem.commands().size() - 1), asked);
    rig->clock.advance(600);  // "\r\nO": not yet
    QCOMPARE(finished.size(), 0);
    QVERIFY(rig->comm.isOpen());
    rig->clock.advance(Engine::kHangUpReplyMs - 600);
    rig->clock.settle();
    QCOMPARE(finished.size(), 1);
    QVERIFY(!rig->comm.isOpen());
}

void TstShutdown::portLostWhileHangingUp() {
    Line line;
    Rig *rig = &line.rig;
    rig->engine.page();
    rig->seconds(5);
    rig->modem.setSilent(true);
    QSignalSpy finished(&rig->engine, &Engine::finished);
    rig->engine.shutDown();
    rig->clock.settle();
    rig->modem.closeMaster();  // the device goes while "OK" is awaited
    rig->clock.advance(10);
    rig->clock.settle();
    QCOMPARE(finished.size(), 1);
    QVERIFY(!rig->comm.isOpen());
}

QTEST_GUILESS_MAIN(TstShutdown)
#include "tst_shutdown.moc"
