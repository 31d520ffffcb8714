// Every way a program can die while it holds the line, on the real
// programs over a pty with the simulated modem in this process: the
// hang-up reaches the modem. Signals that end a process are taken as
// SIGTERM is (an orderly hang-up, then "stopped"); faults and a library's
// exit() end it anyway, after a last-ditch "ATH;"; a restart after a kill
// that left the line off-hook hangs up before anything else.
//
// What cannot be shown here: after SIGKILL nothing runs, and a pty has no
// DTR; on a real modem the port's HUPCL drops DTR as the port closes.

#include "events/history.h"
#include "settings/store.h"
#include "simmodem.h"
#include "support/ending.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

using namespace klaxor;

namespace {

// Bounds on waits, not measures: the desktop program's splash alone takes 3 s.
constexpr int kStartMs = 60'000;
constexpr int kEndMs = 20'000;
constexpr char kNumberDial[] = "ATDT5551234;";

enum class Program { Service, Desktop };

QString programPath(Program program) {
    return program == Program::Service ? QStringLiteral(KLAXORD_PATH) : QStringLiteral(KLAXOR_PATH);
}

// One program with a store of its own (--settings), on its own modem.
class Run {
public:
    explicit Run(Program program, const QString &home = {}) : program_(program) {
        if (!home.isEmpty()) home_ = home;
        QDir(home_).mkpath(QStringLiteral("run"));
        QFile::setPermissions(home_ + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        SettingsStore store(storePath());
        if (store.read(QStringLiteral("switch")).isEmpty()) {
            writeDefaults(store);
            // The page holds the line half a minute after its dial.
            store.write(QStringLiteral("callout"), QStringLiteral("1"));
            store.write(QStringLiteral("pagesecs"), QStringLiteral("30"));
            store.write(QStringLiteral("grace"), QStringLiteral("1"));
            store.write(QStringLiteral("number"), QStringLiteral("5551234"));
            store.write(QStringLiteral("probe"), QStringLiteral("0"));
            store.commit();
        }
        store.setPortDevice(1, modem.slavePath());
        QObject::connect(&modem, &sim::SimModem::commandReceived, [this](const sim::SimModem::Command &c) {
            seen.append({QString::fromLatin1(c.text), clock.elapsed()});
        });
        QObject::connect(&modem, &sim::SimModem::dialAborted, [this] { seen.append({"<CR>", clock.elapsed()}); });
        clock.start();
    }
    ~Run() { klaxor::test::endProcess(process); }

    QString storePath() const { return home_ + "/Klaxor.conf"; }
    QString historyPath() const { return History::pathFor(home_); }
    // The instance lock, in the runtime folder (or beside the store).
    QString lockPath() const {
        const QFileInfoList locks = QDir(home_ + "/run").entryInfoList({"*.instance"}, QDir::Files) +
                                    QDir(home_).entryInfoList({"*.instance"}, QDir::Files);
        return locks.isEmpty() ? QString() : locks.first().filePath();
    }

    void start(const QProcessEnvironment &extra = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_RUNTIME_DIR", home_ + "/run");
        env.insert("XDG_CONFIG_HOME", home_ + "/config");
        env.insert("XDG_STATE_HOME", home_ + "/state");
        for (const QString &key : extra.keys()) env.insert(key, extra.value(key));
        process.setProcessEnvironment(env);
        process.setProgram(programPath(program_));
        process.setArguments({QStringLiteral("--settings"), home_});
        // A fault's default action would leave a core file.
        process.setChildProcessModifier([] {
            const rlimit none{0, 0};
            ::setrlimit(RLIMIT_CORE, &none);
        });
        startedAt = clock.elapsed();
        process.start();
    }
    // Ended, the modem in this process hearing everything meanwhile.
    bool ended() {
        return QTest::qWaitFor([this] { return process.state() == QProcess::NotRunning; }, kEndMs);
    }
    // The program has the modem's port open.
    bool portOpen() const {
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(process.processId()));
        for (const QFileInfo &fd : fds.entryInfoList(QDir::System | QDir::NoDotAndDotDot))
            if (fd.symLinkTarget() == modem.slavePath()) return true;
        return false;
    }
    qint64 commandAt(const QString &text, qint64 since = 0) const {
        for (const auto &s : seen)
            if (s.text == text && s.atMs >= since) return s.atMs;
        return -1;
    }
    QStringList seenSince(qint64 ms) const {
        QStringList out;
        for (const auto &s : seen)
            if (s.atMs >= ms) out.append(s.text);
        return out;
    }
    // The word of each history line ("TIME WORD TEXT").
    QStringList historyWords() const {
        QFile file(historyPath());
        QStringList words;
        if (!file.open(QIODevice::ReadOnly)) return words;
        for (const QByteArray &line : file.readAll().split('\n'))
            if (!line.isEmpty()) words << QString::fromUtf8(line.split(' ').value(1));
        return words;
    }
    // Rings and waits until the page holds the line: its dial answered.
    bool pageHoldsLine() {
        if (!QTest::qWaitFor([this] { return portOpen(); }, kStartMs)) return false;
        // A ring that comes as the port opens is dropped with what the line
        // held before: rung again until the call is taken.
        QElapsedTimer waiting;
        waiting.start();
        while (commandAt(kNumberDial) < 0 && waiting.elapsed() < kStartMs) {
            modem.ring();
            (void)QTest::qWaitFor([this] { return commandAt(kNumberDial) >= 0; }, 5000);
        }
        if (commandAt(kNumberDial) < 0) return false;
        // The dial's OK is the modem's at once; a moment for the program to take it.
        QTest::qWait(300);
        return modem.offHook();
    }

    struct Seen {
        QString text;
        qint64 atMs;
    };
    Program program_;
    QTemporaryDir dir;
    QString home_ = dir.path();
    sim::SimModem modem{systemClock()};
    QProcess process;
    QElapsedTimer clock;
    QList<Seen> seen;
    qint64 startedAt = -1;
};

// The modem's line flags, as anyone who opens the pty sees them.
std::optional<tcflag_t> controlFlags(const QString &device) {
    const int fd = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    termios t{};
    const bool ok = tcgetattr(fd, &t) == 0;
    ::close(fd);
    return ok ? std::optional<tcflag_t>(t.c_cflag) : std::nullopt;
}

bool clearHupcl(const QString &device) {
    const int fd = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    termios t{};
    bool ok = tcgetattr(fd, &t) == 0;
    t.c_cflag &= ~tcflag_t(HUPCL);
    ok = ok && tcsetattr(fd, TCSANOW, &t) == 0;
    ::close(fd);
    return ok;
}

void addPrograms(const std::function<void(const QByteArray &, Program)> &row) {
    row("klaxord", Program::Service);
    row("klaxor", Program::Desktop);
}

}  // namespace

class TstOffHook : public QObject {
    Q_OBJECT
private slots:
    void endingSignalHangsUp_data();
    void endingSignalHangsUp();
    void closedOutputIsSurvived();
    void faultHangsUp_data();
    void faultHangsUp();
    void displayLostHangsUp();
    void restartHangsUpFirst_data();
    void restartHangsUpFirst();
    void portDropsDtrAtClose_data();
    void portDropsDtrAtClose();
};

void TstOffHook::endingSignalHangsUp_data() {
    QTest::addColumn<Program>("program");
    QTest::addColumn<int>("signo");
    const QList<std::pair<const char *, int>> named{
        {"SIGQUIT", SIGQUIT},
        {"SIGUSR1", SIGUSR1},
        {"SIGUSR2", SIGUSR2},
        {"SIGALRM", SIGALRM},
        {"SIGPWR", SIGPWR},
        {"SIGXCPU", SIGXCPU},
        {"SIGVTALRM", SIGVTALRM},
        {"SIGXFSZ", SIGXFSZ},
        {"SIGPROF", SIGPROF},
        {"SIGIO", SIGIO},
        {"SIGSYS", SIGSYS},
        {"SIGTRAP", SIGTRAP},
        {"SIGSTKFLT", SIGSTKFLT},
        {"signal 32, the C library's", 32},
        {"signal 33, the C library's", 33},
        {"SIGRTMIN", SIGRTMIN},
        {"SIGRTMIN+7", SIGRTMIN + 7},
        {"SIGRTMAX", SIGRTMAX},
    };
    addPrograms([&](const QByteArray &name, Program program) {
        for (const auto &[signame, signo] : named) QTest::newRow(name + ' ' + signame) << program << signo;
    });
}

// As SIGTERM: the line hung up, the program's orderly end, "stopped".
// Of the two real-time signals the C library keeps (32, 33), it may take
// one back for itself (as it does 33 in the desktop program), whose
// handler then leaves the process be: never killed by them, it is ended by
// SIGTERM then, at once if it was ending already.
void TstOffHook::endingSignalHangsUp() {
    QFETCH(Program, program);
    QFETCH(int, signo);
    QCOMPARE(SIGRTMAX, 64);
    Run run(program);
    run.start();
    QVERIFY(run.pageHoldsLine());
    const qint64 signalled = run.clock.elapsed();
    QCOMPARE(::kill(pid_t(run.process.processId()), signo), 0);
    const bool libraryKept = signo < SIGRTMIN && signo >= 32;
    if (libraryKept && !QTest::qWaitFor([&] { return run.process.state() == QProcess::NotRunning; }, 1000))
        QCOMPARE(::kill(pid_t(run.process.processId()), SIGTERM), 0);
    QVERIFY(run.ended());
    QCOMPARE(run.process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(run.seenSince(signalled).contains("ATH;"), qPrintable(run.seenSince(0).join(", ")));
    QVERIFY(!run.modem.offHook());
    if (libraryKept && run.process.exitCode() == 128 + SIGTERM) return;
    QCOMPARE(run.process.exitCode(), 0);
    QCOMPARE(run.historyWords().value(run.historyWords().size() - 1), QStringLiteral("stopped"));
}

// klaxord | head: the reader of its output goes mid-page (and a SIGPIPE
// sent by hand changes nothing); the page goes on, and standard error says
// once why nothing more is output.
void TstOffHook::closedOutputIsSurvived() {
    Run run(Program::Service);
    {
        SettingsStore store(run.storePath());
        store.write(QStringLiteral("pagesecs"), QStringLiteral("1"));
        store.commit();
    }
    // head -n 2: it reads the first lines and goes, closing the pipe.
    QProcess head;
    head.setStandardOutputFile(QProcess::nullDevice());
    run.process.setStandardOutputProcess(&head);
    head.start(QStringLiteral("head"), {QStringLiteral("-n"), QStringLiteral("2")});
    run.start();
    QVERIFY(QTest::qWaitFor([&] { return run.portOpen(); }, kStartMs));
    QVERIFY(QTest::qWaitFor([&] { return head.state() == QProcess::NotRunning; }, kStartMs));
    QCOMPARE(::kill(pid_t(run.process.processId()), SIGPIPE), 0);
    // Dialled, keyed and hung up: the whole page, with its status lines
    // written to nobody on the way.
    QVERIFY(run.pageHoldsLine());
    QVERIFY(QTest::qWaitFor([&] { return run.commandAt("ATH;") >= 0; }, 60'000));
    QCOMPARE(run.process.state(), QProcess::Running);
    QVERIFY(run.seenSince(0).filter(QRegularExpression("^ATDT\\d+#;$")).size() == 1);
    run.process.terminate();
    QVERIFY(run.ended());
    QCOMPARE(run.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.process.exitCode(), 0);
    const QString err = QString::fromLocal8Bit(run.process.readAllStandardError());
    QCOMPARE(err.count("standard output cannot be written (Broken pipe)"), 1);
    QVERIFY2(run.historyWords().contains("paged"), qPrintable(run.historyWords().join(' ')));
}

void TstOffHook::faultHangsUp_data() {
    QTest::addColumn<Program>("program");
    QTest::addColumn<int>("signo");
    const QList<std::pair<const char *, int>> named{
        {"SIGABRT", SIGABRT}, {"SIGSEGV", SIGSEGV}, {"SIGBUS", SIGBUS}, {"SIGFPE", SIGFPE}, {"SIGILL", SIGILL}};
    addPrograms([&](const QByteArray &name, Program program) {
        for (const auto &[signame, signo] : named) QTest::newRow(name + ' ' + signame) << program << signo;
    });
}

// The process ends of the fault, as it would, with the last-ditch "ATH;" first.
void TstOffHook::faultHangsUp() {
    QFETCH(Program, program);
    QFETCH(int, signo);
    Run run(program);
    run.start();
    QVERIFY(run.pageHoldsLine());
    const qint64 signalled = run.clock.elapsed();
    QCOMPARE(::kill(pid_t(run.process.processId()), signo), 0);
    QVERIFY(run.ended());
    QVERIFY(QTest::qWaitFor([&] { return run.commandAt("ATH;", signalled) >= 0; }, kEndMs));
    QVERIFY(!run.modem.offHook());
#ifdef __SANITIZE_ADDRESS__
    // The action found was the sanitizer's (for these three): it reports
    // the fault and exits.
    if (signo == SIGSEGV || signo == SIGBUS || signo == SIGFPE) {
        QCOMPARE(run.process.exitStatus(), QProcess::NormalExit);
        QVERIFY(run.process.exitCode() != 0);
        return;
    }
#endif
    QCOMPARE(run.process.exitStatus(), QProcess::CrashExit);
    QCOMPARE(run.process.exitCode(), signo);
}

// The X server goes while the page holds the line: Qt's xcb plugin ends the
// program with exit(1), and the hang-up still reaches the modem.
void TstOffHook::displayLostHangsUp() {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) QSKIP("Xvfb is not installed (scripts/deps.sh installs it)");
    QProcess server;
    // The server picks a free display and says its number.
    server.start(xvfb, {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1024x768x24"});
    QVERIFY(server.waitForStarted());
    QVERIFY(QTest::qWaitFor([&] { return server.canReadLine(); }, kStartMs));
    const QString display = QString::fromLatin1(server.readLine()).trimmed();
    QVERIFY(!display.isEmpty());

    Run run(Program::Desktop);
    QProcessEnvironment env;
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", ':' + display);
    // No session bus to start from the X server.
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + run.home_ + "/no-bus");
    run.start(env);
    QVERIFY(run.pageHoldsLine());
    QTest::qWait(1000);
    const qint64 lost = run.clock.elapsed();
    server.kill();
    QVERIFY(server.waitForFinished(kEndMs));
    QVERIFY(run.ended());
    const QString err = QString::fromLocal8Bit(run.process.readAllStandardError());
    QCOMPARE(run.process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(run.process.exitCode() == 1, qPrintable(err));
    QVERIFY(QTest::qWaitFor([&] { return run.commandAt("ATH;", lost) >= 0; }, kEndMs));
    QVERIFY(!run.modem.offHook());
}

void TstOffHook::restartHangsUpFirst_data() {
    QTest::addColumn<QString>("end");
    QTest::addColumn<bool>("hangUpFirst");
    QTest::newRow("killed: its lock and its history left") << "kill" << true;
    QTest::newRow("killed, the lock removed: the history says") << "kill, no lock" << true;
    QTest::newRow("ended cleanly") << "term" << false;
}

// SIGKILL leaves a pty modem off-hook (nothing runs, and a pty has no DTR):
// the next start hangs up before anything else.
void TstOffHook::restartHangsUpFirst() {
    QFETCH(QString, end);
    QFETCH(bool, hangUpFirst);
    auto first = std::make_unique<Run>(Program::Service);
    first->start();
    QVERIFY(first->pageHoldsLine());
    if (end == "term") {
        first->process.terminate();
    } else {
        first->process.kill();
    }
    QVERIFY(first->ended());
    if (end == "kill, no lock") QVERIFY(QFile::remove(first->lockPath()));
    if (end == "kill") QVERIFY(!first->lockPath().isEmpty());
    QCOMPARE(!first->lockPath().isEmpty(), end == "kill");
    QCOMPARE(first->modem.offHook(), end != "term");

    // The same store and the same modem, started again.
    const qint64 restarted = first->clock.elapsed();
    first->process.setChildProcessModifier({});
    first->start();
    QVERIFY(QTest::qWaitFor([&] { return first->portOpen(); }, kStartMs));
    if (hangUpFirst) {
        QVERIFY(QTest::qWaitFor([&] { return !first->seenSince(restarted).isEmpty(); }, kEndMs));
        QCOMPARE(first->seenSince(restarted).first(), QStringLiteral("ATH;"));
        QVERIFY(!first->modem.offHook());
    } else {
        QTest::qWait(500);
        QVERIFY(!first->seenSince(restarted).contains("ATH;"));
    }
}

void TstOffHook::portDropsDtrAtClose_data() {
    QTest::addColumn<Program>("program");
    addPrograms([](const QByteArray &name, Program program) { QTest::newRow(name) << program; });
}

// Found without HUPCL, the port gets it, and keeps it after SIGKILL: the
// driver drops DTR as the killed program's port closes, which a real modem
// set to &D2 takes as a hang-up.
void TstOffHook::portDropsDtrAtClose() {
    QFETCH(Program, program);
    Run run(program);
    QVERIFY(clearHupcl(run.modem.slavePath()));
    QVERIFY(!(controlFlags(run.modem.slavePath()).value_or(HUPCL) & HUPCL));
    run.start();
    QVERIFY(QTest::qWaitFor([&] { return run.portOpen(); }, kStartMs));
    QVERIFY(QTest::qWaitFor([&] { return controlFlags(run.modem.slavePath()).value_or(0) & HUPCL; }, kEndMs));
    run.process.kill();
    QVERIFY(run.ended());
    QVERIFY(controlFlags(run.modem.slavePath()).value_or(0) & HUPCL);
}

QTEST_MAIN(TstOffHook)
#include "tst_offhook.moc"
