// The modem channel's waits: "OK" as a whole line, for replies that may carry a caller's
// name holding those letters; pauses that end strictly after their time.
#include "modem/modemchannel.h"
#include "modem/modemport.h"
#include "support/fakeport.h"
#include "support/rig.h"

#include <QtTest>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

using namespace klaxor;
using namespace klaxor::test;
using namespace Qt::StringLiterals;

class TstDialogue : public QObject {
    Q_OBJECT
private slots:
    void okLineIn_data();
    void okLineIn();
    void awaitOkLine_data();
    void awaitOkLine();
    void pauseMs_data();
    void pauseMs();
    void realPauseEndsJustAfter();
    void traceOfTheLine();
    void writeNotTakenFailsTheJob();
};

void TstDialogue::okLineIn_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("found");
    QTest::newRow("result code") << QByteArray("\r\nOK\r\n") << true;
    QTest::newRow("after the echo") << QByteArray("AT&F\r\r\nOK\r\n") << true;
    QTest::newRow("bare CR ends it") << QByteArray("OK\r") << true;
    QTest::newRow("not ended yet") << QByteArray("\r\nOK") << false;
    QTest::newRow("inside a name") << QByteArray("\r\nNAME = BROOKE OKAFOR\r\n") << false;
    QTest::newRow("a name that is OK") << QByteArray("\r\nNAME = OK\r\n") << false;
    QTest::newRow("echo holding OK") << QByteArray("ATS0=0 OK\r") << false;
    QTest::newRow("lower case") << QByteArray("\r\nok\r\n") << false;
}

void TstDialogue::okLineIn() {
    QFETCH(QByteArray, reply);
    QFETCH(bool, found);
    QCOMPARE(ModemChannel::okLineIn(reply), found);
}

void TstDialogue::awaitOkLine_data() {
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QString>("outcome");  // "ok", a failure, or "waiting"
    QTest::newRow("OK") << QList<QByteArray>{"\r\nOK\r\n"} << "ok";
    QTest::newRow("OK split across reads") << QList<QByteArray>{"\r\nO", "K", "\r\n"} << "ok";
    QTest::newRow("caller first") << QList<QByteArray>{"\r\nRING\r\n\r\nNAME = OKE\r\n", "\r\nOK\r\n"} << "ok";
    QTest::newRow("only inside a name") << QList<QByteArray>{"\r\nNAME = BOOKER\r\n"} << "waiting";
    QTest::newRow("ERROR") << QList<QByteArray>{"\r\nERROR\r\n"} << "ERROR";
    QTest::newRow("after a long line") << QList<QByteArray>{QByteArray(5000, 'x'), "\r\nOK\r\n"} << "ok";
}

void TstDialogue::awaitOkLine() {
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QString, outcome);
    Rig rig;
    rig.writeDefaults();
    rig.engine.runStartup();
    std::optional<Outcome> got;
    rig.wiring.channel.enqueue(oneWait(
        ModemJob::Kind::Test, [] { return Wait::okLine(ModemChannel::kDialReplyMs); },
        [&](const Outcome &o) { got = o; }));
    for (const QByteArray &chunk : chunks) {
        QVERIFY(!got);
        rig.modem.sendRaw(chunk);
        rig.clock.settle();
    }
    rig.clock.advance(1);
    if (outcome == "waiting") {
        QVERIFY(!got);
        rig.clock.advance(ModemChannel::kDialReplyMs);
        outcome = "no reply";
    }
    QVERIFY(got);
    QCOMPARE(got->ok() ? QString("ok") : got->reason().source(), outcome);
}

void TstDialogue::pauseMs_data() {
    QTest::addColumn<double>("seconds");
    QTest::addColumn<qint64>("virtualMs");  // the clock moves in whole milliseconds
    QTest::addColumn<qint64>("realMs");
    QTest::newRow("whole seconds") << 3.0 << qint64(3001) << qint64(3000);
    QTest::newRow("tenths") << 0.2 << qint64(201) << qint64(200);
    QTest::newRow("a fraction of a ms") << 0.2005 << qint64(201) << qint64(201);
    QTest::newRow("zero") << 0.0 << qint64(1) << qint64(0);
    QTest::newRow("negative") << -2.0 << qint64(1) << qint64(0);
    QTest::newRow("NaN") << qQNaN() << qint64(1) << qint64(0);
    QTest::newRow("beyond a timer") << 1e12 << qint64(INT_MAX) << qint64(INT_MAX);
}

void TstDialogue::pauseMs() {
    QFETCH(double, seconds);
    QFETCH(qint64, virtualMs);
    QFETCH(qint64, realMs);
    VirtualClock clock;
    QCOMPARE(ModemChannel::pauseMs(seconds, clock), virtualMs);
    QCOMPARE(ModemChannel::pauseMs(seconds, systemClock()), realMs);
}

void TstDialogue::realPauseEndsJustAfter() {
    // Without the virtual clock's added millisecond, a real pause must still
    // never end on or before its time.
    FakePort port;
    ModemChannel channel(systemClock(), port);
    QVERIFY(channel.open());
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer since;
        qint64 endedNs = -1;
        since.start();
        channel.enqueue(oneWait(
            ModemJob::Kind::Test, [] { return Wait::pause(0.02); },
            [&](const Outcome &) { endedNs = since.nsecsElapsed(); }));
        QTRY_VERIFY_WITH_TIMEOUT(endedNs >= 0, 1000);
        QVERIFY2(endedNs > 20'000'000, qPrintable(QString::number(endedNs)));
    }
}

namespace {
QStringList traced;
void keepTrace(QtMsgType type, const QMessageLogContext &context, const QString &text) {
    if (type == QtDebugMsg && QLatin1StringView(context.category) == QLatin1StringView("klaxor.modem"))
        traced.append(text);
}
}  // namespace

void TstDialogue::traceOfTheLine() {
    // One trace line for each line either way, with line ends and other
    // bytes outside printable ASCII spelled out.
    Rig rig;
    rig.writeDefaults();
    rig.engine.runStartup();
    QLoggingCategory::setFilterRules(QStringLiteral("klaxor.modem.debug=true"));
    traced.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepTrace);
    rig.engine.page();
    rig.clock.settle();
    rig.seconds(20);
    rig.modem.sendRaw(QByteArray("\r\nRI\x01\xffNG"));
    rig.clock.settle();
    rig.seconds(1);
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    for (const char *line : {"--> ATDT0;\\r", "<-- ATDT0;", "<-- OK", "--> ATDT1#;\\r", "--> ATH;\\r",
                             "<-- RI\\x01\\xffNG   (no line end: made whole)"})
        QVERIFY2(traced.contains(QString::fromLatin1(line)), qPrintable(traced.join(u'|') + u" lacks "_s + line));
}

void TstDialogue::writeNotTakenFailsTheJob() {
    // A pty nobody reads: the driver stops taking bytes once its buffer is full.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    QVERIFY(master >= 0);
    QVERIFY(::grantpt(master) == 0 && ::unlockpt(master) == 0);
    const QString slave = QString::fromLocal8Bit(::ptsname(master));
    VirtualClock clock;
    ModemPort port([&](int) { return slave; });
    ModemChannel channel(clock, port);
    QVERIFY(channel.open());
    std::optional<Outcome> got;
    const QByteArray flood(1 << 20, 'A');
    channel.enqueue(std::make_unique<ModemJob>(
        ModemJob::Kind::Test, QList<ModemJob::Step>{[&] {
            return channel.send(flood) ? Wait::ok(ModemChannel::kDialReplyMs) : Wait::next();
        }},
        [&] { got = Outcome{}; }, [&](const Outcome &o) { got = o; }));
    QCoreApplication::processEvents();
    clock.advance(ModemChannel::kWriteMs - 1);
    QVERIFY(!got);
    clock.advance(1);
    QVERIFY(got);
    QCOMPARE(got->end, Outcome::End::NotSent);
    QCOMPARE(got->reason(), QStringLiteral("modem not responding"));
    channel.close();
    ::close(master);
}

QTEST_MAIN(TstDialogue)
#include "tst_dialogue.moc"
