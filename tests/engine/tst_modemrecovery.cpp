// A modem that stays silent through the probe's own steps climbs the
// recovery ladder, on the virtual clock and a simulated modem: the reset
// and the power cycle replaced, the sysfs and /dev/serial trees made here.
#include "lines/callsource.h"
#include "lines/modem/modemrecovery.h"
#include "support/rig.h"
#include "support/usbtree.h"

#include <QSignalSpy>
#include <QtTest>

using namespace klaxor;
using namespace klaxor::test;
using namespace Qt::StringLiterals;

namespace {

class FakeResetter final : public UsbResetter {
public:
    bool reset(const UsbDevice &device, QString *error) override {
        resets << QStringLiteral("%1/%2").arg(device.bus).arg(device.device);
        if (then) then();
        if (!works) *error = u"Operation not permitted"_s;
        return works;
    }
    bool works = true;
    std::function<void()> then;
    QStringList resets;
};

// Ends after ten seconds on the clock, as a command would.
class FakeCycler final : public PowerCycler {
public:
    explicit FakeCycler(Clock &clock) : timer_(clock.createTimer(this)) {
        timer_->setSingleShot(true);
        connect(timer_, &Timer::timeout, this, [this] { emit finished(Phrase(u"exit status 0"_s), true); });
    }
    void start(const QString &commandLine) override {
        started << commandLine;
        timer_->start(10'000);
    }
    QStringList started;

private:
    Timer *timer_;
};

// A line beside the modem that hears a call while the modem is silent.
class OtherLine final : public CallSource {
public:
    QString kind() const override { return u"other"_s; }
    Health health() const override { return Health::Up; }
    Phrase why() const override { return {}; }
};

QStringList words(const Rig &rig) {
    QStringList out;
    for (const Event &e : rig.events)
        if (e.word.startsWith(u"modem-")) out << e.word;
    return out;
}

// The simulated modem's pty as a USB stick: "5" for /dev/pts/5.
QString usbLayout(const sim::SimModem &modem) {
    return QFileInfo(modem.slavePath()).fileName() + u"|1e0e|9001|SN1|02|usb-Sim_Modem_SN1-if02||2"_s;
}

}  // namespace

class TstModemRecovery : public QObject {
    Q_OBJECT
private slots:
    void init();
    void climbs_data();
    void climbs();
    void anAnswerEndsIt();
    void followedToANewName();
    void aNewNameThatDoesNotOpen();
    void aCallMeanwhileWaitsForTheModem_data();
    void aCallMeanwhileWaitsForTheModem();
    void gaveUpPagesAsEver();
    void skippedWhileItWaits();

private:
    // The rig with the fakes in place; the modem silent from the next probe.
    void silence(bool usb, const QString &powerCycle);
    // Until the probe's own steps are done and the ladder has begun.
    void untilTheLadder();
    // A call on the other line, counted down to its end while the ladder climbs.
    void callCountedDown(OtherLine &line);
    // The dials of the pager's number the modem was sent.
    int pageDials() const { return int(rig_->commands().count(u"ATDT5551234;"_s)); }

    std::unique_ptr<Rig> rig_;
    std::unique_ptr<QTemporaryDir> root_;
    FakeResetter *resetter_ = nullptr;
    FakeCycler *cycler_ = nullptr;
};

void TstModemRecovery::init() {
    rig_ = Rig::ready({{"probe", "600"}, {"callout", "20"}, {"number", "5551234"}});
    root_ = std::make_unique<QTemporaryDir>();
    QVERIFY(root_->isValid());
    rig_->events.clear();
}

void TstModemRecovery::silence(bool usb, const QString &powerCycle) {
    layUsbTree(root_->path(), usb ? QStringList{usbLayout(rig_->modem)} : QStringList{});
    linkAt(rig_->modem.slavePath(), root_->path() + u"/dev/serial/by-id/usb-Sim_Modem_SN1-if02"_s);
    auto resetter = std::make_unique<FakeResetter>();
    resetter_ = resetter.get();
    cycler_ = new FakeCycler(rig_->clock);
    rig_->wiring.useRecovery(std::move(resetter), cycler_, usbFolders(root_->path()));
    cycler_->setParent(rig_->wiring.recovery.get());
    rig_->store.write("powercycle", powerCycle);
    rig_->wiring.loadEventSettings();
    // The probe that answers takes the trail.
    rig_->seconds(600);
    QVERIFY(rig_->engine.isListening());
    rig_->modem.setSilent(true);
}

void TstModemRecovery::untilTheLadder() {
    // The next probe, the set-up again, the reopen: about 611 s.
    rig_->seconds(620);
    QCOMPARE(words(*rig_).value(0), u"modem-silent"_s);
}

void TstModemRecovery::climbs_data() {
    QTest::addColumn<bool>("usb");
    QTest::addColumn<QString>("powerCycle");
    QTest::addColumn<QStringList>("climbed");    // the events of one climb
    QTest::addColumn<QStringList>("skipsSaid");  // log lines of the steps skipped
    QTest::newRow("a USB modem and a command")
        << true << "uhubctl -a cycle" << QStringList{"modem-reset", "modem-power-cycled", "modem-recovery-gave-up"}
        << QStringList{};
    QTest::newRow("no command") << true << "" << QStringList{"modem-reset", "modem-recovery-gave-up"}
                                << QStringList{"No power-cycle command set"};
    QTest::newRow("a port on no USB device")
        << false << "uhubctl -a cycle" << QStringList{"modem-power-cycled", "modem-recovery-gave-up"}
        << QStringList{"No USB reset: " + QString()};
    QTest::newRow("neither") << false << "" << QStringList{"modem-recovery-gave-up"}
                             << QStringList{"No USB reset: ", "No power-cycle command set"};
}

void TstModemRecovery::climbs() {
    QFETCH(bool, usb);
    QFETCH(QString, powerCycle);
    QFETCH(QStringList, climbed);
    QFETCH(QStringList, skipsSaid);
    silence(usb, powerCycle);
    QSignalSpy opened(&rig_->comm, &ModemPort::opened);
    untilTheLadder();
    // Each step is given a minute (and the command its ten seconds) to bring it back.
    rig_->seconds(3 * 60);
    QCOMPARE(words(*rig_).join(u" "), (QStringList{"modem-silent"} + climbed).join(u" "));
    for (const QString &skip : skipsSaid) QCOMPARE(rig_->log.filter(skip).size(), 1);
    if (!usb) QCOMPARE(rig_->log.filter("No USB reset: " + rig_->modem.slavePath() + " is no USB device").size(), 1);
    QCOMPARE(resetter_->resets.size(), usb ? 1 : 0);
    QCOMPARE(cycler_->started, powerCycle.isEmpty() ? QStringList{} : QStringList{powerCycle});
    // The port closed for each step and opened again where it was.
    const int steps = int(resetter_->resets.size() + cycler_->started.size());
    QCOMPARE(opened.size(), 1 + steps);  // the probe's own reopen, then each step's
    QCOMPARE(rig_->log.filter("Modem lost"), QStringList{});
    QCOMPARE(rig_->log.filter("Modem recovery gave up").size(), 1);
    QVERIFY(!rig_->engine.isListening());

    // Nothing more for the hour; then the probe's steps and the ladder again.
    rig_->events.clear();
    rig_->seconds(3600 - 3 * 60 - 10);
    QCOMPARE(words(*rig_), QStringList{});
    rig_->seconds(10 * 60);
    QCOMPARE(words(*rig_), climbed);  // no second "silent": it never answered
    QCOMPARE(resetter_->resets.size(), usb ? 2 : 0);
}

void TstModemRecovery::anAnswerEndsIt() {
    silence(true, u"uhubctl -a cycle"_s);
    QSignalSpy recovering(rig_->wiring.recovery.get(), &ModemRecovery::recoveringChanged);
    resetter_->then = [this] {
        QVERIFY(rig_->wiring.recovery->recovering());
        rig_->modem.setSilent(false);
    };
    untilTheLadder();
    rig_->seconds(60);
    QCOMPARE(recovering.size(), 2);
    QCOMPARE(recovering.at(0).at(0).toBool(), true);
    QCOMPARE(recovering.at(1).at(0).toBool(), false);
    QCOMPARE(words(*rig_), (QStringList{"modem-silent", "modem-reset", "modem-back"}));
    QVERIFY(rig_->engine.isListening());
    QCOMPARE(rig_->wiring.recovery->ladder().state(), RecoveryLadder::State::Idle);
    // Two hours on: no step more, and the usual probes answered.
    rig_->seconds(7200);
    QCOMPARE(words(*rig_), (QStringList{"modem-silent", "modem-reset", "modem-back"}));
    QVERIFY(cycler_->started.isEmpty());
}

void TstModemRecovery::followedToANewName() {
    silence(true, {});
    sim::SimModem &after = rig_->addModem();
    const QString before = rig_->modem.slavePath();
    // The reset brings the stick back on another tty, its by-id link with it.
    resetter_->then = [&] {
        layUsbTree(root_->path(), {usbLayout(after)});
        linkAt(after.slavePath(), root_->path() + u"/dev/serial/by-id/usb-Sim_Modem_SN1-if02"_s);
    };
    untilTheLadder();
    rig_->seconds(30);
    QCOMPARE(rig_->log.filter("Modem " + before + " found again as " + after.slavePath()).size(), 1);
    QCOMPARE(QFileInfo(rig_->wiring.channel.devicePath()).canonicalFilePath(),
             QFileInfo(after.slavePath()).canonicalFilePath());
    QVERIFY(after.commands().size() > 0);
    QVERIFY(rig_->engine.isListening());
    QCOMPARE(words(*rig_), (QStringList{"modem-silent", "modem-reset", "modem-back"}));
}

void TstModemRecovery::aNewNameThatDoesNotOpen() {
    silence(true, {});
    const QString before = rig_->modem.slavePath();
    const QString nowhere = root_->path() + u"/dev/serial"_s;  // a folder: no port opens there
    resetter_->then = [&] {
        layUsbTree(root_->path(), {});
        linkAt(nowhere, root_->path() + u"/dev/serial/by-id/usb-Sim_Modem_SN1-if02"_s);
    };
    untilTheLadder();
    rig_->seconds(RecoveryLadder::kComeBackMs / 1000 + 1);
    QCOMPARE(rig_->log.filter("found again as").size(), 1);
    // Open again where it was at once: no loss for the engine to retry.
    QVERIFY(rig_->wiring.channel.isOpen());
    QCOMPARE(rig_->wiring.channel.devicePath(), before);
    rig_->modem.setSilent(false);
    rig_->seconds(60);
    QVERIFY(rig_->engine.isListening());
    QCOMPARE(words(*rig_), (QStringList{"modem-silent", "modem-reset", "modem-back"}));
}

void TstModemRecovery::callCountedDown(OtherLine &line) {
    rig_->engine.addCallSource(&line);
    emit line.callBegan(u"c1"_s);
    QCOMPARE(rig_->engine.state(), Engine::State::CountingDown);
    rig_->seconds(21);
}

void TstModemRecovery::aCallMeanwhileWaitsForTheModem_data() {
    QTest::addColumn<QString>("backAfter");    // the step after which the modem answers
    QTest::addColumn<QStringList>("climbed");  // the ladder's events before the answer
    QTest::newRow("back after the reset") << "modem-reset" << QStringList{"modem-reset"};
    QTest::newRow("a long recovery: back after the power cycle")
        << "modem-power-cycled" << QStringList{"modem-reset", "modem-power-cycled"};
}

// A call heard on another line while the modem is brought back is paged
// once the modem answers, with no attempt spent meanwhile.
void TstModemRecovery::aCallMeanwhileWaitsForTheModem() {
    QFETCH(QString, backAfter);
    QFETCH(QStringList, climbed);
    silence(true, u"uhubctl -a cycle"_s);
    untilTheLadder();
    OtherLine line;
    callCountedDown(line);
    const qint64 waitedFrom = rig_->clock.elapsedMs();
    QCOMPARE(rig_->engine.state(), Engine::State::LineWait);
    QCOMPARE(rig_->engine.status(), u"Page waiting for the line: modem recovery under way."_s);
    QCOMPARE(rig_->log.filter("Page waits for the line (modem recovery under way)").size(), 1);
    QVERIFY(rig_->engine.canSkip());
    for (int s = 0; s < 600 && !words(*rig_).contains(backAfter); ++s) rig_->seconds(1);
    QCOMPARE(words(*rig_).join(u" "), (QStringList{"modem-silent"} + climbed).join(u" "));
    QCOMPARE(rig_->engine.state(), Engine::State::LineWait);
    QCOMPARE(pageDials(), 0);
    QVERIFY(rig_->eventsNamed(u"page-failed").isEmpty());

    rig_->modem.setSilent(false);
    rig_->seconds(120);
    QCOMPARE(words(*rig_).join(u" "), (QStringList{"modem-silent"} + climbed + QStringList{"modem-back"}).join(u" "));
    QCOMPARE(pageDials(), 1);
    QCOMPARE(rig_->eventsNamed(u"paged").size(), 1);
    QCOMPARE(rig_->eventsNamed(u"paged").first().attempt, 1);
    QVERIFY(rig_->eventsNamed(u"page-failed").isEmpty());
    QCOMPARE(rig_->engine.state(), Engine::State::Grace);
    if (climbed.size() > 1) QVERIFY(rig_->clock.elapsedMs() - waitedFrom > 60'000);
}

// The ladder giving up lets the page try, and fail, as on any silent
// modem: three attempts counted, then "gave up", for a fallback to take.
void TstModemRecovery::gaveUpPagesAsEver() {
    silence(true, {});
    untilTheLadder();
    OtherLine line;
    callCountedDown(line);
    QCOMPARE(rig_->engine.state(), Engine::State::LineWait);
    qsizetype gaveUpAt = -1;
    for (int s = 0; s < 120 && gaveUpAt < 0; ++s) {
        rig_->seconds(1);
        gaveUpAt = rig_->log.indexOf(QRegularExpression(u".*Modem recovery gave up.*"_s));
    }
    QVERIFY(gaveUpAt >= 0);
    QVERIFY(rig_->eventsNamed(u"page-failed").isEmpty());
    rig_->seconds(15 * 60);
    const QList<Event> failed = rig_->eventsNamed(u"page-failed");
    QCOMPARE(failed.size(), CallCycle::kAttempts);
    for (int i = 0; i < failed.size(); ++i) QCOMPARE(failed.at(i).attempt, i + 1);
    QCOMPARE(rig_->eventsNamed(u"gave-up").size(), 1);
    QCOMPARE(rig_->eventsNamed(u"paged").size(), 0);
    QCOMPARE(rig_->engine.state(), Engine::State::Waiting);
    // Every attempt after the ladder's "gave up".
    QVERIFY(rig_->log.indexOf(QRegularExpression(u".*Page failed \\(.*"_s)) > gaveUpAt);
}

// Skip while the page waits for the modem ends the call unpaged, as in a retry wait.
void TstModemRecovery::skippedWhileItWaits() {
    silence(true, u"uhubctl -a cycle"_s);
    untilTheLadder();
    OtherLine line;
    callCountedDown(line);
    QCOMPARE(rig_->engine.state(), Engine::State::LineWait);
    rig_->engine.skip();
    QCOMPARE(rig_->engine.state(), Engine::State::Waiting);
    QCOMPARE(rig_->eventsNamed(u"skipped").size(), 1);
    rig_->modem.setSilent(false);
    rig_->seconds(120);
    QCOMPARE(words(*rig_).last(), u"modem-back"_s);
    QCOMPARE(pageDials(), 0);
    QVERIFY(rig_->eventsNamed(u"paged").isEmpty());
    QVERIFY(rig_->eventsNamed(u"page-failed").isEmpty());
}

QTEST_GUILESS_MAIN(TstModemRecovery)
#include "tst_modemrecovery.moc"
