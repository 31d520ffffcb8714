// The modem set-up line and the caller-ID commands, sent each time the
// port opens, against the simulated modem.
#include "support/rig.h"

#include "lines/modem/callerwatch.h"
#include "modem/modemchannel.h"
#include "settings/livesettings.h"
#include "settings/setupactions.h"

#include <QSignalSpy>
#include <QtTest>

using namespace klaxor;
using namespace klaxor::test;

class TstModemSetup : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void nothingSwitchedOn();
    void sentAtStartup();
    void refusedByTheModem();
    void noReply();
    void brokenStoredLineNotSent_data();
    void brokenStoredLineNotSent();
    void sentAgainOnReconnectAndPortChange();
    void callerIdCommands_data();
    void callerIdCommands();
    void oneSequenceAtATime();
    void callsDuringSetUp();
    void callerIdCommandUnanswered_data();
    void callerIdCommandUnanswered();
    void portChangeDuringSetUp();
};

namespace {
const QString kInit = QStringLiteral("AT&F E1 V1 Q0 X4 &D2 S0=0");

// A settle may end while a command of a longer set-up is still in the pty.
void settleSetUp(Rig &rig) {
    rig.clock.settle();
    for (int i = 0; i < 50 && rig.lineBusy() && !rig.modem.commands().isEmpty(); ++i) rig.clock.settle();
}

void startWith(Rig &rig, const QString &init, int callerId = 0) {
    rig.writeDefaults();
    if (!init.isNull()) rig.store.write(QStringLiteral("init"), init);
    if (callerId) rig.store.write(QStringLiteral("callerid"), QString::number(callerId));
    rig.engine.runStartup();
    settleSetUp(rig);
}
}  // namespace

void TstModemSetup::nothingSwitchedOn() {
    Rig rig;
    startWith(rig, {});
    rig.seconds(5);
    QVERIFY(rig.commands().isEmpty());
    QCOMPARE(rig.log.size(), 1);
    QVERIFY(!rig.lineBusy());
    // An empty line stored by hand sends nothing either.
    Rig stored;
    startWith(stored, QStringLiteral(""));
    stored.seconds(5);
    QVERIFY(stored.commands().isEmpty());
}

void TstModemSetup::sentAtStartup() {
    Rig rig;
    startWith(rig, kInit);
    QCOMPARE(rig.commands(), QStringList{kInit});
    QVERIFY(!rig.lineBusy());
    QCOMPARE(rig.log.size(), 1);  // a set-up that works says nothing
    QCOMPARE(rig.engine.status(), QStringLiteral("Waiting for Call."));
    // Its echo and "OK" were no call; the next ring is.
    QVERIFY(rig.engine.phase() != Engine::Phase::CountingDown);
    rig.ring();
    QVERIFY(rig.log.last().startsWith("Call recieved"));
    QCOMPARE(rig.engine.phase(), Engine::Phase::CountingDown);
}

void TstModemSetup::refusedByTheModem() {
    Rig rig;
    rig.modem.refuse(kInit.toLatin1());
    startWith(rig, kInit);
    const QList<Event> events = rig.eventsNamed(u"setup-failed");
    QCOMPARE(events.size(), 1);
    QCOMPARE(events.at(0).text, QString("Modem set-up failed (ERROR)"));
    QCOMPARE(rig.log.size(), 2);
    QVERIFY(rig.log.last().startsWith("Modem set-up failed (ERROR)"));
    QCOMPARE(rig.engine.status(), QStringLiteral("Modem set-up failed: ERROR."));
    // Listening goes on.
    rig.ring();
    QVERIFY(rig.log.last().startsWith("Call recieved"));
}

void TstModemSetup::noReply() {
    Rig rig;
    rig.modem.setSilent(true);
    startWith(rig, kInit, 1);
    QVERIFY(rig.lineBusy());
    // The modem's own commands answer at once: no dial's minute is waited.
    rig.clock.advance(ModemChannel::kCommandReplyMs - 1);
    QCOMPARE(rig.log.size(), 1);
    rig.clock.advance(1);
    QVERIFY(rig.log.last().startsWith("Modem set-up failed (no reply)"));
    // Nothing more is tried on a modem that does not answer.
    QCOMPARE(rig.commands(), QStringList{kInit});
    QVERIFY(!rig.lineBusy());
    rig.modem.setSilent(false);
    rig.ring();
    QVERIFY(rig.log.last().startsWith("Call recieved"));
}

void TstModemSetup::brokenStoredLineNotSent_data() {
    QTest::addColumn<QString>("init");
    QTest::addColumn<QString>("rule");
    QTest::newRow("auto-answer") << "AT S0=2"
                                 << "S0=2 not allowed";
    QTest::newRow("dial") << "ATDT5551234"
                          << "DT5551234 not allowed";
    QTest::newRow("off-hook") << "AT&FH1"
                              << "H1 not allowed";
    QTest::newRow("chained") << "ATZ;ATA"
                             << "holds ;";
    QTest::newRow("no AT") << "S0=0"
                           << "does not start with AT";
    QTest::newRow("control") << "AT\rATA"
                             << "not printable";
}

void TstModemSetup::brokenStoredLineNotSent() {
    QFETCH(QString, init);
    QFETCH(QString, rule);
    Rig rig;
    startWith(rig, init);
    QVERIFY(rig.commands().isEmpty());
    QCOMPARE(rig.log.size(), 2);
    QVERIFY2(rig.log.last().startsWith(QStringLiteral("Modem set-up not sent (%1)").arg(rule)),
             qPrintable(rig.log.last()));
    rig.ring();
    QVERIFY(rig.log.last().startsWith("Call recieved"));
}

void TstModemSetup::sentAgainOnReconnectAndPortChange() {
    Rig rig;
    sim::SimModem &third = rig.addModem(2);
    startWith(rig, kInit);
    QCOMPARE(rig.commands().size(), 1);

    // Unplugged and back on the same port, under a new name (as addModem says).
    rig.modem.closeMaster();
    rig.clock.advance(1);
    sim::SimModem &second = rig.addModem(1);
    rig.clock.advance(ModemSource::kReconnectMs);
    QVERIFY(rig.comm.isOpen());
    QCOMPARE(second.commands().size(), 1);
    QCOMPARE(second.commands().at(0).text, kInit.toLatin1());

    // The dialog moves to another port: the line saved with it goes there.
    rig.live.edit([](LiveSettings &live) {
        live.checkPort(2);
        live.modemInit = QStringLiteral("ATE0");
    });
    QCOMPARE(setupOk(rig.live, rig.wiring.modem).result, OkOutcome::Saved);
    settleSetUp(rig);
    QCOMPARE(third.commands().size(), 1);
    QCOMPARE(third.commands().at(0).text, QByteArray("ATE0"));
    QCOMPARE(second.commands().size(), 1);
}

void TstModemSetup::callerIdCommands_data() {
    QTest::addColumn<QStringList>("refused");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QString>("logged");
    QTest::newRow("+VCID") << QStringList{} << QStringList{"AT+VCID=1"} << "Caller ID on (AT+VCID=1)";
    QTest::newRow("#CID") << QStringList{"AT+VCID=1"} << QStringList{"AT+VCID=1", "AT#CID=1"}
                          << "Caller ID on (AT#CID=1)";
    QTest::newRow("+CLIP") << QStringList{"AT+VCID=1", "AT#CID=1"} << QStringList{"AT+VCID=1", "AT#CID=1", "AT+CLIP=1"}
                           << "Caller ID on (AT+CLIP=1)";
    QTest::newRow("none") << QStringList{"AT+VCID=1", "AT#CID=1", "AT+CLIP=1"}
                          << QStringList{"AT+VCID=1", "AT#CID=1", "AT+CLIP=1"} << "caller ID not supported";
}

void TstModemSetup::callerIdCommands() {
    QFETCH(QStringList, refused);
    QFETCH(QStringList, sent);
    QFETCH(QString, logged);
    // With and without a set-up line before them.
    for (const QString &init : {QString(), kInit}) {
        Rig rig;
        for (const QString &command : refused) rig.modem.refuse(command.toLatin1());
        startWith(rig, init, 1);
        QCOMPARE(rig.eventsNamed(u"callerid-unsupported").size(), refused.size() == 3 ? 1 : 0);
        const QStringList expected = init.isNull() ? sent : QStringList{init} + sent;
        QCOMPARE(rig.commands(), expected);
        QCOMPARE(rig.log.size(), 2);
        QVERIFY2(rig.log.last().startsWith(logged), qPrintable(rig.log.last()));
        QVERIFY(!rig.lineBusy());
        QVERIFY(rig.messages.shown.isEmpty());
        rig.ring();
        QVERIFY(rig.log.last().startsWith("Call recieved"));
    }
}

void TstModemSetup::oneSequenceAtATime() {
    // While the set-up waits for its reply, a modem test waits its turn.
    Rig rig;
    rig.modem.setSilent(true);
    startWith(rig, kInit);
    rig.engine.test();
    QCOMPARE(rig.messages.shown.size(), 1);
    QCOMPARE(rig.messages.shown.at(0).text, texts::busy());
    rig.clock.advance(ModemChannel::kCommandReplyMs);
    QVERIFY(rig.log.last().startsWith("Modem set-up failed (no reply)"));
    rig.modem.setSilent(false);
    rig.engine.test();
    QCOMPARE(rig.messages.shown.size(), 1);
    QVERIFY(rig.lineBusy());
}

void TstModemSetup::callsDuringSetUp() {
    // The set-up does not hold the line: a call while its command awaits
    // "OK" is heard, named and paged like any other.
    Rig rig;
    rig.modem.setSilent(true);
    startWith(rig, kInit, 1);
    QVERIFY(rig.lineBusy());
    rig.modem.sendRaw("\r\nRING\r\n");
    rig.modem.sendRaw(sim::SimModem::callerIdReport(sim::CallerIdFormat::Us, "5551234", "JOHN",
                                                    QDateTime(QDate(2026, 3, 21), QTime(14, 5))));
    rig.clock.settle();
    rig.clock.advance(CallerWatch::kReportQuietMs);
    rig.modem.sendRaw("\r\nRING\r\n");
    rig.clock.settle();
    QVERIFY(rig.lineBusy());
    QCOMPARE(rig.log.filter("Call recieved").size(), 1);  // the second ring is the same call's
    QCOMPARE(rig.log.filter("Caller 5551234").size(), 1);
    QCOMPARE(rig.engine.phase(), Engine::Phase::CountingDown);
    rig.clock.advance(ModemChannel::kCommandReplyMs);
    QVERIFY(rig.log.last().startsWith("Modem set-up failed (no reply)"));
    rig.modem.setSilent(false);
    rig.seconds(210);
    QCOMPARE(rig.commands().value(1), QStringLiteral("ATDT0;"));
    QCOMPARE(rig.log.filter("Klaxor paging out").size(), 1);
}

void TstModemSetup::callerIdCommandUnanswered_data() {
    QTest::addColumn<bool>("silentThroughout");
    QTest::newRow("silent at the first command") << false;
    QTest::newRow("silent for good") << true;
}

void TstModemSetup::callerIdCommandUnanswered() {
    // No reply is the modem's silence, not its word on caller ID: only a
    // refusal rules a command out. The set-up fails (the probe judges the
    // silence); the command that worked is not switched for another.
    QFETCH(bool, silentThroughout);
    Rig rig;
    startWith(rig, {}, 1);
    QCOMPARE(rig.commands(), QStringList{"AT+VCID=1"});
    QVERIFY(rig.log.last().startsWith("Caller ID on (AT+VCID=1)"));

    // Silent from now on (or only while the first command waits), and the
    // port opened again, as a reset does: the set-up goes again.
    rig.modem.clearCommands();
    rig.log.clear();
    rig.modem.setSilent(true);
    if (!silentThroughout)
        QObject::connect(&rig.modem, &sim::SimModem::commandReceived,
                         [&](const sim::SimModem::Command &c) { rig.modem.setSilent(c.text == "AT+VCID=1"); });
    rig.wiring.channel.reopenAfter(100);
    rig.clock.advance(200);
    settleSetUp(rig);
    rig.clock.advance(ModemChannel::kCommandReplyMs);
    settleSetUp(rig);
    rig.seconds(20);
    QCOMPARE(rig.commands().value(0), QStringLiteral("AT+VCID=1"));
    QVERIFY2(!rig.commands().contains("AT#CID=1") && !rig.commands().contains("AT+CLIP=1"),
             qPrintable(rig.commands().join(", ")));
    QVERIFY(rig.eventsNamed(u"callerid-unsupported").isEmpty());
    QVERIFY2(!rig.log.filter("Modem set-up failed (no reply)").isEmpty(), qPrintable(rig.log.join('\n')));
}

void TstModemSetup::portChangeDuringSetUp() {
    // The old port's set-up still awaits its "OK" when the dialog moves to
    // another port: the new port gets its own set-up and is heard at once.
    Rig rig;
    sim::SimModem &second = rig.addModem(2);
    rig.modem.setSilent(true);
    startWith(rig, kInit);
    rig.seconds(1);
    rig.live.edit([](LiveSettings &live) { live.checkPort(2); });
    QCOMPARE(setupOk(rig.live, rig.wiring.modem).result, OkOutcome::Saved);
    settleSetUp(rig);
    QCOMPARE(second.commands().size(), 1);
    QCOMPARE(second.commands().at(0).text, kInit.toLatin1());
    QVERIFY(!rig.lineBusy());
    second.ring();
    rig.clock.settle();
    QVERIFY(rig.log.last().startsWith("Call recieved"));
    QVERIFY(rig.log.filter("Modem set-up failed").isEmpty());

    // A set-up that failed on the old port is not shown once the new answers.
    Rig failed;
    sim::SimModem &answers = failed.addModem(2);
    failed.modem.setSilent(true);
    startWith(failed, kInit);
    failed.clock.advance(ModemChannel::kCommandReplyMs);
    QCOMPARE(failed.engine.status(), QStringLiteral("Modem set-up failed: no reply."));
    failed.live.edit([&](LiveSettings &l) { l.checkPort(2); });
    QCOMPARE(setupOk(failed.live, failed.wiring.modem).result, OkOutcome::Saved);
    settleSetUp(failed);
    QCOMPARE(answers.commands().size(), 1);
    QCOMPARE(failed.engine.status(), QStringLiteral("Waiting for Call."));
}

QTEST_MAIN(TstModemSetup)
#include "tst_modemsetup.moc"
