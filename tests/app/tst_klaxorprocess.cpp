// The klaxor program as a user runs it: a separate process on the offscreen
// platform, a store of its own, the simulated modem on a pty in this
// process. Real time, so the store's delays are short, but long enough
// that a loaded machine still signals each phase inside it.

#include "app/instancelock.h"
#include "settings/store.h"
#include "simmodem.h"
#include "support/ending.h"
#include "support/states.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <memory>

using namespace klaxor;
using namespace klaxor::test;

namespace {

// Bounds on waits, not measures: the splash alone takes 3 s, and a loaded
// machine takes several times as long to start three programs at once.
constexpr int kStartMs = 60'000;
constexpr int kExitMs = 30'000;
// From the signal until the port is closed: the engine's own waits for a
// modem that answers at once, and the signal's way to the event loop.
constexpr qint64 kEndMs = 3'000;

// One klaxor process with its own store, runtime folder and modem.
class Run {
public:
    explicit Run(const QString &home = {}) {
        if (!home.isEmpty()) home_ = home;
        QDir(home_).mkpath("config/Klaxor");
        QDir(home_).mkpath("run");
        QFile::setPermissions(home_ + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        SettingsStore store(storePath());
        if (store.read("switch").isEmpty()) {
            writeDefaults(store);
            // A page cycle in about thirteen seconds, each phase a few long.
            store.write("callout", "4");
            store.write("pagesecs", "3");
            store.write("grace", "1");
            store.write("number", "5551234");
            // Every byte sent is counted: no liveness probe, and no look at
            // whether the modem is a cellular one.
            store.write("probe", "0");
            store.write("cellular", "0");
            store.commit();
        }
        store.setPortDevice(1, modem.slavePath());
        QFile file(storePath());
        if (file.open(QIODevice::ReadOnly)) storeBytes = file.readAll();

        QObject::connect(&modem, &sim::SimModem::commandReceived, [this](const sim::SimModem::Command &c) {
            seen.append({QString::fromLatin1(c.text), clock.elapsed()});
        });
        QObject::connect(&modem, &sim::SimModem::dialAborted, [this] { seen.append({"<CR>", clock.elapsed()}); });
        QObject::connect(&process, &QProcess::finished, [this] {
            endedAt = clock.elapsed();
            // Closed by the end at the latest: a quick exit may come between two looks.
            if (signalledAt >= 0 && closedAt < 0) closedAt = endedAt;
        });
        // When the port opens and closes, looked at often enough to time the end.
        QObject::connect(&portWatch, &QTimer::timeout, [this] {
            const bool open = process.state() == QProcess::Running && portOpen();
            if (open && openedAt < 0) openedAt = clock.elapsed();
            // Only the close that the signal brings: a hang-up left unconfirmed
            // under load reopens the port on the way, which is no end.
            if (!open && signalledAt >= 0 && closedAt < 0) closedAt = clock.elapsed();
        });
    }
    ~Run() { klaxor::test::endProcess(process); }

    QString storePath() const { return home_ + "/config/Klaxor/Klaxor.conf"; }
    QString historyPath() const { return home_ + "/state/Klaxor/history.log"; }
    QString runtimeDir() const { return home_ + "/run"; }

    void start() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_CONFIG_HOME", home_ + "/config");
        env.insert("XDG_RUNTIME_DIR", runtimeDir());
        env.insert("XDG_STATE_HOME", home_ + "/state");
        process.setProcessEnvironment(env);
        process.setProgram(QStringLiteral(KLAXOR_PATH));
        clock.start();
        process.start();
        portWatch.start(20);
    }
    // The program has the modem's port open: it is past its start-up.
    bool portOpen() const {
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(process.processId()));
        for (const QFileInfo &fd : fds.entryInfoList(QDir::System | QDir::NoDotAndDotDot))
            if (fd.symLinkTarget() == modem.slavePath()) return true;
        return false;
    }
    // When the first command with this text came, or -1.
    qint64 commandAt(const QString &text) const {
        for (const auto &s : seen)
            if (s.text == text) return s.atMs;
        return -1;
    }
    QStringList seenSince(qint64 ms) const {
        QStringList out;
        for (const auto &s : seen)
            if (s.atMs >= ms) out.append(s.text);
        return out;
    }
    QByteArray storeNow() const {
        QFile file(storePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    struct Seen {
        QString text;
        qint64 atMs;
    };
    QTemporaryDir dir;
    QString home_ = dir.path();
    sim::SimModem modem{systemClock()};
    QProcess process;
    QElapsedTimer clock;
    QList<Seen> seen;
    QByteArray storeBytes;
    QTimer portWatch;
    qint64 openedAt = -1;
    qint64 signalledAt = -1;
    qint64 closedAt = -1;
    qint64 endedAt = -1;
};

}  // namespace

class TstKlaxorProcess : public QObject {
    Q_OBJECT
private slots:
    void eachSignalInEachPhase_data();
    void eachSignalInEachPhase();
    void secondSignalEndsAtOnce();
    void oneKlaxorPerStore();
    void storeHeldByTheService();
    void noNumberPagesNobody();
};

void TstKlaxorProcess::eachSignalInEachPhase_data() {
    QTest::addColumn<State>("state");
    QTest::addColumn<QStringList>("sent");  // by the program's end
    const auto row = [](State state) -> QTestData & { return QTest::newRow(wayTo(state).name) << state; };
    row(State::Ready) << QStringList{};
    row(State::CountingDown) << QStringList{};
    row(State::NumberUnanswered) << QStringList{"<CR>", "ATH;"};
    row(State::PageSeconds) << QStringList{"ATH;"};
    row(State::BeforeHangUp) << QStringList{"ATH;"};
    row(State::AfterHangUp) << QStringList{};
    row(State::Grace) << QStringList{};
}

void TstKlaxorProcess::eachSignalInEachPhase() {
    QFETCH(State, state);
    QFETCH(QStringList, sent);

    // The three signals side by side, one process and store each.
    const QList<int> signos{SIGTERM, SIGINT, SIGHUP};
    std::vector<std::unique_ptr<Run>> runs;
    for (qsizetype i = 0; i < signos.size(); ++i) {
        runs.push_back(std::make_unique<Run>());
        runs.back()->start();
    }
    for (auto &run : runs) QTRY_VERIFY_WITH_TIMEOUT(run->openedAt >= 0, kStartMs);
    // Each run's way into the state, on the way the rig's tests take it.
    std::vector<std::unique_ptr<StateWatch>> watches;
    for (auto &run : runs) {
        watches.push_back(std::make_unique<StateWatch>(run->modem, systemClock(), state, "5551234"));
        QCOMPARE(watches.back()->way.start == StateWay::Start::Call, state != State::Ready);
        if (state != State::Ready) run->modem.ring();
    }

    QList<qint64> signalledAt;
    for (qsizetype i = 0; i < signos.size(); ++i) {
        Run &run = *runs[i];
        const StateWatch &watch = *watches[i];
        QTRY_VERIFY_WITH_TIMEOUT(watch.reachedAt() >= 0, 20'000);
        const qint64 left = watch.reachedAt() - systemClock().elapsedMs();
        if (left > 0) QTest::qWait(int(left));
        if (state == State::CountingDown) QVERIFY(run.seen.isEmpty());
        signalledAt.append(run.clock.elapsed());
        run.signalledAt = signalledAt.last();
        QCOMPARE(::kill(run.process.processId(), signos[i]), 0);
    }
    for (qsizetype i = 0; i < signos.size(); ++i) {
        Run &run = *runs[i];
        const QByteArray name = QByteArray::number(signos[i]);
        QTRY_VERIFY2_WITH_TIMEOUT(run.endedAt >= 0, name, kExitMs);
        QVERIFY2(run.closedAt >= 0 && run.closedAt - signalledAt[i] <= kEndMs,
                 name + " closed after " + QByteArray::number(run.closedAt - signalledAt[i]) + " ms");
        QCOMPARE(run.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(run.process.exitCode(), 0);
        QCOMPARE(run.seenSince(signalledAt[i]), sent);
        // "ATH;" came while the program still had the port.
        if (!sent.isEmpty()) QVERIFY(run.commandAt("ATH;") <= run.closedAt);
        QCOMPARE(run.storeNow(), run.storeBytes);
    }
}

void TstKlaxorProcess::secondSignalEndsAtOnce() {
    Run run;
    run.modem.queueResult({});
    QObject::connect(&run.modem, &sim::SimModem::dialled, [&] { run.modem.setSilent(true); });
    run.start();
    QTRY_VERIFY_WITH_TIMEOUT(run.openedAt >= 0, kStartMs);
    run.modem.ring();
    QTRY_VERIFY_WITH_TIMEOUT(run.commandAt("ATDT5551234;") >= 0, 10'000);
    run.signalledAt = run.clock.elapsed();
    QCOMPARE(::kill(run.process.processId(), SIGTERM), 0);
    QTRY_VERIFY_WITH_TIMEOUT(run.commandAt("<CR>") >= 0, kEndMs);
    // Hanging up: the carriage return's result is awaited for a second.
    const qint64 second = run.clock.elapsed();
    QCOMPARE(::kill(run.process.processId(), SIGINT), 0);
    QTRY_VERIFY_WITH_TIMEOUT(run.endedAt >= 0, kExitMs);
    QVERIFY2(run.closedAt - second < 500, QByteArray::number(run.closedAt - second));
    QCOMPARE(run.process.exitCode(), 128 + SIGINT);
    // Not the orderly hang-up: the last-ditch one, written as the process ends.
    QTRY_VERIFY_WITH_TIMEOUT(run.commandAt("ATH;") >= second, kEndMs);
}

void TstKlaxorProcess::oneKlaxorPerStore() {
    auto first = std::make_unique<Run>();
    first->start();
    QTRY_VERIFY_WITH_TIMEOUT(first->openedAt >= 0, kStartMs);
    const QString home = first->home_;

    // A second start on the same store: the first answers its raise
    // request as the desktop program, and the second ends with status 0.
    Run second(home);
    second.start();
    QTRY_VERIFY_WITH_TIMEOUT(second.endedAt >= 0, kExitMs);
    QCOMPARE(second.openedAt, -1);
    QCOMPARE(second.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.process.exitCode(), 0);
    QCOMPARE(first->process.state(), QProcess::Running);

    // Another store beside it runs as well.
    Run other;
    other.start();
    QTRY_VERIFY_WITH_TIMEOUT(other.openedAt >= 0, kStartMs);

    // Killed, the first leaves its lock behind; a new start takes it over.
    first->process.kill();
    QVERIFY(first->process.waitForFinished());
    qputenv("XDG_RUNTIME_DIR", first->runtimeDir().toLocal8Bit());
    QVERIFY(QFileInfo::exists(InstanceLock(first->storePath(), InstanceLock::Role::Desktop).lockFileName()));
    Run third(home);
    third.start();
    QTRY_VERIFY_WITH_TIMEOUT(third.openedAt >= 0, kStartMs);
    QCOMPARE(third.process.state(), QProcess::Running);
    Run fourth(home);
    fourth.start();
    QTRY_VERIFY_WITH_TIMEOUT(fourth.endedAt >= 0, kExitMs);
    QCOMPARE(fourth.openedAt, -1);
    QCOMPARE(fourth.process.exitCode(), 0);
}

void TstKlaxorProcess::storeHeldByTheService() {
    Run run;
    qputenv("XDG_RUNTIME_DIR", run.runtimeDir().toLocal8Bit());
    InstanceLock service(run.storePath(), InstanceLock::Role::Service);
    QSignalSpy raised(&service, &InstanceLock::raiseRequested);
    QCOMPARE(service.acquire(), InstanceLock::Result::Held);
    run.start();
    QTRY_VERIFY_WITH_TIMEOUT(run.endedAt >= 0, kExitMs);
    QCOMPARE(run.process.exitCode(), 1);
    QVERIFY(run.process.readAllStandardError().contains("service"));
    QCOMPARE(raised.size(), 1);
    QCOMPARE(run.openedAt, -1);
}

void TstKlaxorProcess::noNumberPagesNobody() {
    // The desktop program as it is first run: the default number "0" rings
    // nobody.
    Run run;
    {
        SettingsStore store(run.storePath());
        store.write("number", "0");
        store.commit();
    }
    run.start();
    QTRY_VERIFY_WITH_TIMEOUT(run.openedAt >= 0, kStartMs);
    run.modem.ring();
    QTRY_VERIFY_WITH_TIMEOUT(
        QFile(run.historyPath()).size() > 0 &&
            [&run] {
                QFile file(run.historyPath());
                return file.open(QIODevice::ReadOnly) &&
                       file.readAll().contains(" not-paged not paged: no pager number set");
            }(),
        10'000);
    // Nothing dialled: the modem got only the look at whether it is a cellular one.
    const auto lookOnly = [&run] {
        return std::all_of(run.seen.begin(), run.seen.end(), [](const auto &c) {
            return c.text == u"AT+CMEE=1" || c.text == u"AT+CGMI" || c.text == u"AT+CPIN?";
        });
    };
    QVERIFY(lookOnly());
    QCOMPARE(::kill(run.process.processId(), SIGTERM), 0);
    QTRY_VERIFY_WITH_TIMEOUT(run.endedAt >= 0, kExitMs);
    QVERIFY(lookOnly());
}

QTEST_GUILESS_MAIN(TstKlaxorProcess)
#include "tst_klaxorprocess.moc"
