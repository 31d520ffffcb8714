// The event command: what it is given, its limits, its failures, its output.
#include "events/eventcommand.h"
#include "support/virtualclock.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

using namespace klaxor;
using namespace klaxor::test;

namespace {

// A fixed offset of one hour instead of the local zone, so the time text expected in the
// environment is the same on any machine.
const QDateTime kNine(QDate(2026, 12, 22), QTime(9, 0, 5), Qt::OffsetFromUTC, 3600);

// What one run of recorder.sh was given.
struct Record {
    QString folder;
    QMap<QString, QString> env;
    QStringList args;
    // Gives 0 when the variable is empty or missing. The tests number their events through it to
    // tell the runs apart.
    int attempt() const { return env.value("KLAXOR_ATTEMPT").toInt(); }
    // Looks at the disk at the time of the call, so a Record taken early can still report an end
    // that comes later.
    bool ended() const { return QFile::exists(folder + "/ended"); }
};

QList<QByteArray> nulSeparated(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QList<QByteArray> parts = file.readAll().split('\0');
    // A NUL ends an entry instead of parting two, so "a\0b\0" splits into "a", "b" and an empty
    // rest, which is dropped. NUL is used because values may hold line breaks.
    parts.removeLast();  // after the last NUL
    return parts;
}

// A process that is gone, or a zombie no one reaps in this container.
bool alive(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray text = stat.readAll();
    // The state letter follows the program's name, which stands in parentheses and may itself hold
    // spaces or parentheses. Searching for the last ")" and going two characters on finds it: in
    // "12 (sleep) S" that is the S.
    const char state = text.at(text.lastIndexOf(')') + 2);
    return state != 'Z' && state != 'X';
}

}  // namespace

// Runs real child processes against a virtual clock. The recorder script leaves a folder for a run
// with its environment and arguments, and records() reads these back. Time limits are reached by
// moving the clock, but the start and end of a process happen in real time, so those are awaited
// with QTRY macros. In "wait" mode a recorder stays until the file go() exists, which lets a test
// hold places occupied for as long as it needs.
class TstEventCommand : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // A variable the program itself was started with must not leak through.
        qputenv("KLAXOR_CALLER", "stale");
        qputenv("KLAXOR_NAME", "stale");
    }
    // A fresh folder, clock and command for each data row, so runs of one row are not found by the
    // next. cleanup() has already destroyed the old command when the clock it was built on is
    // replaced here.
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        clock = std::make_unique<VirtualClock>();
        command = std::make_unique<EventCommand>(*clock);
        log.clear();
        connect(command.get(), &EventCommand::logLine, this, [this](const QString &line) { log << line; });
    }
    void cleanup() {
        command.reset();
        // Unblock whatever a failed test left waiting.
        QFile(go()).open(QIODevice::WriteOnly);
    }

    void variables_data();
    void variables();
    void noShell();
    void notRun_data();
    void notRun();
    void failures_data();
    void failures();
    void hangingKilledWithItsGroup();
    void fourAtOnce();
    void flood();
    void queuedAtExit();
    void output_data();
    void output();
    void leftRunningAtEnd();
    void detachedAtExit();

private:
    // Builds a command line from the script, the folder for its records, a mode and the mode's
    // argument. The paths are quoted because the line is split at spaces.
    QString recorder(const QString &mode, const QString &arg) const {
        return QStringLiteral("\"%1\" \"%2\" %3 \"%4\"").arg(KLAXOR_RECORDER, dir->path(), mode, arg);
    }
    QString go() const { return dir->filePath("go"); }
    QList<Record> records() const;
    // Turns the event loop until nothing runs or waits. The exit of a child is learnt through that
    // loop, so moving the virtual clock would not help.
    void waitIdle() { QTRY_COMPARE(command->running() + command->queued(), 0); }

    // Members are destroyed from last to first, so the command goes before the clock it was built
    // on.
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<VirtualClock> clock;
    std::unique_ptr<EventCommand> command;
    QStringList log;
};

QList<Record> TstEventCommand::records() const {
    QList<Record> found;
    for (const QString &name : QDir(dir->path()).entryList({"*.run"}, QDir::Dirs)) {
        Record record{dir->filePath(name), {}, {}};
        for (const QByteArray &entry : nulSeparated(record.folder + "/env")) {
            // Cut at the first "=", since a value may contain more of them.
            const qsizetype eq = entry.indexOf('=');
            record.env.insert(QString::fromUtf8(entry.left(eq)), QString::fromUtf8(entry.mid(eq + 1)));
        }
        for (const QByteArray &arg : nulSeparated(record.folder + "/args")) record.args << QString::fromUtf8(arg);
        found << record;
    }
    // The order of a folder listing says nothing about the order of the runs, so they are sorted
    // by the attempt number given to the event.
    std::sort(found.begin(), found.end(), [](const Record &a, const Record &b) { return a.attempt() < b.attempt(); });
    return found;
}

// An Event is filled by position: word, time, text, message, caller, attempt, name. An attempt of
// 0 means there is none and is passed on as an empty value, not as "0".
void TstEventCommand::variables_data() {
    QTest::addColumn<Event>("event");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("attempt");
    const QString nine = "2026-12-22T09:00:05+01:00";
    QTest::newRow("started") << Event{"started", kNine, "Klaxor installed"} << nine << "";
    QTest::newRow("call, number") << Event{"call", kNine, "Call recieved", "", "0301234567"} << nine << "";
    QTest::newRow("call, private") << Event{"call", kNine, "Call recieved", "", "private"} << nine << "";
    QTest::newRow("call, no caller ID") << Event{"call", kNine, "Call recieved"} << nine << "";
    QTest::newRow("incoming, name") << Event{"incoming",
                                             kNine,
                                             "Call recieved 01632960123 JANE DOE",
                                             "",
                                             "01632960123",
                                             0,
                                             QString::fromUtf8("JANE DOE-M\xc3\xbcller $HOME")}
                                    << nine << "";
    // 210 s after 09:00:05 is 09:03:35.
    QTest::newRow("page") << Event{"page", kNine.addSecs(210), "Klaxor paging out", "911", "unavailable", 1}
                          << "2026-12-22T09:03:35+01:00"
                          << "1";
    QTest::newRow("paged") << Event{"paged", kNine, "Paged", "911", "", 1} << nine << "1";
    QTest::newRow("page-failed") << Event{"page-failed", kNine, "Page failed (modem not responding)", "911", "", 2}
                                 << nine << "2";
    // The same moment at offset 0 is an hour less on the clock, 08:00:05, and is written with
    // "+00:00" and not with "Z".
    QTest::newRow("gave-up") << Event{"gave-up", kNine.toOffsetFromUtc(0), "Gave up", "911", "", 3}
                             << "2026-12-22T08:00:05+00:00"
                             << "3";
    QTest::newRow("stopped") << Event{"stopped", kNine, "Klaxor stopped"} << nine << "";
    // Quotes, a line break, a dollar sign and a non-ASCII letter must arrive unchanged.
    QTest::newRow("awkward text") << Event{"test-failed", kNine, "a \"b\" $HOME\n'c' ; d | Müller"} << nine << "";
}

void TstEventCommand::variables() {
    QFETCH(Event, event);
    QFETCH(QString, time);
    QFETCH(QString, attempt);
    command->setCommand(recorder("exit", "0"));
    command->run(event);
    waitIdle();
    const QList<Record> got = records();
    QCOMPARE(got.size(), 1);
    const QMap<QString, QString> &env = got[0].env;
    // The fallback "unset" tells a missing variable from an empty one. An event without a caller
    // must set KLAXOR_CALLER to nothing, which also hides the stale value the test program put
    // into its own environment.
    QCOMPARE(env.value("KLAXOR_EVENT", "unset"), event.word);
    QCOMPARE(env.value("KLAXOR_TIME", "unset"), time);
    QCOMPARE(env.value("KLAXOR_TEXT", "unset"), event.text);
    QCOMPARE(env.value("KLAXOR_MESSAGE", "unset"), event.message);
    QCOMPARE(env.value("KLAXOR_CALLER", "unset"), event.caller);
    QCOMPARE(env.value("KLAXOR_NAME", "unset"), event.name);
    QCOMPARE(env.value("KLAXOR_ATTEMPT", "unset"), attempt);
    QVERIFY(env.contains("PATH"));  // the rest of the environment is kept
    QCOMPARE(log, QStringList());
}

// Split as QProcess::splitCommand does: double quotes group, single quotes
// are plain characters, and nothing is expanded.
void TstEventCommand::noShell() {
    command->setCommand(recorder("exit", "0") + R"( "two words" '$HOME' "|" ; *)");
    command->run(Event{"call", kNine});
    waitIdle();
    // The double quotes are gone and the single ones are still there. The bar, the semicolon and
    // the star arrive as ordinary arguments.
    QCOMPARE(records().value(0).args, (QStringList{dir->path(), "exit", "0", "two words", "'$HOME'", "|", ";", "*"}));
}

// The last two rows keep the command from feeding itself: if its output or its failure ran it
// again, one event could go on without end.
void TstEventCommand::notRun_data() {
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<QString>("word");
    QTest::newRow("no command") << ""
                                << "call";
    QTest::newRow("blank command") << "   "
                                   << "call";
    QTest::newRow("its own output") << "true" << kOutputWord.toString();
    QTest::newRow("its own report") << "true" << kCommandWord.toString();
}

void TstEventCommand::notRun() {
    QFETCH(QString, commandLine);
    QFETCH(QString, word);
    command->setCommand(commandLine);
    command->run(Event{word, kNine, "x"});
    // An immediate check is enough, because run() counts a started command before it returns, as
    // failures() shows.
    QCOMPARE(command->running() + command->queued(), 0);
}

void TstEventCommand::failures_data() {
    QTest::addColumn<QString>("commandLine");  // %1: the recorder
    QTest::addColumn<QString>("report");       // how the log line starts; empty for none
    QTest::newRow("missing") << "/nonexistent/klaxor-notify"
                             << "Event command failed to start: /nonexistent/klaxor-notify: ";
    // The report names the program without its arguments, so "--now" is not in it.
    QTest::newRow("not on PATH") << "klaxor-no-such-command --now"
                                 << "Event command failed to start: klaxor-no-such-command: ";
    QTest::newRow("status 3") << "%1 exit 3"
                              << "Event command exited with status 3";
    // The shell is part of the command here and it is the shell that expands $$, its own process
    // number. Death by a signal is reported as a crash and not as a status.
    QTest::newRow("signal") << "sh -c \"kill -TERM $$\""
                            << "Event command crashed";
    QTest::newRow("status 0") << "%1 exit 0"
                              << "";
}

void TstEventCommand::failures() {
    QFETCH(QString, commandLine);
    QFETCH(QString, report);
    // Rows without the placeholder pass through unchanged.
    command->setCommand(commandLine.replace("%1", QStringLiteral("\"%1\" \"%2\"").arg(KLAXOR_RECORDER, dir->path())));
    command->run(Event{"call", kNine});
    waitIdle();
    if (report.isEmpty()) {
        QCOMPARE(log, QStringList());
    } else {
        QCOMPARE(log.size(), 1);
        // Just the start is compared, because the reason that can follow is worded by the system.
        QVERIFY2(log[0].startsWith(report), qPrintable(log[0]));
    }
    // The next event runs as if nothing had happened.
    command->run(Event{"page", kNine});
    QCOMPARE(command->running(), 1);
    waitIdle();
}

void TstEventCommand::hangingKilledWithItsGroup() {
    const QString pidFile = dir->filePath("sleep.pid");
    command->setCommand(recorder("hang", pidFile));
    command->run(Event{"call", kNine});
    // The process number is of something the recorder started, not of the recorder, so it can show
    // whether the whole group is ended.
    QTRY_VERIFY(QFile::exists(pidFile));
    QFile file(pidFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const qint64 sleeper = file.readAll().trimmed().toLongLong();
    QVERIFY(sleeper > 0);

    // The limit is checked at its edge: a millisecond before it both processes live, and at the
    // limit they are killed.
    clock->advance(EventCommand::kKillMs - 1);
    QCOMPARE(command->running(), 1);
    QVERIFY(alive(sleeper));
    clock->advance(1);
    QTRY_COMPARE(command->running(), 0);
    // A single line is expected, so the death that follows the kill is not reported again as a
    // crash.
    QCOMPARE(log, QStringList{"Event command killed after 30 seconds"});
    QTRY_VERIFY(!alive(sleeper));  // what the command started went with it
    QVERIFY(!records().value(0).ended());
}

// Six events for four places: 1 to 4 start at once, 5 and 6 wait their turn.
void TstEventCommand::fourAtOnce() {
    command->setCommand(recorder("wait", go()));
    for (int i = 1; i <= 6; ++i) command->run(Event{"call", kNine, "", "", "", i});
    QCOMPARE(command->running(), 4);
    QCOMPARE(command->queued(), 2);
    // A command counts as running before its script has written anything, so the folders have to
    // be awaited.
    QTRY_COMPARE(records().size(), 4);
    for (int i = 0; i < 4; ++i) QCOMPARE(records()[i].attempt(), i + 1);

    // One file releases the four that wait, and the two started after them find it already there.
    QVERIFY(QFile(go()).open(QIODevice::WriteOnly));
    waitIdle();
    const QList<Record> got = records();
    QCOMPARE(got.size(), 6);
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(got[i].attempt(), i + 1);
        QVERIFY(got[i].ended());
    }
    QCOMPARE(log, QStringList());
}

// run() works in the caller's thread, so a burst of events must not hold it up, whatever the
// commands do. The time is measured on a real clock, not on the virtual one.
void TstEventCommand::flood() {
    command->setCommand(recorder("wait", go()));
    const int count = 1000;
    QElapsedTimer timer;
    timer.start();
    qint64 slowest = 0;
    for (int i = 1; i <= count; ++i) {
        const qint64 before = timer.nsecsElapsed();
        command->run(Event{"call", kNine.addSecs(i), "", "", "", i});
        slowest = qMax(slowest, timer.nsecsElapsed() - before);
    }
    const qint64 total = timer.nsecsElapsed();
    qInfo("flood of %d events: %.2f ms in all, %.3f ms the slowest run()", count, total / 1e6, slowest / 1e6);
    QVERIFY2(total < 200'000'000, "run() held up the caller");

    QCOMPARE(command->running(), EventCommand::kMaxRunning);
    QCOMPARE(command->queued(), EventCommand::kMaxQueued);
    // What fits neither the running places nor the queue is dropped.
    const int dropped = count - EventCommand::kMaxRunning - EventCommand::kMaxQueued;
    // Counted, not one line a drop: the first at once, the rest when the
    // minute is up, then nothing more while nothing more is dropped.
    QCOMPARE(log, QStringList{"Event queue full: 1 dropped"});
    QVERIFY(QFile(go()).open(QIODevice::WriteOnly));
    // A longer wait than usual, because the full queue is worked off by real processes, a few at a
    // time.
    QTRY_COMPARE_WITH_TIMEOUT(command->running() + command->queued(), 0, 60'000);
    QCOMPARE(log.size(), 1);
    // The second report comes when kGapMs has passed, and not a millisecond earlier. The first
    // drop was already told, so it counts one less than the total.
    clock->advance(DropCount::kGapMs - 1);
    QCOMPARE(log.size(), 1);
    clock->advance(1);
    QCOMPARE(log, (QStringList{"Event queue full: 1 dropped",
                               QStringLiteral("Event queue full: %1 dropped").arg(dropped - 1)}));
    // Ten more gaps without a drop bring no line, so an empty count is not reported.
    clock->advance(10 * DropCount::kGapMs);
    QCOMPARE(log.size(), 2);
    QList<int> attempts;
    for (const Record &record : records()) attempts << record.attempt();
    QList<int> expected{1, 2, 3, 4};
    // A full queue gives up its oldest entry for the newest. Events 1 to 4 were already running
    // and are kept; of the rest the last kMaxQueued remain, which begin at number dropped + 5.
    for (int i = dropped + 5; i <= count; ++i) expected << i;
    QCOMPARE(attempts, expected);
    QCOMPARE(log.size(), 2);
}

// At exit, what was dropped since the last report and what is still queued
// are said, each once.
void TstEventCommand::queuedAtExit() {
    command->setCommand(recorder("wait", go()));
    // Three more than fit. The first drop is told at once, and the other two are held back until
    // finish() tells them.
    const int count = EventCommand::kMaxRunning + EventCommand::kMaxQueued + 3;
    for (int i = 1; i <= count; ++i) command->run(Event{"call", kNine, "", "", "", i});
    QCOMPARE(log, QStringList{"Event queue full: 1 dropped"});
    command->finish();
    QCOMPARE(log, (QStringList{"Event queue full: 1 dropped", "Event queue full: 2 dropped",
                               QStringLiteral("Event commands not run at exit: %1").arg(EventCommand::kMaxQueued)}));
    QCOMPARE(command->queued(), 0);
    // finish() empties the queue but leaves what is already running alone.
    QCOMPARE(command->running(), EventCommand::kMaxRunning);
    // A second call finds both counts cleared and adds no line.
    command->finish();
    QCOMPARE(log.size(), 3);
    QVERIFY(QFile(go()).open(QIODevice::WriteOnly));
    waitIdle();
}

void TstEventCommand::output_data() {
    QTest::addColumn<QByteArray>("printed");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("lines") << QByteArray("first line\nsecond line\n")
                           << QStringList{"first line", "second line", "to standard error"};
    // The carriage return goes with the line end, and lines left empty are not passed on.
    QTest::newRow("CRLF, blank lines") << QByteArray("a\r\n\r\n\nb\n") << QStringList{"a", "b", "to standard error"};
    QByteArray long_;
    QStringList cut;
    // 40 lines of 99 letters and a line feed make 4000 bytes. Ten of them fill 1000, which leaves
    // 24 bytes for the eleventh line, the one made of "k". The line on standard error comes after
    // the limit and is not expected either.
    for (int i = 0; i < 40; ++i) long_ += QByteArray(99, char('a' + i % 26)) + '\n';
    for (int i = 0; i < 10; ++i) cut << QString(99, QChar('a' + i % 26));
    cut << QString(24, QChar('k'));  // 1024 bytes in all
    QTest::newRow("cut at 1 kB") << long_ << cut;
}

void TstEventCommand::output() {
    QFETCH(QByteArray, printed);
    QFETCH(QStringList, lines);
    QFile file(dir->filePath("printed"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(printed);
    // Closing writes the text out before the recorder reads the file.
    file.close();
    QList<Event> got;
    connect(command.get(), &EventCommand::output, this, [&got](const Event &line) { got << line; });
    command->setCommand(recorder("print", file.fileName()));
    // Moves the clock on, so the time compared below is not merely the one it started with. A line
    // of output carries the clock's time, not that of the event that ran the command.
    clock->advance(1500);
    command->run(Event{"call", kNine});
    waitIdle();
    QStringList texts;
    for (const Event &line : got) {
        QCOMPARE(line.word, kOutputWord.toString());
        QCOMPARE(line.time, clock->now());
        texts << line.text;
    }
    QCOMPARE(texts, lines);
    QCOMPARE(log, QStringList());
}

void TstEventCommand::leftRunningAtEnd() {
    // QProcess gives this warning when it is destroyed with its child still running, and it kills
    // the child too. Here the warning counts as a failure.
    QTest::failOnWarning(QRegularExpression("Destroyed while process"));
    command->setCommand(recorder("wait", go()));
    command->run(Event{"call", kNine});
    // The recorder has to be under way before its owner is destroyed, or the test would show
    // nothing about a running command.
    QTRY_COMPARE(records().size(), 1);
    command.reset();
    QVERIFY(QFile(go()).open(QIODevice::WriteOnly));
    // The end mark can be written only by a recorder that outlived the EventCommand.
    QTRY_VERIFY(records()[0].ended());
}

void TstEventCommand::detachedAtExit() {
    command->setCommand(recorder("wait", go()));
    for (int i = 1; i <= EventCommand::kMaxRunning; ++i) command->run(Event{"call", kNine, "", "", "", i});
    // Even with every place taken, the last one goes at once and on its own.
    command->runDetached(Event{"stopped", kNine, "Klaxor stopped"});
    // The detached run takes no place and is not counted, so the numbers stay as they were.
    QCOMPARE(command->running(), EventCommand::kMaxRunning);
    QCOMPARE(command->queued(), 0);
    QTRY_COMPARE(records().size(), EventCommand::kMaxRunning + 1);
    const Record stopped = records().first();  // no attempt, so first
    QCOMPARE(stopped.env.value("KLAXOR_EVENT"), QString("stopped"));
    QCOMPARE(stopped.env.value("KLAXOR_TEXT"), QString("Klaxor stopped"));
    QVERIFY(QFile(go()).open(QIODevice::WriteOnly));
    waitIdle();
    // waitIdle() knows nothing of the detached run, so its end is awaited separately.
    QTRY_VERIFY(records().first().ended());
}

// Child processes need an event loop but no display, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TstEventCommand)
#include "tst_eventcommand.moc"
