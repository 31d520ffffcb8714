// The recovery of a silent modem on the virtual clock: its steps in order,
// each at most once an interval, skipped where they cannot run, "gave up"
// and the hourly retry, and the port followed to its new name, on fake
// sysfs and /dev trees.
#include "lines/modem/recoveryladder.h"
#include "support/usbtree.h"
#include "support/virtualclock.h"

#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace klaxor;

namespace {

// Every effect, in order, as one word each.
struct Recorder : RecoveryActions {
    QStringList done;
    void closePort() override { done << QStringLiteral("close"); }
    void openPort(const QString &device) override { done << QStringLiteral("open ") + QFileInfo(device).fileName(); }
    void startOver() override { done << QStringLiteral("start over"); }
};

struct FakeResetter : UsbResetter {
    QStringList *done = nullptr;
    bool works = true;
    std::function<void()> then;  // what the device does once reset
    bool reset(const UsbDevice &device, QString *error) override {
        *done << QStringLiteral("reset %1/%2").arg(device.bus).arg(device.device);
        if (then) then();
        if (!works) *error = QStringLiteral("Permission denied");
        return works;
    }
};

class FakeCycler : public PowerCycler {
public:
    QStringList *done = nullptr;
    bool pending = false;
    void start(const QString &commandLine) override {
        *done << QStringLiteral("cycle ") + commandLine;
        pending = true;
    }
    void end(bool ok) {
        pending = false;
        emit finished(Phrase(ok ? QStringLiteral("exit status 0") : QStringLiteral("exit status 1")), ok);
    }
};

}  // namespace

class TstRecoveryLadder : public QObject {
    Q_OBJECT
private slots:
    void init();
    void order_data();
    void order();
    void rateLimits_data();
    void rateLimits();
    void gaveUpAndRetriedHourly();
    void anAnswerEndsIt_data();
    void anAnswerEndsIt();
    void anotherPortAnswers();
    void followedToANewName_data();
    void followedToANewName();

private:
    QString dev(const QString &tty) const { return root_->path() + QStringLiteral("/dev/") + tty; }
    // Moves the clock on until the ladder rests: gave up, or settled after an
    // answer; a running command ends as the row says.
    void climbToTheTop(bool commandOk = true);

    std::unique_ptr<QTemporaryDir> root_;
    std::unique_ptr<test::VirtualClock> clock_;
    Recorder actions_;
    FakeResetter resetter_;
    std::unique_ptr<FakeCycler> cycler_;
    std::unique_ptr<RecoveryLadder> ladder_;
};

void TstRecoveryLadder::init() {
    root_ = std::make_unique<QTemporaryDir>();
    QVERIFY(root_->isValid());
    test::layUsbTree(root_->path(), {QStringLiteral("ttyACM0|1e0e|9001|SN1|02|usb-Modem_SN1-if02|pci-0:2:1.2|2")});
    clock_ = std::make_unique<test::VirtualClock>();
    actions_.done.clear();
    resetter_ = {};
    resetter_.done = &actions_.done;
    cycler_ = std::make_unique<FakeCycler>();
    cycler_->done = &actions_.done;
    ladder_ = std::make_unique<RecoveryLadder>(*clock_, actions_, resetter_, *cycler_, test::usbFolders(root_->path()));
    connect(ladder_.get(), &RecoveryLadder::logLine, this, [this](const Phrase &text, const QString &word) {
        actions_.done << (word.isEmpty() ? QStringLiteral("log ") + text.source().trimmed()
                                         : QStringLiteral("event ") + word);
    });
}

void TstRecoveryLadder::climbToTheTop(bool commandOk) {
    for (int i = 0; i < 20; ++i) {
        if (ladder_->state() == RecoveryLadder::State::GaveUp || ladder_->state() == RecoveryLadder::State::Idle)
            return;
        if (cycler_->pending) {
            cycler_->end(commandOk);
            continue;
        }
        const qint64 due = clock_->nextDueInMs();
        QVERIFY(due >= 0);
        clock_->advance(due);
    }
    QFAIL("the ladder never came to rest");
}

void TstRecoveryLadder::order_data() {
    QTest::addColumn<QString>("tty");
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("resetWorks");
    QTest::addColumn<bool>("commandOk");
    QTest::addColumn<QStringList>("done");
    const QStringList gaveUp{QStringLiteral("event modem-recovery-gave-up")};
    QTest::newRow("a USB modem and a command") << "ttyACM0"
                                               << "uhubctl -a cycle" << true << true
                                               << QStringList{"close",
                                                              "reset 1/6",
                                                              "event modem-reset",
                                                              "open ttyACM0",
                                                              "close",
                                                              "cycle uhubctl -a cycle",
                                                              "event modem-power-cycled",
                                                              "open ttyACM0"} +
                                                      gaveUp;
    QTest::newRow("the reset refused, the command failing")
        << "ttyACM0"
        << "cycle-it" << false << false
        << QStringList{"close", "reset 1/6",      "event modem-reset",        "open ttyACM0",
                       "close", "cycle cycle-it", "event modem-power-cycled", "open ttyACM0"} +
               gaveUp;
    QTest::newRow("no command") << "ttyACM0"
                                << "" << true << true
                                << QStringList{"close", "reset 1/6", "event modem-reset", "open ttyACM0",
                                               "log No power-cycle command set"} +
                                       gaveUp;
    QTest::newRow("a port on no USB device")
        << "ttyS0"
        << "cycle-it" << true << true
        << QStringList{"log No USB reset: %1 is no USB device", "close", "cycle cycle-it", "event modem-power-cycled",
                       "open ttyS0"} +
               gaveUp;
    QTest::newRow("neither") << "ttyS0"
                             << "" << true << true
                             << QStringList{"log No USB reset: %1 is no USB device", "log No power-cycle command set"} +
                                    gaveUp;
}

void TstRecoveryLadder::order() {
    QFETCH(QString, tty);
    QFETCH(QString, command);
    QFETCH(bool, resetWorks);
    QFETCH(bool, commandOk);
    QFETCH(QStringList, done);
    resetter_.works = resetWorks;
    ladder_->setPowerCycleCommand(command);
    ladder_->answered(dev(tty));
    ladder_->stillSilent(dev(tty));
    // Asked again while it climbs: nothing more.
    ladder_->stillSilent(dev(tty));
    climbToTheTop(commandOk);
    // The log lines name no placeholder once filled.
    for (QString &d : done) d.replace(QStringLiteral("%1"), QString());
    for (QString &d : actions_.done) d.replace(dev(tty), QString());
    QCOMPARE(actions_.done, done);
    QCOMPARE(ladder_->state(), RecoveryLadder::State::GaveUp);
}

void TstRecoveryLadder::rateLimits_data() {
    QTest::addColumn<int>("minutes");
    QTest::addColumn<int>("againAfterSeconds");  // from the first reset to the second silence
    QTest::addColumn<int>("heldSeconds");        // how long the second reset then waits

    // The first recovery: the reset brings it back at once.
    QTest::newRow("silent again at once: held the whole interval") << 15 << 10 << 15 * 60 - 10;
    QTest::newRow("silent again after 10 minutes: held 5") << 15 << 600 << 300;
    QTest::newRow("after the interval: not held") << 15 << 15 * 60 << 0;
    QTest::newRow("a minute's interval") << 1 << 30 << 30;
    QTest::newRow("a day's interval") << 1440 << 3600 << 1440 * 60 - 3600;
}

void TstRecoveryLadder::rateLimits() {
    QFETCH(int, minutes);
    QFETCH(int, againAfterSeconds);
    QFETCH(int, heldSeconds);
    ladder_->setIntervalMinutes(minutes);
    ladder_->setPowerCycleCommand(QStringLiteral("cycle-it"));
    QList<qint64> resets, cycles;
    resetter_.then = [&] { resets << clock_->elapsedMs(); };
    ladder_->answered(dev(QStringLiteral("ttyACM0")));
    ladder_->stillSilent(dev(QStringLiteral("ttyACM0")));
    QCOMPARE(resets.size(), 1);
    clock_->advance(RecoveryLadder::kComeBackMs);
    QCOMPARE(actions_.done.last(), QStringLiteral("open ttyACM0"));
    ladder_->answered(dev(QStringLiteral("ttyACM0")));
    QCOMPARE(ladder_->state(), RecoveryLadder::State::Idle);
    clock_->advance(qint64(againAfterSeconds) * 1000 - RecoveryLadder::kComeBackMs);

    ladder_->stillSilent(dev(QStringLiteral("ttyACM0")));
    if (heldSeconds == 0) {
        QCOMPARE(resets.size(), 2);
        return;
    }
    QCOMPARE(ladder_->state(), RecoveryLadder::State::Held);
    // No other step jumps the queue meanwhile.
    QCOMPARE(ladder_->nextStep(), RecoveryLadder::Step::UsbReset);
    clock_->advance(qint64(heldSeconds) * 1000 - 1);
    QCOMPARE(resets.size(), 1);
    QVERIFY(!actions_.done.contains(QStringLiteral("cycle cycle-it")));
    clock_->advance(1);
    QCOMPARE(resets.size(), 2);
    QCOMPARE(resets[1] - resets[0], qint64(minutes) * 60'000);

    // The power cycle, which never ran, is not held; a second one is.
    climbToTheTop();
    QCOMPARE(actions_.done.count(QStringLiteral("cycle cycle-it")), 1);
    QCOMPARE(ladder_->state(), RecoveryLadder::State::GaveUp);
}

void TstRecoveryLadder::gaveUpAndRetriedHourly() {
    using O = RecoveryLadder::Outlook;
    QList<O> outlooks;
    connect(ladder_.get(), &RecoveryLadder::outlookChanged, this, [&](O o) { outlooks << o; });
    ladder_->setPowerCycleCommand(QStringLiteral("cycle-it"));
    ladder_->answered(dev(QStringLiteral("ttyACM0")));
    ladder_->stillSilent(dev(QStringLiteral("ttyACM0")));
    // Coming back from the first step until "gave up".
    QCOMPARE(ladder_->outlook(), O::ComingBack);
    climbToTheTop();
    QCOMPARE(outlooks, (QList<O>{O::ComingBack, O::GivenUp}));
    QCOMPARE(actions_.done.count(QStringLiteral("event modem-recovery-gave-up")), 1);
    const qint64 gaveUpAt = clock_->elapsedMs();
    actions_.done.clear();

    // Nothing until the hour is out; then the health's steps first.
    clock_->advance(RecoveryLadder::kRetryMs - 1);
    QVERIFY(actions_.done.isEmpty());
    clock_->advance(1);
    QCOMPARE(actions_.done, QStringList{QStringLiteral("start over")});
    QCOMPARE(ladder_->state(), RecoveryLadder::State::StartingOver);
    QCOMPARE(clock_->elapsedMs() - gaveUpAt, RecoveryLadder::kRetryMs);

    // They fail: the whole ladder again, and "gave up" again.
    ladder_->stillSilent(dev(QStringLiteral("ttyACM0")));
    climbToTheTop();
    QCOMPARE(actions_.done.count(QStringLiteral("reset 1/6")), 1);
    QCOMPARE(actions_.done.count(QStringLiteral("cycle cycle-it")), 1);
    QCOMPARE(actions_.done.last(), QStringLiteral("event modem-recovery-gave-up"));
    // Climbing again after "gave up" raises no hope until an answer.
    QCOMPARE(outlooks, (QList<O>{O::ComingBack, O::GivenUp}));

    // An answer during the wait ends it: no retry comes.
    ladder_->answered(dev(QStringLiteral("ttyACM0")));
    QCOMPARE(outlooks, (QList<O>{O::ComingBack, O::GivenUp, O::Answers}));
    actions_.done.clear();
    clock_->advance(2 * RecoveryLadder::kRetryMs);
    QVERIFY(actions_.done.isEmpty());
    QCOMPARE(ladder_->state(), RecoveryLadder::State::Idle);
}

void TstRecoveryLadder::anAnswerEndsIt_data() {
    QTest::addColumn<int>("answerIn");  // the state the answer comes in
    QTest::addColumn<QStringList>("done");
    const QStringList reset{"close", "reset 1/6", "event modem-reset"};
    QTest::newRow("coming back from the reset") << int(RecoveryLadder::State::ComingBack) << reset;
    QTest::newRow("settling after the reset")
        << int(RecoveryLadder::State::Settling) << reset + QStringList{"open ttyACM0"};
    QTest::newRow("while the command runs")
        << int(RecoveryLadder::State::Cycling)
        << reset + QStringList{"open ttyACM0", "close", "cycle cycle-it", "event modem-power-cycled"};
}

void TstRecoveryLadder::anAnswerEndsIt() {
    QFETCH(int, answerIn);
    QFETCH(QStringList, done);
    ladder_->setPowerCycleCommand(QStringLiteral("cycle-it"));
    ladder_->answered(dev(QStringLiteral("ttyACM0")));
    ladder_->stillSilent(dev(QStringLiteral("ttyACM0")));
    for (int i = 0; i < 10 && int(ladder_->state()) != answerIn; ++i) clock_->advance(clock_->nextDueInMs());
    QCOMPARE(int(ladder_->state()), answerIn);
    ladder_->answered(dev(QStringLiteral("ttyACM0")));
    QCOMPARE(ladder_->state(), RecoveryLadder::State::Idle);
    // A command that ends now is said, and nothing follows it.
    if (cycler_->pending) cycler_->end(true);
    clock_->advance(3 * RecoveryLadder::kRetryMs);
    QCOMPARE(actions_.done, done);
    QCOMPARE(ladder_->state(), RecoveryLadder::State::Idle);
}

void TstRecoveryLadder::anotherPortAnswers() {
    test::layUsbTree(root_->path(),
                     {QStringLiteral("ttyACM0|1e0e|9001|SN1|02|||2"), QStringLiteral("ttyUSB0|0403|6001|A1|00|||3")});
    ladder_->answered(dev(QStringLiteral("ttyACM0")));
    // The user switched ports: the one that answered last is the one reset.
    ladder_->answered(dev(QStringLiteral("ttyUSB0")));
    ladder_->stillSilent(dev(QStringLiteral("ttyUSB0")));
    QCOMPARE(actions_.done.mid(0, 2), (QStringList{"close", "reset 1/7"}));
    clock_->advance(RecoveryLadder::kComeBackMs);
    QCOMPARE(actions_.done.last(), QStringLiteral("open ttyUSB0"));
}

void TstRecoveryLadder::followedToANewName_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QStringList>("after");  // the trees once reset
    QTest::addColumn<QString>("opened");
    QTest::addColumn<QString>("logged");  // empty for none

    const QString id = QStringLiteral("|usb-Modem_SN1-if02");
    const QString path = QStringLiteral("|pci-0:2:1.2");
    QTest::newRow("back where it was") << "ttyACM0" << QStringList{"ttyACM0|1e0e|9001|SN1|02" + id + path + "|2"}
                                       << "ttyACM0"
                                       << "";
    QTest::newRow("by its by-id link") << "ttyACM0" << QStringList{"ttyACM1|1e0e|9001|SN1|02" + id + path + "|2"}
                                       << "ttyACM1"
                                       << "ttyACM0 found again as ttyACM1";
    QTest::newRow("by its by-path link") << "ttyACM0" << QStringList{"ttyACM2|1e0e|9001|XX|02|" + path + "|2"}
                                         << "ttyACM2"
                                         << "ttyACM0 found again as ttyACM2";
    QTest::newRow("by its identity, another port taking the name")
        << "ttyACM0" << QStringList{"ttyACM0|0403|6001||00|||4", "ttyACM3|1e0e|9001|SN1|02|||3"} << "ttyACM3"
        << "ttyACM0 found again as ttyACM3";
    QTest::newRow("the by-id link chosen")
        << "serial/by-id/usb-Modem_SN1-if02" << QStringList{"ttyACM1|1e0e|9001|SN1|02" + id + path + "|2"}
        << "usb-Modem_SN1-if02"
        << "";
    QTest::newRow("two that fit") << "ttyACM0"
                                  << QStringList{"ttyACM5|1e0e|9001|SN1|02|||3", "ttyACM6|1e0e|9001|SN1|02|||4"}
                                  << "ttyACM0"
                                  << "ttyACM0 not found again: several ports fit";
    QTest::newRow("gone") << "ttyACM0" << QStringList{} << "ttyACM0"
                          << "";
}

void TstRecoveryLadder::followedToANewName() {
    QFETCH(QString, chosen);
    QFETCH(QStringList, after);
    QFETCH(QString, opened);
    QFETCH(QString, logged);
    QList<Phrase> lines;
    connect(ladder_.get(), &RecoveryLadder::logLine, this, [&lines](const Phrase &text, const QString &word) {
        if (word.isEmpty()) lines << text;
    });
    ladder_->answered(dev(chosen));
    // The reset makes the device come back under its new name.
    resetter_.then = [&] { test::layUsbTree(root_->path(), after); };
    ladder_->stillSilent(dev(chosen));
    clock_->advance(RecoveryLadder::kComeBackMs);
    QCOMPARE(actions_.done.last(), QStringLiteral("open ") + opened);
    QCOMPARE(ladder_->state(), RecoveryLadder::State::Settling);
    QStringList said;
    for (const Phrase &p : lines)
        said << QString(p.source()).trimmed().replace(root_->path() + QStringLiteral("/dev/"), QString());
    if (logged.isEmpty()) {
        QVERIFY2(said.isEmpty(), qPrintable(said.join('\n')));
    } else {
        QCOMPARE(said.size(), 1);
        QVERIFY2(said[0].contains(logged), qPrintable(said[0]));
    }
    // The next step resets the device under its new name.
    if (opened != QFileInfo(chosen).fileName() && !after.isEmpty()) QCOMPARE(ladder_->device(), dev(opened));
}

QTEST_GUILESS_MAIN(TstRecoveryLadder)
#include "tst_recoveryladder.moc"
