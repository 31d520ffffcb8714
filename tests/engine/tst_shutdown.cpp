// Ending the program: a held line is hung up before finished(), within
// bounded waits; a free line ends at once; nothing is sent afterwards.
#include "support/rig.h"
#include "support/states.h"

#include <QFile>
#include <QSignalSpy>
#include <QtTest>

using namespace klaxor;
using namespace klaxor::test;

namespace {

// A rig in the ready state with the defaults, and what the modem saw in
// order: commands, and "<CR>" for a dial given up on a bare carriage return.
struct Line {
    Line() {
        rig.start();
        QObject::connect(&rig.modem, &sim::SimModem::commandReceived,
                         [this](const sim::SimModem::Command &c) { seen.append(QString::fromLatin1(c.text)); });
        QObject::connect(&rig.modem, &sim::SimModem::dialAborted, [this] { seen.append("<CR>"); });
    }
    Rig rig;
    QStringList seen;
};

}  // namespace

class TstShutdown : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void eachPhase_data();
    void eachPhase();
    void notBeforeTheAnswer();
    void portLostWhileHangingUp();
};

void TstShutdown::eachPhase_data() {
    QTest::addColumn<State>("state");
    QTest::addColumn<bool>("silent");        // the modem answers nothing from then on
    QTest::addColumn<QStringList>("sent");   // what the end adds to the line
    QTest::addColumn<qint64>("finishedAt");  // ms after the request

    const QStringList none;
    const QStringList hangUp{"ATH;"};
    const QStringList abortThenHangUp{"<CR>", "ATH;"};
    const auto row = [](State state) -> QTestData & { return QTest::newRow(wayTo(state).name) << state; };
    row(State::Ready) << false << none << 0ll;
    row(State::CountingDown) << false << none << 0ll;
    row(State::NumberUnanswered) << false << abortThenHangUp << 0ll;
    // Unconfirmed, the hang-up is sent once more.
    QTest::newRow("dial unanswered, modem silent")
        << State::NumberUnanswered << true << QStringList{"<CR>", "ATH;", "ATH;"}
        << ModemPageLine::kDialAbortReplyMs + 2 * ModemPageLine::kHangUpReplyMs;
    row(State::PageSeconds) << false << hangUp << 0ll;
    row(State::MessageUnanswered) << false << abortThenHangUp << 0ll;
    row(State::BeforeHangUp) << false << hangUp << 0ll;
    row(State::AfterHangUp) << false << none << 0ll;
    row(State::Grace) << false << none << 0ll;
    row(State::TestPause) << false << hangUp << 0ll;
    row(State::FailedAttemptHangUp) << false << none << 0ll;
    row(State::RetryWait) << false << none << 0ll;
}

void TstShutdown::eachPhase() {
    QFETCH(State, state);
    QFETCH(bool, silent);
    QFETCH(QStringList, sent);
    QFETCH(qint64, finishedAt);

    Line line;
    Rig *rig = &line.rig;
    reach(*rig, state);
    if (QTest::currentTestFailed()) return;
    rig->modem.setSilent(silent);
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
    rig->clock.advance(ModemPageLine::kHangUpReplyMs - 600);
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
