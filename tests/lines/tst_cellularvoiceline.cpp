// The cellular modem as the modem's page line, over the simulated cellular
// modem on a real pseudo-terminal, time moved by the virtual clock: the
// message keyed only once the far end has answered, a phone rung for its
// time, and the dial refusals a fallback line takes, each with its reason.
#include "lines/modem/cellularline.h"
#include "lines/modem/cellularvoiceline.h"
#include "modem/modemport.h"
#include "simmodem.h"
#include "support/virtualclock.h"

#include <QtTest>

#include <optional>

using namespace klaxor;
using namespace klaxor::test;
using klaxor::sim::CallState;
using klaxor::sim::CellularConfig;
using klaxor::sim::SimModem;

namespace {

// Members are built in the order they are declared, and each object that takes a reference takes
// it to one above it: the clock first, then the simulator, the port, the channel and the lines.
// Reordering them would bind references to objects not yet built.
struct Bench {
    explicit Bench(const CellularConfig &config = {}) {
        sim.setCellular(config);
        sim.setEcho(true);
        // The two functions read the port's byte totals afresh at each call, so the simulator sees
        // current counts rather than those at the time of opening.
        QObject::connect(&port, &ModemPort::opened, [this] {
            sim.setPeer({[this] { return port.totalWritten(); }, [this] { return port.totalRead(); }});
        });
        clock.setSettle([this] { sim::settleIo(sim); });
        QObject::connect(&line, &PageLine::finished, [this](const PageResult &r) { results.append(r); });
        QObject::connect(&line, &PageLine::stepped, [this](PageLine::Step s) { steps.append(s); });
        QObject::connect(&line, &PageLine::freed, [this] { ++freed; });
        QObject::connect(&sim, &SimModem::toneKeyed, [this](char d) { tones.append(QChar::fromLatin1(d)); });
    }
    bool ready() {
        // Opening the port is not enough: the cellular line must reach Ready, have a health
        // reading and leave the channel idle, or a page's first command could meet start-up
        // commands still under way. The limit of 60 s is virtual time.
        return channel.open() && clock.advanceUntil(
                                     [this] {
                                         return cellular.state() == CellularLine::State::Ready && cellular.health() &&
                                                channel.idle();
                                     },
                                     60'000);
    }
    // Runs one page to its very end. It waits for freed, not finished, so the hang-up is over
    // before a test looks at the commands or the call state. No value means the line was not freed
    // within 300 s of virtual time. If it was freed without any result, value(0) gives a default
    // PageResult instead of failing.
    std::optional<PageResult> page(const PageOrder &order) {
        results.clear();
        steps.clear();
        freed = 0;
        line.start(order);
        if (!clock.advanceUntil([this] { return freed > 0; }, 300'000)) return std::nullopt;
        return results.value(0);
    }
    int sent(const QByteArray &start) const {
        // Matches by prefix and counts from the start of the bench, so page() does not reset it.
        return int(std::count_if(sim.commands().begin(), sim.commands().end(),
                                 [&](const SimModem::Command &c) { return c.text.startsWith(start); }));
    }

    VirtualClock clock;
    SimModem sim{clock};
    ModemPort port{[this](int) { return sim.slavePath(); }};
    ModemChannel channel{clock, port};
    LineChoice choice;
    // The choice is read through a function, so the line sees the bench's own member and not a
    // copy made here.
    CellularLine cellular{clock, channel, [this] { return choice; }};
    CellularVoiceLine line{channel, cellular};
    QList<PageResult> results;
    QList<PageLine::Step> steps;
    int freed = 0;
    QString tones;
};

PageOrder order(PageOrder::Kind kind, const QString &message = QStringLiteral("12#")) {
    PageOrder o;
    o.kind = kind;
    // Written with spaces on purpose of the check below: the dial command is expected as
    // ATD+447700900123; without them.
    o.number = QStringLiteral("+44 7700 900123");
    o.message = message;
    o.pauseSeconds = 2;
    o.ringSeconds = 20;
    return o;
}

}  // namespace

class TstCellularVoiceLine : public QObject {
    Q_OBJECT
private slots:
    void pageKeyedAfterTheAnswer();
    void phoneRungForItsTime_data();
    void phoneRungForItsTime();
    void dialRefused_data();
    void dialRefused();
    void releaseHangsUp();
};

void TstCellularVoiceLine::pageKeyedAfterTheAnswer() {
    CellularConfig config;
    config.answerMs = 15'000;
    Bench b(config);
    QVERIFY(b.ready());
    // Stays -1 if no Answered step comes, which makes the difference below negative and fails the
    // check.
    qint64 answeredAt = -1;
    QObject::connect(&b.line, &PageLine::stepped, [&](PageLine::Step s) {
        if (s == PageLine::Step::Answered) answeredAt = b.clock.elapsedMs();
    });
    // Taken after ready(), as bringing the modem up has already moved the virtual clock.
    const qint64 start = b.clock.elapsedMs();
    const auto r = b.page(order(PageOrder::Kind::Message));
    QVERIFY(r);
    QVERIFY2(r->ok() && r->made, qPrintable(r->said.source()));
    QCOMPARE(b.tones, QString("12#"));
    QVERIFY(answeredAt - start >= 15'000);
    // The whole list is compared, so a step missing, repeated or out of order fails, such as Made
    // told before Answered.
    QCOMPARE(b.steps, (QList<PageLine::Step>{PageLine::Step::Dialling, PageLine::Step::Answered, PageLine::Step::Made,
                                             PageLine::Step::HangingUp}));
    QCOMPARE(b.sent("ATD+447700900123;"), 1);
    QCOMPARE(b.sent("AT+CHUP"), 1);
    QCOMPARE(b.sim.callState(), CallState::None);
    QVERIFY(!b.line.holdsLine());
}

void TstCellularVoiceLine::phoneRungForItsTime_data() {
    QTest::addColumn<qint64>("answerMs");  // the far end's
    // Ten minutes is beyond both the order's 20 s of ringing and the 300 s that page() waits, so
    // this row passes only if the line ends the call itself.
    QTest::newRow("not answered") << qint64(600'000);
    // Answered after 5 s, inside the 20 s of ringing: the page still counts as made, and nothing
    // may be keyed to whoever picked up.
    QTest::newRow("answered") << qint64(5'000);
}

void TstCellularVoiceLine::phoneRungForItsTime() {
    QFETCH(qint64, answerMs);
    CellularConfig config;
    config.answerMs = answerMs;
    Bench b(config);
    QVERIFY(b.ready());
    const auto r = b.page(order(PageOrder::Kind::Phone));
    QVERIFY(r);
    QVERIFY2(r->ok() && r->made, qPrintable(r->said.source()));
    QVERIFY(b.tones.isEmpty());
    QCOMPARE(b.sim.callState(), CallState::None);
}

void TstCellularVoiceLine::dialRefused_data() {
    QTest::addColumn<bool>("voice");
    QTest::addColumn<int>("registration");
    QTest::addColumn<int>("reason");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("said");
    // Registration is the same 1 that works elsewhere as voice is switched off alone, so the
    // refusal comes from the modem's reply, and its error number 4 is kept as the code.
    QTest::newRow("a data-only stick") << false << 1 << int(PageResult::Reason::Refused) << 4
                                       << "+CME ERROR: 4 (operation not supported)";
    // Here voice works but registration is 2. The reason is again Refused, yet the code is 0, as
    // no error number came from the modem: only the text tells the two rows apart.
    QTest::newRow("no network") << true << 2 << int(PageResult::Reason::Refused) << 0 << "no network: searching";
}

void TstCellularVoiceLine::dialRefused() {
    QFETCH(bool, voice);
    QFETCH(int, registration);
    QFETCH(int, reason);
    QFETCH(int, code);
    QFETCH(QString, said);
    CellularConfig config;
    config.voice = voice;
    config.registration = registration;
    Bench b(config);
    // A modem that cannot place the call still has to come up as Ready; the refusal belongs to the
    // page, not to the start-up.
    QVERIFY(b.ready());
    const auto r = b.page(order(PageOrder::Kind::Message));
    QVERIFY(r);
    QCOMPARE(int(r->reason), reason);
    QCOMPARE(r->code, code);
    QCOMPARE(r->said.source(), said);
    QVERIFY(!r->made);
    QVERIFY(b.tones.isEmpty());
    QCOMPARE(b.sim.callState(), CallState::None);
}

void TstCellularVoiceLine::releaseHangsUp() {
    CellularConfig config;
    // Longer than the two waits of 60 s below together, so the far end cannot answer before the
    // release.
    config.answerMs = 600'000;
    Bench b(config);
    QVERIFY(b.ready());
    b.line.start(order(PageOrder::Kind::Message));
    // Releasing before the simulator has a call would leave nothing to hang up, and the test would
    // prove nothing about AT+CHUP.
    QVERIFY(b.clock.advanceUntil([&b] { return b.sim.callState() == CallState::Dialling; }, 60'000));
    b.line.release();
    QVERIFY(b.clock.advanceUntil([&b] { return b.freed > 0; }, 60'000));
    // The cancelled page must report once, not a second time when the hang-up completes.
    QCOMPARE(b.results.size(), 1);
    QCOMPARE(b.results.front().reason, PageResult::Reason::Cancelled);
    QCOMPARE(b.sim.callState(), CallState::None);
    QVERIFY(b.sent("AT+CHUP") >= 1);
    QVERIFY(!b.line.holdsLine());
}

QTEST_GUILESS_MAIN(TstCellularVoiceLine)
#include "tst_cellularvoiceline.moc"
