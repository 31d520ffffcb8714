// The klaxor program as a user runs it: a separate process on the offscreen
// platform, a store of its own, the simulated modem on a pty in this
// process. Real time, so the store's delays are the shortest that still
// tell the phases apart.

#include "engine/instancelock.h"
#include "settings/store.h"
#include "simmodem.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>

using namespace klaxor;

namespace {

constexpr int kStartMs = 15'000;  // the splash alone takes 3 s
constexpr qint64 kEndMs = 3'000;

enum class Phase { Ready, CountingDown, DialUnanswered, PageSeconds, BeforeHangUp, AfterHangUp, Grace };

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
            // A page cycle in about nine seconds.
            store.write("callout", "2");
            store.write("pagesecs", "1");
            store.write("grace", "1");
            store.write("number", "5551234");
            // Every byte sent is counted: no liveness probe.
            store.write("probe", "0");
            store.commit();
        }
        store.setPortDevice(1, modem.slavePath());
        QFile file(storePath());
        if (file.open(QIODevice::ReadOnly)) storeBytes = file.readAll();

        QObject::connect(&modem, &sim::SimModem::commandReceived, [this](const sim::SimModem::Command &c) {
            seen.append({QString::fromLatin1(c.text), clock.elapsed()});
        });
        QObject::connect(&modem, &sim::SimModem::dialAborted, [this] { seen.append({"<CR>", clock.elapsed()}); });
        QObject::connect(&process, &QProcess::finished, [this] { endedAt = clock.elapsed(); });
    }
    ~Run() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }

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
    qint64 endedAt = -1;
};

// Waits until the run's clock reads ms, the loop running meanwhile.
void waitUntil(const Run &run, qint64 ms) {
    const qint64 left = ms - run.clock.elapsed();
    if (left > 0) QTest::qWait(int(left));
}

}  // namespace

Q_DECLARE_METATYPE(Phase)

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
    QTest::addColumn<Phase>("phase");
    QTest::addColumn<QStringList>("sent");  // by the program's end
    QTest::newRow("ready") << Phase::Ready << QStringList{};
    QTest::newRow("counting down") << Phase::CountingDown << QStringList{};
    QTest::newRow("awaiting the dial's OK") << Phase::DialUnanswered << QStringList{"<CR>", "ATH;"};
    QTest::newRow("page seconds") << Phase::PageSeconds << QStringList{"ATH;"};
    QTest::newRow("between message and ATH;") << Phase::BeforeHangUp << QStringList{"ATH;"};
    QTest::newRow("after ATH;") << Phase::AfterHangUp << QStringList{};
    QTest::newRow("grace") << Phase::Grace << QStringList{};
}

void TstKlaxorProcess::eachSignalInEachPhase() {
    QFETCH(Phase, phase);
    QFETCH(QStringList, sent);

    // The three signals side by side, one process and store each.
    const QList<int> signos{SIGTERM, SIGINT, SIGHUP};
    std::vector<std::unique_ptr<Run>> runs;
    for (qsizetype i = 0; i < signos.size(); ++i) {
        runs.push_back(std::make_unique<Run>());
        if (phase == Phase::DialUnanswered) runs.back()->modem.queueResult({});
        runs.back()->start();
    }
    for (auto &run : runs) QTRY_VERIFY_WITH_TIMEOUT(run->portOpen(), kStartMs);
    QList<qint64> rangAt;
    for (auto &run : runs) {
        if (phase != Phase::Ready) run->modem.ring();
        rangAt.append(run->clock.elapsed());
    }

    QList<qint64> signalledAt;
    for (qsizetype i = 0; i < signos.size(); ++i) {
        Run &run = *runs[i];
        // The mark that opens the phase, then a moment into it.
        const QString mark = phase == Phase::DialUnanswered || phase == Phase::PageSeconds ? "ATDT5551234;"
                             : phase == Phase::BeforeHangUp                                ? "ATDT1#;"
                             : phase == Phase::AfterHangUp || phase == Phase::Grace        ? "ATH;"
                                                                                           : QString();
        qint64 at = rangAt[i];
        if (!mark.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(run.commandAt(mark) >= 0, 10'000);
            at = run.commandAt(mark);
        }
        waitUntil(run, at + (phase == Phase::Grace ? 3'500 : phase == Phase::Ready ? 0 : 400));
        if (phase == Phase::CountingDown) QVERIFY(run.seen.isEmpty());
        signalledAt.append(run.clock.elapsed());
        QCOMPARE(::kill(run.process.processId(), signos[i]), 0);
    }
    for (qsizetype i = 0; i < signos.size(); ++i) {
        Run &run = *runs[i];
        const QByteArray name = QByteArray::number(signos[i]);
        QTRY_VERIFY2_WITH_TIMEOUT(run.endedAt >= 0, name, 2 * kEndMs);
        QVERIFY2(run.endedAt - signalledAt[i] <= kEndMs, name);
        QCOMPARE(run.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(run.process.exitCode(), 0);
        QCOMPARE(run.seenSince(signalledAt[i]), sent);
        // "ATH;" came while the program still ran.
        if (!sent.isEmpty()) QVERIFY(run.commandAt("ATH;") <= run.endedAt);
        QCOMPARE(run.storeNow(), run.storeBytes);
    }
}

void TstKlaxorProcess::secondSignalEndsAtOnce() {
    Run run;
    run.modem.queueResult({});
    QObject::connect(&run.modem, &sim::SimModem::dialled, [&] { run.modem.setSilent(true); });
    run.start();
    QTRY_VERIFY_WITH_TIMEOUT(run.portOpen(), kStartMs);
    run.modem.ring();
    QTRY_VERIFY_WITH_TIMEOUT(run.commandAt("ATDT5551234;") >= 0, 10'000);
    QCOMPARE(::kill(run.process.processId(), SIGTERM), 0);
    QTRY_VERIFY_WITH_TIMEOUT(run.commandAt("<CR>") >= 0, kEndMs);
    // Hanging up: the carriage return's result is awaited for a second.
    const qint64 second = run.clock.elapsed();
    QCOMPARE(::kill(run.process.processId(), SIGINT), 0);
    QTRY_VERIFY_WITH_TIMEOUT(run.endedAt >= 0, kEndMs);
    QVERIFY(run.endedAt - second < 500);
    QCOMPARE(run.process.exitCode(), 128 + SIGINT);
    QCOMPARE(run.commandAt("ATH;"), -1);
}

void TstKlaxorProcess::oneKlaxorPerStore() {
    auto first = std::make_unique<Run>();
    first->start();
    QTRY_VERIFY_WITH_TIMEOUT(first->portOpen(), kStartMs);
    const QString home = first->home_;

    // A second start on the same store: the first answers its raise
    // request as the desktop program, and the second ends with status 0.
    Run second(home);
    second.start();
    QTRY_VERIFY_WITH_TIMEOUT(second.endedAt >= 0, 2'000);
    QCOMPARE(second.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.process.exitCode(), 0);
    QCOMPARE(first->process.state(), QProcess::Running);

    // Another store beside it runs as well.
    Run other;
    other.start();
    QTRY_VERIFY_WITH_TIMEOUT(other.portOpen(), kStartMs);

    // Killed, the first leaves its lock behind; a new start takes it over.
    first->process.kill();
    QVERIFY(first->process.waitForFinished());
    QVERIFY(QFileInfo::exists(first->storePath() + ".instance"));
    Run third(home);
    third.start();
    QTRY_VERIFY_WITH_TIMEOUT(third.portOpen(), kStartMs);
    QCOMPARE(third.process.state(), QProcess::Running);
    Run fourth(home);
    fourth.start();
    QTRY_VERIFY_WITH_TIMEOUT(fourth.endedAt >= 0, 2'000);
    QCOMPARE(fourth.process.exitCode(), 0);
}

void TstKlaxorProcess::storeHeldByTheService() {
    Run run;
    qputenv("XDG_RUNTIME_DIR", run.runtimeDir().toLocal8Bit());
    InstanceLock service(run.storePath(), InstanceLock::Role::Service);
    QSignalSpy raised(&service, &InstanceLock::raiseRequested);
    QCOMPARE(service.acquire(), InstanceLock::Result::Held);
    run.start();
    QTRY_VERIFY_WITH_TIMEOUT(run.endedAt >= 0, 2'000);
    QCOMPARE(run.process.exitCode(), 1);
    QVERIFY(run.process.readAllStandardError().contains("service"));
    QCOMPARE(raised.size(), 1);
    QVERIFY(!run.portOpen());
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
    QTRY_VERIFY_WITH_TIMEOUT(run.portOpen(), kStartMs);
    run.modem.ring();
    QTRY_VERIFY_WITH_TIMEOUT(
        QFile(run.historyPath()).size() > 0 &&
            [&run] {
                QFile file(run.historyPath());
                return file.open(QIODevice::ReadOnly) &&
                       file.readAll().contains(" not-paged not paged: no pager number set");
            }(),
        10'000);
    QVERIFY(run.seen.isEmpty());
    QCOMPARE(::kill(run.process.processId(), SIGTERM), 0);
    QTRY_VERIFY_WITH_TIMEOUT(run.endedAt >= 0, 2 * kEndMs);
    QVERIFY(run.seen.isEmpty());
}

QTEST_GUILESS_MAIN(TstKlaxorProcess)
#include "tst_klaxorprocess.moc"
