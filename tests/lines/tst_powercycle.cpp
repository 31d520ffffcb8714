// The power-cycle command as the recovery runs it: a real script that
// brings a wedged simulated modem back, and the bounds it runs in (time,
// output, how it ended), the time on the virtual clock.
#include "lines/modem/powercycle.h"
#include "support/virtualclock.h"

#include <QProcess>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using namespace klaxor;

class TstPowerCycle : public QObject {
    Q_OBJECT
private slots:
    void revivesTheSimulator();
    void bounds_data();
    void bounds();
    void oneAtATime();
};

namespace {

qint64 pidIn(const QString &file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : 0;
}

}  // namespace

void TstPowerCycle::revivesTheSimulator() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("modem")), pids = dir.filePath(QStringLiteral("pid"));
    QProcess wedged;
    wedged.start(QStringLiteral(KLAXOR_MODEMSIM_PATH), {QStringLiteral("--link"), link});
    QVERIFY(wedged.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(link).isSymLink(), 10'000);
    const QString before = QFileInfo(link).symLinkTarget();
    {
        QFile f(pids);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::number(wedged.processId()));
    }
    // Wedged: the process stopped, its pty open and silent.
    ::kill(pid_t(wedged.processId()), SIGSTOP);

    PowerCycleCommand command(systemClock());
    QStringList printed;
    connect(&command, &PowerCycleCommand::output, this, [&printed](const QString &line) { printed << line; });
    QSignalSpy ended(&command, &PowerCycler::finished);
    command.start(QStringLiteral("sh %1 %2 %3 %4")
                      .arg(QStringLiteral(KLAXOR_REVIVE_SCRIPT), pids, link, QStringLiteral(KLAXOR_MODEMSIM_PATH)));
    QVERIFY(ended.wait(30'000));
    const auto revived = qScopeGuard([&] {
        if (const qint64 pid = pidIn(pids); pid > 0) ::kill(pid_t(pid), SIGTERM);
        // It removes its link as it ends: before the folder goes.
        for (int i = 0; i < 100 && QFileInfo(link).isSymLink(); ++i) QTest::qWait(50);
    });
    QCOMPARE(ended.first().at(0).value<Phrase>().source(), QStringLiteral("exit status 0"));
    QVERIFY(ended.first().at(1).toBool());
    QTRY_COMPARE_WITH_TIMEOUT(wedged.state(), QProcess::NotRunning, 10'000);
    QCOMPARE(wedged.exitStatus(), QProcess::CrashExit);  // killed by the command
    // Back behind the same link, on another pty, and answering.
    const QString after = QFileInfo(link).symLinkTarget();
    QVERIFY(!after.isEmpty());
    QVERIFY2(after != before, qPrintable(after));
    QCOMPARE(printed, QStringList{QStringLiteral("modem back at ") + after});
    QSerialPort port(link);
    QVERIFY(port.open(QIODevice::ReadWrite));
    port.write("AT\r");
    QByteArray heard;
    QTRY_VERIFY_WITH_TIMEOUT((heard += port.readAll()).contains("OK"), 10'000);
}

void TstPowerCycle::bounds_data() {
    QTest::addColumn<QString>("script");  // for sh -c; F: a file it touches first
    QTest::addColumn<bool>("outlives");   // runs until killed
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("printedAtMost");

    QTest::newRow("exit status 0") << "touch F; echo cycled" << false << "exit status 0" << true << 6;
    QTest::newRow("a status not 0") << "touch F; echo no hub; exit 3" << false << "exit status 3" << false << 6;
    // The kill reaches what it started: the group goes, not only sh.
    QTest::newRow("killed once its time is out")
        << "touch F; sleep 300; echo late" << true << "killed after 60 seconds" << false << 0;
    QTest::newRow("its output cut") << "touch F; i=0; while [ $i -lt 500 ]; do echo 0123456789abcdefghij; "
                                       "i=$((i+1)); done"
                                    << false << "exit status 0" << true << int(PowerCycleCommand::kMaxOutputBytes);
}

void TstPowerCycle::bounds() {
    QFETCH(QString, script);
    QFETCH(bool, outlives);
    QFETCH(QString, how);
    QFETCH(bool, ok);
    QFETCH(int, printedAtMost);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString started = dir.filePath(QStringLiteral("started"));
    test::VirtualClock clock;
    PowerCycleCommand command(clock);
    int printed = 0;
    connect(&command, &PowerCycleCommand::output, this,
            [&printed](const QString &line) { printed += int(line.size()); });
    QSignalSpy ended(&command, &PowerCycler::finished);
    command.start(QStringLiteral("sh -c \"%1\"").arg(QString(script).replace(QStringLiteral("F"), started)));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(started), 10'000);
    if (outlives) {
        clock.advance(PowerCycleCommand::kKillMs - 1);
        QVERIFY(!ended.wait(200));
        clock.advance(1);
    }
    QVERIFY(ended.count() == 1 || ended.wait(30'000));
    QCOMPARE(ended.first().at(0).value<Phrase>().source(), how);
    QCOMPARE(ended.first().at(1).toBool(), ok);
    QVERIFY2(printed <= printedAtMost, qPrintable(QString::number(printed)));
    if (printedAtMost > 0) QVERIFY(printed > 0);
    QVERIFY(!command.running());
}

void TstPowerCycle::oneAtATime() {
    test::VirtualClock clock;
    PowerCycleCommand command(clock);
    QSignalSpy ended(&command, &PowerCycler::finished);
    command.start(QStringLiteral("no-such-program-for-a-power-cycle"));
    QVERIFY(ended.count() == 1 || ended.wait(10'000));
    QVERIFY(ended.first().at(0).value<Phrase>().source().startsWith(
        QStringLiteral("no-such-program-for-a-power-cycle not started: ")));
    ended.clear();
    command.start(QStringLiteral("sleep 300"));
    command.start(QStringLiteral("true"));
    QCOMPARE(ended.count(), 1);
    QCOMPARE(ended.first().at(0).value<Phrase>().source(), QStringLiteral("true not started: one is still running"));
    clock.advance(PowerCycleCommand::kKillMs);
    QVERIFY(ended.wait(30'000));
}

QTEST_GUILESS_MAIN(TstPowerCycle)
#include "tst_powercycle.moc"
