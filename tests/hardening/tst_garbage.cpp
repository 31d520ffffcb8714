// Garbage on the line: random bytes, NULs, overlong lines, a flood, half a
// reply and "OK" hidden in noise, in every state. Nothing crashes, the
// buffers stay bounded, and the next call still pages on schedule.
#include "fastsettle.h"
#include "support/fakeport.h"
#include "support/states.h"

#include "modem/modemchannel.h"

#include <QRegularExpression>
#include <QtTest>
#include <random>

using namespace klaxor;
using namespace klaxor::test;

namespace {

// Held text may be a full receive buffer on top of the reply's own limit.
constexpr qsizetype kReplyBound = 2 * ModemPort::kInBufferSize;

// Random bytes without an "O", so no "OK" and no failure code by chance.
QByteArray noise(qsizetype n, quint32 seed) {
    std::mt19937 random(seed);
    QByteArray out(n, '\0');
    for (char &c : out) {
        c = char(random() & 0xff);
        if (c == 'O') c = 'Q';
    }
    return out;
}

enum class Kind { Random, Nuls, Overlong, Flood, HalfReply, OkInNoise };

}  // namespace

class TstGarbage : public QObject {
    Q_OBJECT
private slots:
    void dialogue_data();
    void dialogue();
    void inEveryState_data();
    void inEveryState();

private:
    // Everything held stays within its bounds.
    static void checkBounds(Rig &rig);
};

void TstGarbage::checkBounds(Rig &rig) {
    QVERIFY(rig.comm.bytesWaiting() <= ModemPort::kInBufferSize);
    const qsizetype held = rig.wiring.channel.held();
    QVERIFY2(held <= kReplyBound, qPrintable(QString::number(held)));
}

void TstGarbage::dialogue_data() {
    QTest::addColumn<QList<QByteArray>>("chunks");  // each arrives on its own
    QTest::addColumn<QString>("outcome");           // "ok", a failure reason, or "waiting"
    const QByteArray longLine(20'000, 'A');
    QTest::newRow("OK hidden in noise") << QList<QByteArray>{noise(3000, 1), "\x01zOKz\xff", noise(50, 2)} << "ok";
    QTest::newRow("OK after NULs") << QList<QByteArray>{QByteArray(5000, '\0'), "\r\nOK\r\n"} << "ok";
    QTest::newRow("OK split by a long wait") << QList<QByteArray>{noise(1500, 3) + "O", "K"} << "ok";
    QTest::newRow("code after an overlong line") << QList<QByteArray>{longLine, "\r\nBUSY\r\n"} << "BUSY";
    QTest::newRow("code split where the reply is cut")
        << QList<QByteArray>{noise(3000, 4) + "\r\nNO CAR", "RIER\r\n"} << "NO CARRIER";
    QTest::newRow("code at the end of an overlong line") << QList<QByteArray>{longLine + "ERROR\r\n"} << "waiting";
    QTest::newRow("code with a NUL") << QList<QByteArray>{QByteArray("\r\nERR\0OR\r\n", 10)} << "waiting";
    QTest::newRow("half a reply") << QList<QByteArray>{"\r\nNO CARR"} << "waiting";
    QTest::newRow("echo only") << QList<QByteArray>{"ATDT0;\r"} << "waiting";
    QTest::newRow("lower case") << QList<QByteArray>{"\r\nok\r\n"} << "waiting";
    QTest::newRow("random bytes") << QList<QByteArray>{noise(50'000, 5)} << "waiting";
}

void TstGarbage::dialogue() {
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QString, outcome);
    Rig rig;
    rig.start();
    // A wait of the channel alone, with no job of the engine's.
    ModemChannel &channel = rig.wiring.channel;
    std::optional<Outcome> got;
    channel.enqueue(oneWait(
        ModemJob::Kind::Test, [] { return Wait::ok(ModemChannel::kDialReplyMs); }, [&](const Outcome &o) { got = o; }));
    for (const QByteArray &chunk : chunks) {
        for (qsizetype at = 0; at < chunk.size() && !got; at += 4096) {
            rig.modem.sendRaw(chunk.mid(at, 4096));
            rig.clock.settle();
            QVERIFY(rig.comm.bytesWaiting() <= ModemPort::kInBufferSize);
            QVERIFY(channel.held() <= kReplyBound);
        }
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

void TstGarbage::inEveryState_data() {
    QTest::addColumn<State>("state");
    QTest::addColumn<QString>("status");  // how the state shows, to be sure of it
    QTest::addColumn<QString>("last");    // the command last sent, if it matters
    QTest::addColumn<int>("kind");

    struct Row {
        State state;
        const char *status, *last;
    };
    // Call-out 20 s, page 10 s, grace 1 min; the modem answers a dial after 5 s.
    const Row rows[] = {
        {State::Ready, "Waiting for Call.", ""},
        {State::CountingDown, "Calling in.... 19 Seconds.", ""},
        {State::NumberUnanswered, "Calling in.... 0 Seconds.", "ATDT0;"},
        {State::PageSeconds, "About to Page....", "ATDT0;"},
        {State::MessageUnanswered, "About to Page....", "ATDT1#;"},
        {State::BeforeHangUp, "Hanging Up....", "ATDT1#;"},
        {State::AfterHangUp, "Hanging Up....", "ATH;"},
        {State::Grace, "Grace Ends in....", "ATH;"},
        {State::TestNumberUnanswered, "Testing....", "ATDT0;"},
        {State::TestPause, "About to Page....", "ATDT0;"},
        {State::TestMessageUnanswered, "About to Page....", "ATDT123#;"},
        {State::TestBeforeHangUp, "Hanging Up....", "ATDT123#;"},
        {State::TestAfterHangUp, "Waiting for next call.", "ATH;"},
        {State::Suspended, "Klaxor! Suspended!", ""},
    };
    const std::pair<Kind, const char *> kinds[] = {
        {Kind::Random, "random"},          {Kind::Nuls, "NULs"},
        {Kind::Overlong, "overlong line"}, {Kind::Flood, "flood"},
        {Kind::HalfReply, "half reply"},   {Kind::OkInNoise, "OK in noise"},
    };
    for (const Row &r : rows)
        for (const auto &[kind, name] : kinds)
            QTest::addRow("%s, %s", wayTo(r.state).name, name)
                << r.state << QString(r.status) << QString(r.last) << int(kind);
}

void TstGarbage::inEveryState() {
    QFETCH(State, state);
    QFETCH(QString, status);
    QFETCH(QString, last);
    QFETCH(int, kind);
    Rig rig;
    FastSettle settle(rig);
    rig.modem.setDialDelayMs(5000);
    rig.start({{"callout", "20"}, {"grace", "1"}});

    reach(rig, state);
    if (QTest::currentTestFailed()) return;
    QVERIFY2(rig.engine.status().startsWith(status), qPrintable(rig.engine.status()));
    if (!last.isEmpty()) QCOMPARE(rig.commands().value(rig.commands().size() - 1), last);

    auto send = [&rig](const QByteArray &bytes) {
        for (qsizetype at = 0; at < bytes.size(); at += 4096) {
            rig.modem.sendRaw(bytes.mid(at, 4096));
            rig.clock.settle();
            checkBounds(rig);
        }
    };
    switch (Kind(kind)) {
    case Kind::Random: send(noise(20'000, 11)); break;
    case Kind::Nuls: send(QByteArray(8000, '\0') + "\r\n" + QByteArray(100, '\0')); break;
    case Kind::Overlong: send(QByteArray(30'000, '7') + "\r\n"); break;
    case Kind::HalfReply: send("\r\nNO CARR"); break;
    case Kind::OkInNoise: send(noise(2000, 12) + "OK" + noise(2000, 13)); break;
    case Kind::Flood:
        // 100 kB in every second of a minute, through the real pty.
        for (int second = 0; second < 60 && !QTest::currentTestFailed(); ++second) {
            send(noise(100'000, quint32(100 + second)));
            rig.seconds(1);
        }
        break;
    }
    if (QTest::currentTestFailed()) return;

    // Whatever the garbage set going (a call, a page cut short) runs out.
    if (state == State::Suspended) rig.engine.enable();
    for (int step = 0; step < 100; ++step) {
        rig.seconds(10);
        checkBounds(rig);
        if (rig.engine.phase() == Engine::Phase::Waiting && !EngineProbe(rig.engine).jobRunning()) break;
    }
    QVERIFY2(rig.engine.phase() == Engine::Phase::Waiting && !EngineProbe(rig.engine).jobRunning(),
             qPrintable(rig.engine.status()));
    QVERIFY2(QStringList({"Waiting for Call.", "Waiting for next call."}).contains(rig.engine.status()),
             qPrintable(rig.engine.status()));
    QCOMPARE(rig.comm.receiveThreshold(), 1);

    // The next call pages on schedule.
    rig.modem.clearCommands();
    rig.ring();
    QVERIFY(rig.log.last().startsWith("Call recieved"));
    const qint64 call = rig.clock.elapsedMs();
    rig.clock.advance(19'999);
    QVERIFY(rig.commands().isEmpty());
    rig.clock.advance(1);
    QCOMPARE(rig.commands(), QStringList{"ATDT0;"});
    QCOMPARE(rig.commandAt(0) - call, 20'000);
    rig.seconds(30);
    QCOMPARE(rig.commands().size(), 3);
    QCOMPARE(rig.commands()[1], QStringLiteral("ATDT%1#;").arg(EngineProbe(rig.engine).pageCounter()));
    QCOMPARE(rig.commands()[2], QString("ATH;"));
    QCOMPARE(rig.engine.phase(), Engine::Phase::Grace);
}

QTEST_MAIN(TstGarbage)
#include "tst_garbage.moc"
