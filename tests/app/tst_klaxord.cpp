// The service program as a user runs it: a separate process on the
// simulated modem, its standard output read back line by line, signals
// sent to it. Real time here, so every delay is the shortest that shows
// the behaviour. Also the command line of both programs.

#include "app/instancelock.h"
#include "modem/portlock.h"
#include "support/ending.h"
#include "support/httppeer.h"
#include "support/lineprocess.h"
#include "support/sippeers.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

#include <csignal>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kWaitMs = 5000;  // only ever reached when something is wrong

using Program = klaxor::test::LineProcess;

// The simulated modem: a call each time ring() is called. A test may
// stop it, to keep a hang-up unanswered.
class Modem : public Program {
public:
    explicit Modem(const QString &link, const QStringList &more = {})
        : Program(QStringLiteral(KLAXOR_MODEMSIM_PATH),
                  QStringList{QStringLiteral("--link"), link, QStringLiteral("--ring-on-key"),
                              QStringLiteral("--rings"), QStringLiteral("1"), QStringLiteral("--dial-delay"),
                              QStringLiteral("50"), QStringLiteral("--quit-after"), QStringLiteral("60")} +
                      more,
                  {}, {}, Stoppable) {
        linked = !waitFor(QStringLiteral("Linked")).isEmpty();
    }
    void ring() {
        process().write("\n");
        process().waitForBytesWritten(kWaitMs);
    }
    bool linked = false;
};

// Blank lines are dropped, among them the empty piece after the last newline. A file that cannot
// be opened gives an empty list, the same as an empty one.
QStringList fileLines(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    lines.removeAll(QString());
    return lines;
}

// The event word of each history line ("TIME WORD TEXT").
QStringList words(const QStringList &history) {
    QStringList out;
    // Fields count from 0 and are parted by single spaces: "2026-01-01T00:00:00+00:00 started
    // Klaxor installed" gives "started".
    for (const QString &line : history) out << line.section(QLatin1Char(' '), 1, 1);
    return out;
}

// A user of their own: home, settings, state and runtime folders under root.
QProcessEnvironment userAt(const QString &root) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without a display to reach, and with Qt's offscreen platform, the windowed program can be
    // started by the same tests as the service and opens nothing on the desktop.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY"}) env.remove(QLatin1String(name));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", root + "/home");
    env.insert("XDG_CONFIG_HOME", root + "/home/.config");
    env.insert("XDG_STATE_HOME", root + "/home/.local/state");
    env.insert("XDG_RUNTIME_DIR", root + "/run");
    QDir().mkpath(root + "/home");
    QDir().mkpath(root + "/run");
    // A runtime folder must belong to its user and be closed to others, mode 0700; programs may
    // refuse one that is more open. The folder has to exist before its permissions can be set.
    QFile::setPermissions(root + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return env;
}

// The line speed of a pty as anyone who opens it sees it.
speed_t lineSpeed(const QString &device) {
    // O_NOCTTY keeps the pty from becoming the controlling terminal of the test, and O_NONBLOCK
    // keeps the open from waiting for a carrier.
    const int fd = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios t{};
    const bool ok = fd >= 0 && tcgetattr(fd, &t) == 0;
    if (fd >= 0) ::close(fd);
    // B0 stands for any failure and equals none of the speeds the tests compare with, so a device
    // that cannot be opened fails the comparison.
    return ok ? cfgetospeed(&t) : B0;
}

// A missing file and an empty one look alike here; where the difference counts, the tests ask
// QFileInfo::exists() as well.
QByteArray bytesOf(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// systemd's end of the notification socket: each datagram, and when it
// came. Read on a thread of its own, as systemd reads at once, while the
// test waits on the service's output.
class NotifySocket {
public:
    explicit NotifySocket(const QString &path) : path_(path) {
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        // The path must leave room for its closing zero in sun_path, which the zeroed addr
        // supplies. A path too long leaves bound false, and the test stops at its check of it.
        if (fd_ < 0 || size_t(name.size()) >= sizeof(addr.sun_path)) return;
        std::memcpy(addr.sun_path, name.constData(), size_t(name.size()));
        bound = ::bind(fd_, reinterpret_cast<const sockaddr *>(&addr), sizeof(addr)) == 0;
        if (!bound || ::pipe(stop_) != 0) return;
        // Started before the thread, which reads the clock for each datagram.
        clock_.start();
        // The reader starts only after the socket and the stop pipe are in place, so it finds both
        // descriptors ready. From here on got_ is shared between two threads and is touched under
        // mutex_ only.
        reader_ = std::thread([this] { readAll(); });
    }
    ~NotifySocket() {
        // The reader sleeps in poll() without a time limit, so a byte in the pipe wakes it. It
        // must have been joined before the descriptors are closed, as it may still be using them.
        if (reader_.joinable()) {
            const char byte = 0;
            (void)!::write(stop_[1], &byte, 1);
            reader_.join();
            ::close(stop_[0]);
            ::close(stop_[1]);
        }
        if (fd_ >= 0) ::close(fd_);
        // Closing a bound socket leaves its file in the folder; it has to be removed by name.
        QFile::remove(path_);
    }
    struct Datagram {
        QString text;
        qint64 atMs;
    };
    QList<Datagram> received() const {
        // Returns a copy made under the lock, so the caller can walk through it while the reader
        // goes on adding.
        std::lock_guard<std::mutex> hold(mutex_);
        return got_;
    }
    QStringList texts() const {
        QStringList out;
        for (const Datagram &d : received()) out << d.text;
        return out;
    }
    // The first datagram holding text after the first `after` ones; empty
    // if none came in time.
    QString waitFor(const QString &text, qsizetype after = 0, int timeoutMs = kWaitMs) const {
        QElapsedTimer t;
        t.start();
        // Looks at least once, even with a timeout of 0. Each round takes a fresh copy and starts
        // again at index after: with after at 2, the datagrams 0 and 1 are passed over.
        do {
            const QStringList all = texts();
            for (qsizetype i = after; i < all.size(); ++i)
                if (all[i].contains(text)) return all[i];
            QTest::qWait(10);
        } while (t.elapsed() < timeoutMs);
        return {};
    }
    QString path() const { return path_; }
    bool bound = false;

private:
    void readAll() {
        for (;;) {
            // Waits on the socket and on the stop pipe together. The pipe is looked at first, so a
            // stop wins over datagrams still unread.
            pollfd p[2]{{fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            if (::poll(p, 2, -1) < 0 || (p[1].revents & POLLIN)) return;
            char buffer[4096];
            // Each recv() takes exactly one datagram, so messages are not joined or split; what a
            // longer one has beyond 4096 bytes is dropped.
            const ssize_t n = ::recv(fd_, buffer, sizeof(buffer), 0);
            if (n < 0) return;
            std::lock_guard<std::mutex> hold(mutex_);
            // The time is noted as the datagram is stored, in milliseconds since the socket was
            // set up. The gaps between the watchdog's messages are worked out from these times.
            got_.append({QString::fromUtf8(buffer, n), clock_.elapsed()});
        }
    }

    QString path_;
    int fd_ = -1;
    int stop_[2] = {-1, -1};
    QElapsedTimer clock_;
    mutable std::mutex mutex_;
    QList<Datagram> got_;
    std::thread reader_;
};

// The lines of a file as a service writes them, once one holds text.
QStringList linesOnceHolding(const QString &path, const QString &text, int timeoutMs = kWaitMs) {
    // Polls the file, for services whose output goes there rather than to next(). When time runs
    // out it returns whatever lines there are, so the callers filter the result again for the text
    // and can print the rest on failure.
    QElapsedTimer t;
    t.start();
    do {
        const QStringList lines = fileLines(path);
        for (const QString &line : lines)
            if (line.contains(text)) return lines;
        QTest::qWait(20);
    } while (t.elapsed() < timeoutMs);
    return fileLines(path);
}

// JOURNAL_STREAM for a file: its device and inode.
QString journalStreamOf(const QString &path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
    // Both numbers are written in decimal: device 2049 and inode 77 give "2049:77". The file must
    // exist already, else the result is null.
    return QStringLiteral("%1:%2").arg(qulonglong(st.st_dev)).arg(qulonglong(st.st_ino));
}

QProcessEnvironment withoutDisplay() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes too: an offscreen platform inherited from the test run would hide that
    // a program needs a display.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QLatin1String(name));
    return env;
}

}  // namespace

class TstKlaxord : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and again before each data row. Replacing the
    // pointer deletes the folder before, so no row sees the store, history or locks of another.
    void init() { dir = std::make_unique<QTemporaryDir>(); }

    void pageCycle();
    void firstRunPagesNobodyAndReloads();
    void portRetriedUntilItOpens();
    void silentModemPowerCycledBack();
    void sigtermDuringPageHangsUp();
    void secondServiceOnOneStore();
    void traces_data();
    void traces();
    void tellsSystemd();
    void watchdogOnlyForItself();
    void unusableWatchdogPeriod_data();
    void unusableWatchdogPeriod();
    void journalPriorities();
    void missingPluginIsAWarning();
    void noPrefixOffTheJournal();
    void badStoreKeepsLastGood_data();
    void badStoreKeepsLastGood();
    void changedPortIsApplied();
    void leftoverInstanceLock_data();
    void leftoverInstanceLock();
    void portLockOfAnotherProgram_data();
    void portLockOfAnotherProgram();
    void storeLockHeld_data();
    void storeLockHeld();
    void killedServiceLeavesPortLock();
    void usageError_data();
    void usageError();
    void answersWithoutDisplay_data();
    void answersWithoutDisplay();
    void linkedLibraries_data();
    void linkedLibraries();
    void showSettings_data();
    void showSettings();
    void historyPlace_data();
    void historyPlace();
    void storedRateApplied();
    void unwritableStore();
    void demoSettingsReadAsMeant();
    void pushLoadsTheNetworkAndShowsNoSecret();
    void cellularCalls_data();
    void cellularCalls();
    void textPage();
    void sipLoadedOnlyWhenSet();
    void sipLineDownInStatus();

private:
    QString link() const { return dir->filePath(QStringLiteral("modem")); }
    QString store() const { return dir->filePath(QStringLiteral("Klaxor.conf")); }
    // A store of the first run's keys with the given values over the defaults.
    void writeStore(const QMap<QString, QString> &values) const {
        // The object saves on leaving the function, so the file is complete when a caller goes on
        // to start or signal a service. Keys from an earlier call are kept unless set again, but
        // each default key is set again: writeStore({{"callout", "1"}}) puts number back to "0".
        QSettings s(store(), QSettings::IniFormat);
        const QMap<QString, QString> defaults{{"baudrate", "1200"}, {"comm", "1"},   {"callout", "210"},
                                              {"pagesecs", "10"},   {"grace", "10"}, {"number", "0"},
                                              {"method", "0"},      {"pound", "1"},  {"phone", "0"},
                                              {"transnum", "0"},    {"hangup", "5"}, {"switch", "1"}};
        // Two passes: this one writes each default key, with the caller's value where there is
        // one; the next adds the caller's keys that have no default, such as onevent or push.
        for (auto it = defaults.begin(); it != defaults.end(); ++it)
            s.setValue("Startup/" + it.key(), values.value(it.key(), it.value()));
        for (auto it = values.begin(); it != values.end(); ++it)
            if (!defaults.contains(it.key())) s.setValue("Startup/" + it.key(), it.value());
        s.setValue("Ports/com1", link());
    }
    std::unique_ptr<Program> service(const QProcessEnvironment &env = {}, const QString &outFile = {}) const {
        // The history lands in the same folder as the store, where the tests look for history.log.
        // The result is on the heap, so a test can choose between several ways to start it.
        return std::make_unique<Program>(QStringLiteral(KLAXORD_PATH), QStringList{"--settings", dir->path()}, env,
                                         outFile);
    }
    // The environment systemd gives a Type=notify service with a watchdog.
    QProcessEnvironment notifyEnvironment(const QString &socket, const QString &watchdogUsec) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("NOTIFY_SOCKET", socket);
        env.insert("WATCHDOG_USEC", watchdogUsec);
        // Taken out in case the tests themselves run under a service manager: an inherited value
        // would name another process, and the keep-alive would not be sent.
        env.remove("WATCHDOG_PID");
        return env;
    }
    // What each run of the recorder was given, by event word.
    QMap<QString, QMap<QString, QString>> commandRuns(const QString &folder) const;

    std::unique_ptr<QTemporaryDir> dir;
};

QMap<QString, QMap<QString, QString>> TstKlaxord::commandRuns(const QString &folder) const {
    QMap<QString, QMap<QString, QString>> runs;
    // Each run of the recorder has left a folder ending in .run with the environment it was given
    // in the file env. A folder whose file cannot be opened yet is passed over; pageCycle() asks
    // again until all have come.
    for (const QString &name : QDir(folder).entryList({"*.run"}, QDir::Dirs)) {
        QFile file(folder + '/' + name + "/env");
        if (!file.open(QIODevice::ReadOnly)) continue;
        QMap<QString, QString> env;
        // The entries are parted by zero bytes, as a value may contain newlines. The cut is at the
        // first equals sign, so a value may hold more of them: "KLAXOR_MESSAGE=1#" gives the key
        // "KLAXOR_MESSAGE" and the value "1#".
        for (const QByteArray &entry : file.readAll().split('\0')) {
            const qsizetype eq = entry.indexOf('=');
            if (entry.startsWith("KLAXOR_"))
                env.insert(QString::fromUtf8(entry.left(eq)), QString::fromUtf8(entry.mid(eq + 1)));
        }
        // Keyed by event word, so a second run for the same event would replace the first. That
        // suits a test with one call, in which each event comes once.
        runs.insert(env.value("KLAXOR_EVENT"), env);
    }
    return runs;
}

void TstKlaxord::pageCycle() {
    const QString runs = dir->filePath("runs");
    QVERIFY(QDir().mkpath(runs));
    writeStore({{"callout", "3"},
                {"pagesecs", "0.2"},
                {"grace", "0.034"},
                {"number", "5551234"},
                {"onevent", QStringLiteral("\"%1\" \"%2\" exit 0").arg(KLAXOR_RECORDER, runs)}});
    Modem modem(link());
    QVERIFY2(modem.linked, qPrintable(modem.seen()));
    auto klaxord = service();
    QVERIFY2(!klaxord->waitFor("Waiting for Call.").isEmpty(), qPrintable(klaxord->seen()));
    modem.ring();

    // Log lines end in the date and time; the countdowns keep their first and last texts.
    const QStringList expected{
        R"(^Call recieved \S.* \d?\d:\d\d:\d\d)",
        R"(^Calling in\.\.\.\. 2 Seconds\.$)",
        R"(^Calling in\.\.\.\. 0 Seconds\.$)",
        R"(^Dialling the pager\.\.\.\.$)",
        R"(^About to Page\.\.\.\.$)",
        R"(^Klaxor paging out \S.* \d?\d:\d\d:\d\d)",
        R"(^Hanging Up\.\.\.\.$)",
        R"(^Klaxor hanging up \S.* \d?\d:\d\d:\d\d)",
        R"(^Grace Ends in\.\.\.\. 1 Seconds\.$)",
        R"(^Grace Ends in\.\.\.\. 0 Seconds\.$)",
        R"(^Waiting for next call\.$)",
    };
    for (const QString &pattern : expected) {
        // The longest gap: the two 3 s pauses of the hang-up, then the first grace second.
        const QString line = klaxord->next(9000);
        QVERIFY2(QRegularExpression(pattern).match(line).hasMatch(),
                 qPrintable(QStringLiteral("wanted %1, got \"%2\"\n%3").arg(pattern, line, klaxord->seen())));
    }
    QVERIFY2(!modem.waitFor("Dialled number 5551234").isEmpty(), qPrintable(modem.seen()));
    QVERIFY2(!modem.waitFor("Keyed message 1#").isEmpty(), qPrintable(modem.seen()));
    QVERIFY2(!modem.waitFor("Hung up").isEmpty(), qPrintable(modem.seen()));

    klaxord->signal(SIGTERM);
    QCOMPARE(klaxord->waitFor("Klaxor stopped"), QStringLiteral("Klaxor stopped"));
    QVERIFY(klaxord->ended());
    QCOMPARE(klaxord->process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(klaxord->process().exitCode(), 0);

    const QStringList history = fileLines(dir->filePath("history.log"));
    // The call is announced 6 s after its ring, in real time wherever the page has got to.
    QStringList paging = words(history);
    QCOMPARE(paging.removeAll(QStringLiteral("incoming")), 1);
    QCOMPARE(paging, (QStringList{"started", "call", "page", "paged", "hung-up", "stopped"}));
    QVERIFY2(!history.filter(QRegularExpression(" paged Message keyed: 1#$")).isEmpty(),
             qPrintable(history.join('\n')));

    // The last command is started at exit and not waited for.
    QTRY_COMPARE_WITH_TIMEOUT(commandRuns(runs).keys(),
                              (QStringList{"call", "hung-up", "incoming", "page", "paged", "started", "stopped"}),
                              kWaitMs);
    const auto got = commandRuns(runs);
    QVERIFY(got["incoming"].contains("KLAXOR_NAME"));
    QCOMPARE(got["paged"]["KLAXOR_MESSAGE"], QStringLiteral("1#"));
    QCOMPARE(got["paged"]["KLAXOR_ATTEMPT"], QStringLiteral("1"));
    QCOMPARE(got["page"]["KLAXOR_TEXT"], QStringLiteral("Klaxor paging out"));
    QCOMPARE(got["call"]["KLAXOR_CALLER"], QString());
    QVERIFY(QDateTime::fromString(got["call"]["KLAXOR_TIME"], Qt::ISODate).isValid());
}

void TstKlaxord::firstRunPagesNobodyAndReloads() {
    // Only the port: the first run writes every default, the number "0" among them.
    {
        // In a block of its own, so that the store is saved to disk before the service is started
        // on it.
        QSettings s(store(), QSettings::IniFormat);
        s.setValue("Ports/com1", link());
    }
    Modem modem(link());
    QVERIFY2(modem.linked, qPrintable(modem.seen()));
    auto klaxord = service();
    QVERIFY2(!klaxord->waitFor("No pager number set: File > Set-up").isEmpty(), qPrintable(klaxord->seen()));
    // Read through new objects, so the values come from what the service has saved. The test
    // itself wrote only the port.
    QCOMPARE(QSettings(store(), QSettings::IniFormat).value("Startup/switch").toString(), QStringLiteral("1"));
    QCOMPARE(QSettings(store(), QSettings::IniFormat).value("Startup/number").toString(), QStringLiteral("0"));

    // Saved by another program: read by itself, without a signal.
    writeStore({{"callout", "1"}});
    // writeStore() has put number back to "0", so the reload still leaves the service without a
    // pager number, and the call that follows must not be paged.
    QVERIFY2(!klaxord->waitFor("Settings reloaded (changed)").isEmpty(), qPrintable(klaxord->seen()));
    modem.ring();
    QVERIFY2(!klaxord->waitFor("Call recieved").isEmpty(), qPrintable(klaxord->seen()));
    // The search stops at the first line holding the words; startsWith() then checks that the line
    // opens with them and gives the reason.
    QVERIFY2(klaxord->waitFor("not paged").startsWith("not paged: no pager number set "), qPrintable(klaxord->seen()));
    QCOMPARE(klaxord->next(), QStringLiteral("No pager number set: File > Set-up"));

    klaxord->signal(SIGHUP);
    QVERIFY2(!klaxord->waitFor("Settings reloaded (SIGHUP)").isEmpty(), qPrintable(klaxord->seen()));
    // A number set in the file: the status says the service pages again.
    writeStore({{"callout", "1"}, {"number", "5551234"}});
    QVERIFY2(!klaxord->waitFor("Settings reloaded (changed)").isEmpty(), qPrintable(klaxord->seen()));
    QCOMPARE(klaxord->next(), QStringLiteral("Waiting for Call."));
    klaxord->signal(SIGTERM);
    QVERIFY(klaxord->ended());
    QCOMPARE(klaxord->process().exitCode(), 0);

    // A check that something did not happen. 200 ms is enough, since the service that could have
    // dialled has already ended.
    QVERIFY(modem.waitFor("Dialled", 200).isEmpty());
    // The standard error stays buffered in the QProcess after the exit. The warning must name the
    // store, so that a user knows which file to change.
    const QString err = QString::fromLocal8Bit(klaxord->process().readAllStandardError());
    QVERIFY2(err.contains("no pager number set") && err.contains(store()), qPrintable(err));
    // The two reloads leave no entry of their own. There is one call and one not-paged, and no
    // page: the number set later does not bring the earlier call back.
    QCOMPARE(words(fileLines(dir->filePath("history.log"))), (QStringList{"started", "call", "not-paged", "stopped"}));
}

void TstKlaxord::portRetriedUntilItOpens() {
    writeStore({{"callout", "1"}, {"number", "5551234"}});
    auto klaxord = service();
    // The way the service names a port in its messages: the COM number, then the device in
    // brackets.
    const QString port = "COM1 (" + link() + ")";
    // The modem has not been started, so the link does not exist and the first open must fail.
    QVERIFY2(klaxord->waitFor("Not listening").startsWith("Not listening: " + port + " cannot be opened."),
             qPrintable(klaxord->seen()));
    // The modem comes later: the next try, at most 5 s on, opens it.
    Modem modem(link());
    QVERIFY2(modem.linked, qPrintable(modem.seen()));
    // Waits 7 s, longer than the 5 s that may pass between two tries, to leave room for the
    // opening itself.
    QVERIFY2(klaxord->waitFor("Listening: ", 7000).startsWith("Listening: " + port + " "), qPrintable(klaxord->seen()));
    modem.ring();
    QVERIFY2(!klaxord->waitFor("Call recieved").isEmpty(), qPrintable(klaxord->seen()));
    klaxord->signal(SIGTERM);
    QVERIFY(klaxord->ended());
    // A port that could not be opened at the start counts as modem-lost too, and the later success
    // as modem-back. The list ends without an incoming entry because the service is stopped within
    // the 6 s after the ring.
    QCOMPARE(words(fileLines(dir->filePath("history.log"))),
             (QStringList{"started", "modem-lost", "modem-back", "call", "stopped"}));
}

// A modem that wedges (its simulator stopped, the pty still open) is
// pressed by the probe, skips the USB reset on a pty, and is brought back
// by the power-cycle command: a new simulator behind the same link.
void TstKlaxord::silentModemPowerCycledBack() {
    const QString pids = dir->filePath("pid");
    Modem modem(link());
    QVERIFY2(modem.linked, qPrintable(modem.seen()));
    {
        QFile f(pids);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::number(modem.process().processId()));
    }
    const auto revived = qScopeGuard([&] {
        modem.signal(SIGCONT);  // a stopped process holds back the end it is sent
        QFile f(pids);
        if (f.open(QIODevice::ReadOnly))
            if (const qint64 pid = f.readAll().trimmed().toLongLong(); pid > 0 && pid != modem.process().processId())
                ::kill(pid_t(pid), SIGTERM);
        for (int i = 0; i < 100 && QFileInfo(link()).isSymLink(); ++i) QTest::qWait(50);
    });
    writeStore({{"probe", "2"},
                {"powercycle",
                 QStringLiteral("sh %1 %2 %3 %4")
                     .arg(QStringLiteral(KLAXOR_REVIVE_SCRIPT), pids, link(), QStringLiteral(KLAXOR_MODEMSIM_PATH))}});
    auto klaxord = service();
    const QString port = "COM1 (" + link() + ")";
    QVERIFY2(!klaxord->waitFor("Klaxor").isEmpty(), qPrintable(klaxord->seen()));
    QTest::qWait(3000);  // a probe answered: the trail taken
    modem.signal(SIGSTOP);
    // The probe's own steps take three unanswered probes of 5 s.
    QVERIFY2(klaxord->waitFor("No modem answers: " + port, 15'000).startsWith("No modem answers"),
             qPrintable(klaxord->seen()));
    QVERIFY2(!klaxord->waitFor("No USB reset: " + link() + " is no USB device", 30'000).isEmpty(),
             qPrintable(klaxord->seen()));
    // What it printed, then how it ended.
    QVERIFY2(klaxord->waitFor("modem back at ", 20'000).contains("modem back at /dev/pts/"),
             qPrintable(klaxord->seen()));
    QVERIFY2(klaxord->next().startsWith("Modem power-cycled (exit status 0)"), qPrintable(klaxord->seen()));
    QVERIFY2(!klaxord->waitFor("Modem answers: " + port, 20'000).isEmpty(), qPrintable(klaxord->seen()));
    QTRY_COMPARE_WITH_TIMEOUT(modem.process().state(), QProcess::NotRunning, kWaitMs);  // killed by the command
    klaxord->signal(SIGTERM);
    QVERIFY(klaxord->ended());
    const QStringList history = words(fileLines(dir->filePath("history.log")));
    QCOMPARE(history.filter(QRegularExpression("^modem-")),
             (QStringList{"modem-silent", "modem-power-cycled", "modem-back"}));
    QVERIFY(!history.contains("modem-recovery-gave-up"));
}

// Stopping the service while its page holds the line frees the line first.
void TstKlaxord::sigtermDuringPageHangsUp() {
    // pagesecs is 30 so that the page cannot finish by itself during the test; a hang-up seen by
    // the modem is then due to the stop.
    writeStore({{"callout", "1"}, {"pagesecs", "30"}, {"number", "5551234"}});
    Modem modem(link());
    QVERIFY2(modem.linked, qPrintable(modem.seen()));
    auto klaxord = service();
    QVERIFY2(!klaxord->waitFor("Waiting for Call.").isEmpty(), qPrintable(klaxord->seen()));
    modem.ring();
    QVERIFY2(!klaxord->waitFor("Klaxor paging out").isEmpty(), qPrintable(klaxord->seen()));
    QElapsedTimer stopping;
    stopping.start();
    klaxord->signal(SIGTERM);
    QVERIFY(klaxord->ended());
    // Far below the 30 s of the page, so the time shows that the service cut the page short and
    // did not sit it out.
    QVERIFY2(stopping.elapsed() < 3000, qPrintable(QString::number(stopping.elapsed())));
    QCOMPARE(klaxord->process().exitCode(), 0);
    // The modem is still running after the service has ended, so its lines can be read now.
    QVERIFY2(!modem.waitFor("Hung up").isEmpty(), qPrintable(modem.seen()));
    // seen() reaches as far as the hang-up just found, so a message keyed before it would show
    // here.
    QVERIFY2(!modem.seen().contains("Keyed message"), qPrintable(modem.seen()));
}

// One Klaxor per store: a second service on it says so and ends with 1.
void TstKlaxord::secondServiceOnOneStore() {
    writeStore({});
    Modem modem(link());
    QVERIFY2(modem.linked, qPrintable(modem.seen()));
    auto first = service();
    // Waits until the first service is up, so that it is sure to hold the store when the second
    // one starts; otherwise either of them could win.
    QVERIFY2(!first->waitFor("Klaxor installed").isEmpty(), qPrintable(first->seen()));
    auto second = service();
    QVERIFY(second->ended());
    QCOMPARE(second->process().exitCode(), 1);
    QVERIFY(QString::fromLocal8Bit(second->process().readAllStandardError()).contains("another Klaxor"));
    first->signal(SIGTERM);
    QVERIFY(first->ended());
}

// The traces a field report asks for, on standard error: with --debug, or
// with Qt's own rules for the categories; by default none.
void TstKlaxord::traces_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("rules");
    QTest::addColumn<bool>("traced");
    QTest::newRow("--debug") << QStringList{"--debug"} << QString() << true;
    QTest::newRow("QT_LOGGING_RULES") << QStringList() << "klaxor.modem.debug=true" << true;
    // With both given, the environment's rules have the last word and switch the traces off again.
    QTest::newRow("QT_LOGGING_RULES over --debug") << QStringList{"--debug"} << "klaxor.*.debug=false" << false;
    QTest::newRow("neither") << QStringList() << QString() << false;
}

void TstKlaxord::traces() {
    QFETCH(QStringList, args);
    QFETCH(QString, rules);
    QFETCH(bool, traced);
    writeStore({{"number", "5551234"}});
    Modem modem(link());
    QVERIFY2(modem.linked, qPrintable(modem.seen()));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Rules inherited from the shell that runs the tests would change the rows that expect none.
    env.remove("QT_LOGGING_RULES");
    if (!rules.isEmpty()) env.insert("QT_LOGGING_RULES", rules);
    Program klaxord(QStringLiteral(KLAXORD_PATH), QStringList{"--settings", dir->path()} + args, env);
    QVERIFY2(!klaxord.waitFor("Waiting for Call.").isEmpty(), qPrintable(klaxord.seen()));
    klaxord.signal(SIGTERM);
    QVERIFY(klaxord.ended());
    const QString err = QString::fromLocal8Bit(klaxord.process().readAllStandardError());
    // The link's path is escaped, as its dots would match any character. With MultilineOption the
    // ^ matches at the start of each line, not just at the start of the whole output.
    const QRegularExpression opened("^klaxor.modem: Port " + QRegularExpression::escape(link()) +
                                        R"( opened at \d+ baud)",
                                    QRegularExpression::MultilineOption);
    // Compared with traced rather than merely verified, so the rows without traces fail if the
    // line does appear.
    QCOMPARE(err.contains(opened), traced);
    QCOMPARE(err.contains("klaxor.modem: Port " + link() + " closed"), traced);
    // The two checks above know only two messages; this one makes sure that no other line of the
    // program's categories came either.
    if (!traced) QVERIFY2(!err.contains("klaxor."), qPrintable(err));
}

// What systemd hears over NOTIFY_SOCKET through a page cycle, a reload and
// the end; the watchdog's keep-alive at half its period.
void TstKlaxord::tellsSystemd() {
    writeStore({{"callout", "3"}, {"pagesecs", "0.2"}, {"grace", "0.034"}, {"number", "5551234"}});
    NotifySocket systemd(dir->filePath("notify"));
    QVERIFY(systemd.bound);
    Modem modem(link());
    QVERIFY2(modem.linked, qPrintable(modem.seen()));
    auto klaxord = service(notifyEnvironment(systemd.path(), "1000000"));
    // Ready once the port is open: its status is the waiting one.
    QCOMPARE(systemd.waitFor("READY=1"), QStringLiteral("READY=1\nSTATUS=Waiting for Call."));
    QVERIFY2(!klaxord->waitFor("Waiting for Call.").isEmpty(), qPrintable(klaxord->seen()));
    modem.ring();
    QVERIFY2(!klaxord->waitFor("Waiting for next call.", 20'000).isEmpty(), qPrintable(klaxord->seen()));

    klaxord->signal(SIGHUP);
    QVERIFY2(!klaxord->waitFor("Settings reloaded (SIGHUP)").isEmpty(), qPrintable(klaxord->seen()));
    QVERIFY(!systemd.waitFor("RELOADING=1").isEmpty());
    const qsizetype reloading = systemd.texts().indexOf(QRegularExpression("^RELOADING=1\nMONOTONIC_USEC=\\d+$"));
    QVERIFY2(reloading > 0, qPrintable(systemd.texts().join('|')));
    QCOMPARE(systemd.waitFor("READY=1", reloading), QStringLiteral("READY=1\nSTATUS=Waiting for next call."));

    klaxord->signal(SIGTERM);
    QCOMPARE(systemd.waitFor("STOPPING=1"), QStringLiteral("STOPPING=1"));
    QVERIFY(klaxord->ended());
    QCOMPARE(klaxord->process().exitCode(), 0);

    QStringList statuses;
    QList<qint64> pings;
    for (const auto &d : systemd.received()) {
        if (d.text.startsWith("STATUS=")) statuses << d.text;
        if (d.text == "WATCHDOG=1") pings << d.atMs;
    }
    // Of each countdown only its first text: not one a second.
    QCOMPARE(statuses,
             (QStringList{"STATUS=Waiting for Call.", "STATUS=Calling in.... 2 Seconds.",
                          "STATUS=Dialling the pager....", "STATUS=About to Page....", "STATUS=Hanging Up....",
                          "STATUS=Grace Ends in.... 1 Seconds.", "STATUS=Waiting for next call."}));
    // Every 500 ms; systemd would end it after a gap of 1 s.
    QVERIFY2(pings.size() >= 8, qPrintable(QString::number(pings.size())));
    const qint64 span = pings.last() - pings.first();
    QVERIFY2(span / (pings.size() - 1) >= 400 && span / (pings.size() - 1) <= 600, qPrintable(QString::number(span)));
    for (qsizetype i = 1; i < pings.size(); ++i)
        QVERIFY2(pings[i] - pings[i - 1] < 1000, qPrintable(QString::number(pings[i] - pings[i - 1])));
}

// WATCHDOG_PID naming another process: the keep-alive is not ours to send.
void TstKlaxord::watchdogOnlyForItself() {
    writeStore({});
    NotifySocket systemd(dir->filePath("notify"));
    QVERIFY(systemd.bound);
    Modem modem(link());
    QVERIFY2(modem.linked, qPrintable(modem.seen()));
    QProcessEnvironment env = notifyEnvironment(systemd.path(), "200000");
    // The test's own process id: a live process that is certainly not the service. It is added
    // after notifyEnvironment(), which takes the variable out.
    env.insert("WATCHDOG_PID", QString::number(::getpid()));
    auto klaxord = service(env);
    // Shows that notifications do arrive on this socket, so the silence checked next is about the
    // keep-alive alone.
    QVERIFY(!systemd.waitFor("READY=1").isEmpty());
    // The period is 200 ms, so in 1000 ms about ten keep-alives at half the period would have come
    // if the service sent any.
    QVERIFY(systemd.waitFor("WATCHDOG=1", 0, 1000).isEmpty());
    klaxord->signal(SIGTERM);
    QVERIFY(klaxord->ended());
}

// A period no timer holds, one that would ping without pause, and no
// number at all: each is said, and the keep-alive stays within bounds.
void TstKlaxord::unusableWatchdogPeriod_data() {
    QTest::addColumn<QString>("usec");
    QTest::addColumn<QString>("said");
    QTest::addColumn<int>("maxPings");  // in the two seconds looked at
    QTest::newRow("2^64-1") << "18446744073709551615"
                            << "is longer than a timer holds" << 0;
    QTest::newRow("1 microsecond") << "1"
                                   << "is shorter than a second" << 6;
    QTest::newRow("garbage") << "12 parsecs"
                             << "is no number of microseconds" << 0;
}

void TstKlaxord::unusableWatchdogPeriod() {
    QFETCH(QString, usec);
    QFETCH(QString, said);
    QFETCH(int, maxPings);
    writeStore({});
    NotifySocket systemd(dir->filePath("notify"));
    QVERIFY(systemd.bound);
    Modem modem(link());
    QVERIFY2(modem.linked, qPrintable(modem.seen()));
    auto klaxord = service(notifyEnvironment(systemd.path(), usec));
    const QString ready = systemd.waitFor("READY=1");
    QVERIFY(!ready.isEmpty());
    QTest::qWait(2000);
    const QStringList texts = systemd.texts();
    klaxord->signal(SIGTERM);
    QVERIFY(klaxord->ended());
    QVERIFY2(texts.count("WATCHDOG=1") <= maxPings, qPrintable(QString::number(texts.count("WATCHDOG=1"))));
    const QString err = QString::fromLocal8Bit(klaxord->process().readAllStandardError());
    QCOMPARE(err.count("The watchdog period WATCHDOG_USEC=" + usec + ' ' + said), 1);
    QVERIFY2(!err.contains("Timers cannot"), qPrintable(err));
}

// Standard output and error as the journal's stream: each line carries the
// priority journalctl -p picks lines by.
void TstKlaxord::journalPriorities() {
    // A value not used: said once, as the log line, not again by the settings' warning.
    writeStore({{"callout", "1"}, {"probe", "often"}});
    // A history that cannot be written: a folder in its place.
    QVERIFY(QDir().mkpath(dir->filePath("history.log")));
    const QString out = dir->filePath("journal");
    QVERIFY(QFile(out).open(QIODevice::WriteOnly));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("JOURNAL_STREAM", journalStreamOf(out));
    // A trace: the service's own, and one of Qt's that every run has.
    env.insert("QT_LOGGING_RULES", "klaxor.*.debug=true;qt.core.filesystemwatcher.debug=true");
    auto modem = std::make_unique<Program>(
        QStringLiteral(KLAXOR_MODEMSIM_PATH),
        QStringList{"--link", link(), "--ring-on-key", "--rings", "1", "--fail", "busy", "--quit-after", "60"});
    QVERIFY(!modem->waitFor("Linked").isEmpty());
    auto klaxord = service(env, out);
    QVERIFY2(!linesOnceHolding(out, "No pager number set").filter("No pager number set").isEmpty(),
             qPrintable(fileLines(out).join('\n')));
    // No number yet: not paged. Then one: the attempt fails.
    modem->process().write("\n");
    QVERIFY2(!linesOnceHolding(out, "not paged: ").filter("not paged: ").isEmpty(),
             qPrintable(fileLines(out).join('\n')));
    writeStore({{"callout", "1"}, {"number", "5551234"}});
    QVERIFY2(!linesOnceHolding(out, "Settings reloaded").filter("Settings reloaded").isEmpty(),
             qPrintable(fileLines(out).join('\n')));
    modem->process().write("\n");
    QVERIFY2(!linesOnceHolding(out, "Page failed (").filter("Page failed (").isEmpty(),
             qPrintable(fileLines(out).join('\n')));
    modem.reset();  // the modem goes away
    QVERIFY2(!linesOnceHolding(out, "was lost.").filter("was lost.").isEmpty(), qPrintable(fileLines(out).join('\n')));
    klaxord->signal(SIGTERM);
    QVERIFY(klaxord->ended());

    const QStringList lines = fileLines(out);
    const auto priorityOf = [&lines](const QString &start) {
        for (const QString &line : lines)
            if (QRegularExpression(R"(^<\d>)").match(line).hasMatch() && line.mid(3).startsWith(start))
                return line.left(3);
        return QString();
    };
    for (const QString &line : lines)
        QVERIFY2(QRegularExpression(R"(^<[3467]>)").match(line).hasMatch(), qPrintable(line));
    QCOMPARE(priorityOf("Settings: "), QStringLiteral("<6>"));
    QCOMPARE(priorityOf("Klaxor installed"), QStringLiteral("<6>"));
    QCOMPARE(priorityOf("Waiting for Call."), QStringLiteral("<6>"));
    QCOMPARE(priorityOf("Call recieved"), QStringLiteral("<6>"));
    QCOMPARE(priorityOf("Calling in.... 0 Seconds."), QStringLiteral("<6>"));
    QCOMPARE(priorityOf("klaxord: no pager number set"), QStringLiteral("<4>"));
    QCOMPARE(priorityOf("not paged: no pager number set"), QStringLiteral("<4>"));
    QCOMPARE(priorityOf("Settings reloaded (changed)"), QStringLiteral("<6>"));
    QCOMPARE(priorityOf("Page failed ("), QStringLiteral("<4>"));
    QCOMPARE(priorityOf("Modem lost: "), QStringLiteral("<3>"));
    QCOMPARE(priorityOf("History "), QStringLiteral("<3>"));
    QCOMPARE(priorityOf("Klaxor stopped"), QStringLiteral("<6>"));
    QCOMPARE(lines.filter("Setting probe=often not used").size(), 1);
    QCOMPARE(priorityOf("Setting probe=often not used"), QStringLiteral("<4>"));
    // The journal has each line's time: the log lines come without theirs.
    const QRegularExpression stamp(R"(\d{1,4}[./-]\d{1,2}[./-]\d{1,4}|\d{1,2}:\d{2}:\d{2})");
    for (const char *label : {"Klaxor installed", "Call recieved", "Klaxor paging out"})
        for (const QString &line : lines)
            if (line.mid(3).startsWith(QLatin1String(label))) QVERIFY2(!stamp.match(line).hasMatch(), qPrintable(line));
    QVERIFY2(!lines.filter(QRegularExpression("^<7>qt\\.core\\.filesystemwatcher: ")).isEmpty(),
             qPrintable(lines.join('\n')));
}

// The program pointed at a plugin folder without the phone-number plugin:
// said once, as a warning, with the file and how numbers are compared.
void TstKlaxord::missingPluginIsAWarning() {
    writeStore({{"region", "GB"}, {"ignore", "07700 900123"}});
    const QString out = dir->filePath("journal");
    QVERIFY(QFile(out).open(QIODevice::WriteOnly));
    QVERIFY(QDir().mkpath(dir->filePath("plugins")));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("JOURNAL_STREAM", journalStreamOf(out));
    env.insert("KLAXOR_PLUGIN_PATH", dir->filePath("plugins"));
    auto klaxord = service(env, out);
    const QString said = "Numbers compared by digits and trunk prefix only (" + dir->filePath("plugins") +
                         "/libklaxorphonenumber.so not found)";
    QVERIFY2(!linesOnceHolding(out, said).isEmpty(), qPrintable(fileLines(out).join('\n')));
    klaxord->signal(SIGTERM);
    QVERIFY(klaxord->ended());
    const QStringList lines = fileLines(out).filter("Numbers compared");
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].startsWith("<4>" + said), qPrintable(lines[0]));
}

// A terminal, a pipe or another file: JOURNAL_STREAM, inherited from a
// service above, names some other stream, and no line is prefixed.
void TstKlaxord::noPrefixOffTheJournal() {
    writeStore({});
    const QString out = dir->filePath("out");
    const QString other = dir->filePath("other");
    QVERIFY(QFile(out).open(QIODevice::WriteOnly));
    QVERIFY(QFile(other).open(QIODevice::WriteOnly));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("JOURNAL_STREAM", journalStreamOf(other));
    Modem modem(link());
    QVERIFY2(modem.linked, qPrintable(modem.seen()));
    auto klaxord = service(env, out);
    QVERIFY(!linesOnceHolding(out, "No pager number set").filter("No pager number set").isEmpty());
    klaxord->signal(SIGTERM);
    QVERIFY(klaxord->ended());
    const QStringList lines = fileLines(out);
    QVERIFY(lines.size() >= 4);
    // The warning about the pager number included, on standard error.
    QVERIFY2(lines.filter("klaxord: no pager number set").size() == 1, qPrintable(lines.join('\n')));
    for (const QString &line : lines) QVERIFY2(!line.startsWith('<'), qPrintable(line));
    // Off the journal a log line keeps its date and time.
    const QStringList installed = lines.filter("Klaxor installed");
    QCOMPARE(installed.size(), 1);
    QVERIFY2(QRegularExpression(R"(\d{1,2}:\d{2}:\d{2})").match(installed.first()).hasMatch(),
             qPrintable(installed.first()));
}

// A store spoiled from outside while the service runs: the reload keeps the
// settings it had, the next call is paged on them, and a store made good
// again is read.
void TstKlaxord::badStoreKeepsLastGood_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("garbage") << "garbage";
    QTest::newRow("emptied") << "emptied";
    QTest::newRow("half-written") << "half";
    QTest::newRow("deleted") << "deleted";
    QTest::newRow("a folder") << "folder";
    QTest::newRow("a FIFO") << "fifo";
}

void TstKlaxord::badStoreKeepsLastGood() {
    QFETCH(QString, how);
    writeStore({{"callout", "1"}, {"pagesecs", "0.2"}, {"grace", "0.017"}, {"number", "5551234"}});
    // The whole good store is kept, so that the half-written row can cut it in the middle.
    QFile file(store());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray good = file.readAll();
    file.close();
    Modem modem(link());
    QVERIFY2(modem.linked, qPrintable(modem.seen()));
    auto klaxord = service();
    QVERIFY2(!klaxord->waitFor("Waiting for Call.").isEmpty(), qPrintable(klaxord->seen()));

    if (how == "garbage" || how == "emptied" || how == "half") {
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The length is passed because the bytes contain zeros: measured as a C string, the data
        // would end at the first one.
        if (how == "garbage") file.write(QByteArray("\x7f\x45\x4c\x46\x00\x01\xff[Startup\n=\x00", 14).repeated(40));
        if (how == "half") file.write(good.left(good.size() / 2));
        file.close();
    } else {
        // The remaining rows start with the file gone. For "deleted" that is all; the other two
        // put something that is not a file under its name.
        QVERIFY(QFile::remove(store()));
        if (how == "folder") QVERIFY(QDir().mkdir(store()));
        // Opening a FIFO to read waits until someone opens it to write, and nobody does here. A
        // service that simply opened it would hang, and the line expected next would not come.
        if (how == "fifo") QCOMPARE(::mkfifo(QFile::encodeName(store()).constData(), 0600), 0);
    }
    // Stops at the first line that holds "Settings " and only then checks how it begins, so a line
    // saying the spoiled store was reloaded fails the test at once.
    QVERIFY2(klaxord->waitFor("Settings ").startsWith("Settings not reloaded (changed): " + store() + " "),
             qPrintable(klaxord->seen()));
    klaxord->signal(SIGHUP);
    QVERIFY2(klaxord->waitFor("Settings ").startsWith("Settings not reloaded (SIGHUP): "), qPrintable(klaxord->seen()));

    // Still the last good settings: one second's countdown, the number dialled.
    modem.ring();
    QVERIFY2(!klaxord->waitFor("Call recieved").isEmpty(), qPrintable(klaxord->seen()));
    // A callout of 1 has 0 as its first and only text. Had the service fallen back to the default
    // of 210, the line would say 209.
    QCOMPARE(klaxord->next(), QStringLiteral("Calling in.... 0 Seconds."));
    QVERIFY2(!modem.waitFor("Dialled number 5551234").isEmpty(), qPrintable(modem.seen()));
    // The cycle has to be over before the store is put right, so that the page runs wholly on the
    // old settings.
    QVERIFY2(!klaxord->waitFor("Waiting for next call.", 9000).isEmpty(), qPrintable(klaxord->seen()));

    // Made good again: read at once.
    if (how == "folder") QVERIFY(QDir().rmdir(store()));
    // The folder or FIFO has to go before the new store can be written under the same name.
    if (how == "fifo") QVERIFY(QFile::remove(store()));
    writeStore({{"callout", "2"}, {"number", "5551234"}});
    QVERIFY2(klaxord->waitFor("Settings ").startsWith("Settings reloaded (changed): "), qPrintable(klaxord->seen()));
    klaxord->signal(SIGTERM);
    QVERIFY(klaxord->ended());
    QCOMPARE(klaxord->process().exitCode(), 0);
    // The SIGHUP came while the store was bad, so no line may claim a reload for it.
    QVERIFY2(!klaxord->seen().contains("Settings reloaded (SIGHUP)"), qPrintable(klaxord->seen()));
}

// A port changed in the store is opened at once, and pages; changed while
// a page holds the line, the line is hung up first. A device that cannot
// be opened leaves the service on the port it has.
void TstKlaxord::changedPortIsApplied() {
    writeStore({{"callout", "1"}, {"pagesecs", "30"}, {"number", "5551234"}});
    Modem first(link());
    // Two simulators run side by side for the whole test, so that each can show whether the
    // service has called on it or left it alone.
    QVERIFY2(first.linked, qPrintable(first.seen()));
    const QString otherLink = dir->filePath("other");
    Modem second(otherLink);
    QVERIFY2(second.linked, qPrintable(second.seen()));
    auto klaxord = service();
    QVERIFY2(!klaxord->waitFor("Waiting for Call.").isEmpty(), qPrintable(klaxord->seen()));
    // Changes one key and leaves the others as they are. The settings object ends with the lambda,
    // which saves the file and so sets off the reload.
    const auto setPort = [this](const QString &device) {
        QSettings s(store(), QSettings::IniFormat);
        s.setValue("Ports/com1", device);
    };

    setPort(otherLink);
    QVERIFY2(!klaxord->waitFor("Settings reloaded (changed)").isEmpty(), qPrintable(klaxord->seen()));
    // waitFor() returns the whole line, so the comparison also covers the port's name and that
    // nothing follows it.
    QCOMPARE(klaxord->waitFor("Modem line now: "), "Modem line now: COM1 (" + otherLink + ")");
    second.ring();
    QVERIFY2(!second.waitFor("Dialled number 5551234").isEmpty(), qPrintable(second.seen()));
    QVERIFY2(!klaxord->waitFor("Klaxor paging out").isEmpty(), qPrintable(klaxord->seen()));

    setPort(link());
    // The 30 s page is still holding the line on the second modem. The hang-up there is checked
    // before the line that announces the new port.
    QVERIFY2(!second.waitFor("Hung up").isEmpty(), qPrintable(second.seen()));
    QCOMPARE(klaxord->waitFor("Modem line now: "), "Modem line now: COM1 (" + link() + ")");
    QVERIFY2(!second.seen().contains("Keyed message"), qPrintable(second.seen()));

    setPort(dir->filePath("missing"));
    // The message must name both the device that failed and the one kept.
    QVERIFY2(klaxord->waitFor("cannot be opened; ")
                 .startsWith("COM1 (" + dir->filePath("missing") + ") cannot be opened; klaxord stays on COM1 (" +
                             link() + ")."),
             qPrintable(klaxord->seen()));
    klaxord->signal(SIGTERM);
    QVERIFY(klaxord->ended());
    QCOMPARE(klaxord->process().exitCode(), 0);
    // No call came on the first modem, so it must not have dialled: the page cut short by the
    // change is not taken up again on the new port.
    QVERIFY(first.waitFor("Dialled", 200).isEmpty());
}

// What a power cut or a killed holder leaves of the instance lock never
// keeps the service from starting.
void TstKlaxord::leftoverInstanceLock_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("garbage") << QByteArray("\x01\xfe garbage\n", 11);
    // Process ids on Linux stay far below 2147483646, so no running process can have this one.
    QTest::newRow("a process gone") << QByteArray("2147483646\nklaxord\n\n");
    // The id is this test's own, so the process is alive, but it runs under another name than the
    // one in the lock. That is how it looks when an id has been given out again.
    QTest::newRow("another program's process")
        << QByteArray::number(QCoreApplication::applicationPid()) + "\nklaxord\n\n";
}

void TstKlaxord::leftoverInstanceLock() {
    QFETCH(QByteArray, content);
    writeStore({});
    // Where the service looks for it, in the environment it runs in.
    QFile lock(klaxor::InstanceLock(store(), klaxor::InstanceLock::Role::Service).lockFileName());
    QVERIFY(lock.open(QIODevice::WriteOnly));
    lock.write(content);
    lock.close();
    // Written a while ago, not just now by a start in progress.
    QVERIFY(lock.open(QIODevice::ReadWrite));
    QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
    lock.close();
    Modem modem(link());
    QVERIFY2(modem.linked, qPrintable(modem.seen()));
    auto klaxord = service();
    QVERIFY2(!klaxord->waitFor("No pager number set: File > Set-up").isEmpty(),
             qPrintable(klaxord->seen() + klaxord->process().readAllStandardError()));
    // Its own now: a second start is told so.
    auto second = service();
    QVERIFY(second->ended());
    QCOMPARE(second->process().exitCode(), 1);
    QVERIFY(QString::fromLocal8Bit(second->process().readAllStandardError()).contains("another Klaxor"));
    klaxord->signal(SIGTERM);
    QVERIFY(klaxord->ended());
    QCOMPARE(klaxord->process().exitCode(), 0);
}

// Another program's live UUCP lock on the port, under the device's own name
// or under its link's: the port is in use, and the lock stays.
void TstKlaxord::portLockOfAnotherProgram_data() {
    QTest::addColumn<bool>("byLink");
    QTest::newRow("under the device's name") << false;
    QTest::newRow("under the link's name") << true;
}

void TstKlaxord::portLockOfAnotherProgram() {
    QFETCH(bool, byLink);
    // The lock has to go into the system's shared folder, which ordinary users may not be allowed
    // to write to.
    if (!QFileInfo("/var/lock").isWritable()) QSKIP("/var/lock is not writable here");
    writeStore({});
    Modem modem(link());
    QVERIFY2(modem.linked, qPrintable(modem.seen()));
    // The lock names the modem's process: alive, and not ours.
    const QString device = QFileInfo(link()).canonicalFilePath();
    QString name = byLink ? link() : device;
    // Builds the lock's file name: "/dev/pts/5" loses "/dev/" and becomes LCK..pts_5, while a link
    // outside /dev keeps its full path with each slash turned into an underscore.
    if (name.startsWith("/dev/")) name.remove(0, 5);
    const QString lockPath = "/var/lock/LCK.." + name.replace('/', '_');
    // One left there by another program's run on this pty is put back after.
    std::optional<QByteArray> before;
    // An optional, so that a lock file that was there but empty can be told from none at all when
    // things are put back.
    if (QFile old(lockPath); old.open(QIODevice::ReadOnly)) before = old.readAll();
    // The UUCP form: the id in decimal, padded with spaces to ten characters, then a newline. Id
    // 4321 gives six spaces and "4321".
    const QByteArray content = QByteArray::number(modem.process().processId()).rightJustified(10, ' ') + '\n';
    {
        QFile lock(lockPath);
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write(content);
    }
    auto klaxord = service();
    const QString said = klaxord->waitFor("Not listening");
    QFile lock(lockPath);
    // The outcome is only noted here and checked at the end. A failing QVERIFY leaves the function
    // at once, and the lock would stay behind in the shared folder.
    const bool stays = lock.open(QIODevice::ReadOnly) && lock.readAll() == content;
    lock.close();
    if (!before) {
        lock.remove();
    } else if (lock.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        lock.write(*before);
        lock.close();
    }
    // The service must name the holder, which it can learn only from the process id in the lock.
    QVERIFY2(said.startsWith("Not listening: COM1 (" + link() + ") is in use by klaxor-modemsim (process "),
             qPrintable(klaxord->seen()));
    klaxord->signal(SIGTERM);
    QVERIFY(klaxord->ended());
    QVERIFY(stays);
}

// A lock on the store that cannot be had: the first run's save gives up
// after two seconds, says so, and the service runs on.
void TstKlaxord::storeLockHeld_data() {
    QTest::addColumn<bool>("otherUser");
    QTest::newRow("a live holder's") << false;
    // Stale, but not the service's to remove: root's, and it runs as nobody.
    QTest::newRow("another user's, stale") << true;
}

void TstKlaxord::storeLockHeld() {
    QFETCH(bool, otherUser);
    const QString setpriv = QStandardPaths::findExecutable("setpriv");
    // Only root can start the service as another user and give files away, so elsewhere this row
    // is skipped.
    if (otherUser && (::geteuid() != 0 || setpriv.isEmpty())) QSKIP("needs root and setpriv");
    {
        QSettings s(store(), QSettings::IniFormat);
        s.setValue("Ports/com1", link());
    }
    QFile lock(store() + ".lock");
    QVERIFY(lock.open(QIODevice::WriteOnly));
    // A live process's lock, as QSettings writes one.
    if (!otherUser)
        lock.write(QByteArray::number(QCoreApplication::applicationPid()) + '\n' +
                   QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8() + "\n\n");
    lock.close();
    if (otherUser) {
        // Closed to all but its owner, so a service running as another user cannot read whose lock
        // it is.
        QVERIFY(lock.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
        QVERIFY(lock.open(QIODevice::ReadWrite));
        QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
        lock.close();
        // The folder and the store are given to user 65534, while the lock is not in the list and
        // stays root's.
        for (const QString &path : {dir->path(), store()})
            QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    }
    Modem modem(link());
    QVERIFY2(modem.linked, qPrintable(modem.seen()));
    QElapsedTimer started;
    started.start();
    auto klaxord =
        otherUser ? std::make_unique<Program>(setpriv, QStringList{"--reuid=65534", "--regid=65534", "--clear-groups",
                                                                   KLAXORD_PATH, "--settings", dir->path()})
                  : service();
    // nobody cannot open the modem; root's service can.
    QVERIFY2(!klaxord->waitFor(otherUser ? "Not listening" : "No pager number set: File > Set-up", 8000).isEmpty(),
             qPrintable(klaxord->seen()));
    // Leaves room for the two seconds of waiting on the lock, but not for trying again and again.
    // The wait above is longer, so a slow start fails here with its time printed.
    QVERIFY2(started.elapsed() < 6000, qPrintable(QString::number(started.elapsed())));
    if (!otherUser) {
        // On the defaults it could not save.
        modem.ring();
        // The default callout is 210, and its first text is one less. The store does not hold the
        // key, so the value can only come from the defaults.
        QCOMPARE(klaxord->waitFor("Calling in"), QStringLiteral("Calling in.... 209 Seconds."));
    }
    QElapsedTimer stopping;
    stopping.start();
    klaxord->signal(SIGTERM);
    QVERIFY(klaxord->ended());
    // Ending must not be held up much by the lock, which is still held at this point.
    QVERIFY2(stopping.elapsed() < 3000, qPrintable(QString::number(stopping.elapsed())));
    QCOMPARE(klaxord->process().exitCode(), 0);
    const QString err = QString::fromLocal8Bit(klaxord->process().readAllStandardError());
    QVERIFY2(err.contains("The settings cannot be saved: their lock file " + store() + ".lock is held."),
             qPrintable(err));
    QVERIFY(lock.exists());
    // Nothing may have reached the store: a first run that could save would have written this key.
    QVERIFY(QSettings(store(), QSettings::IniFormat).value("Startup/switch").isNull());
}

// Ended at once by a second SIGTERM, the service leaves its port lock
// behind; the next start takes it over as stale.
void TstKlaxord::killedServiceLeavesPortLock() {
    writeStore({{"callout", "1"}, {"pagesecs", "30"}, {"number", "5551234"}});
    NotifySocket systemd(dir->filePath("notify"));
    QVERIFY(systemd.bound);
    Modem modem(link());
    QVERIFY2(modem.linked, qPrintable(modem.seen()));
    auto klaxord = service(notifyEnvironment(systemd.path(), "0"));
    QVERIFY2(!klaxord->waitFor("Waiting for Call.").isEmpty(), qPrintable(klaxord->seen()));
    const qint64 pid = klaxord->process().processId();
    modem.ring();
    QVERIFY2(!klaxord->waitFor("Klaxor paging out").isEmpty(), qPrintable(klaxord->seen()));
    // A modem that does not answer the hang-up keeps it ending; a second
    // SIGTERM, once the first is taken, ends it at once.
    modem.signal(SIGSTOP);
    klaxord->signal(SIGTERM);
    QVERIFY(!systemd.waitFor("STOPPING=1").isEmpty());
    klaxord->signal(SIGTERM);
    QVERIFY(klaxord->ended());
    modem.signal(SIGCONT);
    QCOMPARE(klaxord->process().exitCode(), 128 + SIGTERM);
    // Where the serial library keeps its locks, the one for this modem names
    // the ended service. Other tests leave locks of killed services whose
    // process ids may since have been given again.
    const QStringList names{klaxor::lockFileName(link()), klaxor::lockFileName(QFileInfo(link()).canonicalFilePath())};
    QStringList left;
    for (const QString &folder : {QStringLiteral("/var/lock"), QStringLiteral("/run/lock"), QDir::tempPath()})
        for (const QFileInfo &f : QDir(folder).entryInfoList(names, QDir::Files)) {
            QFile l(f.filePath());
            if (l.open(QIODevice::ReadOnly) && l.readLine().trimmed() == QByteArray::number(pid)) left << f.filePath();
        }
    if (left.isEmpty()) QSKIP("the serial library made no lock file here");

    auto next = service();
    QVERIFY2(!next->waitFor("Waiting for Call.").isEmpty(), qPrintable(next->seen()));
    QVERIFY2(!next->seen().contains("Not listening"), qPrintable(next->seen()));
    modem.ring();
    QVERIFY2(!next->waitFor("Call recieved").isEmpty(), qPrintable(next->seen()));
    next->signal(SIGTERM);
    QVERIFY(next->ended());
    QCOMPARE(next->process().exitCode(), 0);
    for (const QString &path : left) QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
}

void TstKlaxord::usageError_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("args");
    // Both programs go through the same rows, so they must agree on exit codes and on where
    // messages go. The program's name in the row's title tells which of them failed.
    for (const QString &program : {QStringLiteral(KLAXORD_PATH), QStringLiteral(KLAXOR_PATH)}) {
        const QString name = QFileInfo(program).fileName();
        QTest::newRow(qPrintable(name + ": unknown option")) << program << QStringList{"--bogus"};
        QTest::newRow(qPrintable(name + ": argument")) << program << QStringList{"extra"};
        // The option is there but its value is missing.
        QTest::newRow(qPrintable(name + ": no folder")) << program << QStringList{"--settings"};
        // The path goes through the program's own file, so no folder can be there and none can be
        // made, even by root.
        QTest::newRow(qPrintable(name + ": folder under a file"))
            << program << QStringList{"--settings", QStringLiteral(KLAXORD_PATH) + "/sub"};
    }
}

void TstKlaxord::usageError() {
    QFETCH(QString, program);
    QFETCH(QStringList, args);
    // Run without a display, so that the windowed program must find the mistake before it tries to
    // open one.
    Program run(program, args, withoutDisplay());
    QVERIFY(run.ended());
    QCOMPARE(run.process().exitCode(), 2);
    // A script that reads the output must not take an error message for it: all of it belongs on
    // standard error.
    QCOMPARE(run.process().readAllStandardOutput(), QByteArray());
    const QByteArray err = run.process().readAllStandardError();
    // Ending in a newline and holding just one newline together mean exactly one full line, with
    // no usage text after it.
    QVERIFY2(err.endsWith('\n') && err.count('\n') == 1, err.constData());
}

void TstKlaxord::answersWithoutDisplay_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("starts");
    for (const QString &program : {QStringLiteral(KLAXORD_PATH), QStringLiteral(KLAXOR_PATH)}) {
        const QString name = QFileInfo(program).fileName();
        QTest::newRow(qPrintable(name + " --help")) << program << "--help"
                                                    << "Usage: " + name + " [options]\n";
        // The whole output is given as the start here, the newline included, whereas for --help
        // only the first line is.
        QTest::newRow(qPrintable(name + " --version")) << program << "--version" << name + " " KLAXOR_VERSION "\n";
    }
}

void TstKlaxord::answersWithoutDisplay() {
    QFETCH(QString, program);
    QFETCH(QString, option);
    QFETCH(QString, starts);
    Program run(program, {option}, withoutDisplay());
    QVERIFY(run.ended());
    QCOMPARE(run.process().exitCode(), 0);
    const QString out = QString::fromLocal8Bit(run.process().readAllStandardOutput());
    QVERIFY2(out.startsWith(starts), qPrintable(out));
    if (option == "--help") QVERIFY2(out.contains("--settings <DIR>") && out.contains("--debug"), qPrintable(out));
    // Any word here would most likely be Qt complaining about the missing display, so the options
    // must be answered before that point.
    QCOMPARE(run.process().readAllStandardError(), QByteArray());
}

void TstKlaxord::linkedLibraries_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("withWindows");
    QTest::newRow("klaxord") << QStringLiteral(KLAXORD_PATH) << false;
    QTest::newRow("klaxor") << QStringLiteral(KLAXOR_PATH) << true;
}

void TstKlaxord::linkedLibraries() {
    QFETCH(QString, program);
    QFETCH(bool, withWindows);
    const QString ldd = QStandardPaths::findExecutable("ldd");
    if (ldd.isEmpty()) QSKIP("no ldd here");
    QProcess run;
    run.start(ldd, {program});
    QVERIFY(run.waitForFinished(kWaitMs));
    const QString libraries = QString::fromLocal8Bit(run.readAllStandardOutput());
    // Checked first, since the checks below look for names that must be missing: with no output
    // from ldd they would pass without proving anything.
    QVERIFY2(libraries.contains("libQt6Core"), qPrintable(libraries));
    // The service runs with no display.
    if (!withWindows)
        QVERIFY2(!libraries.contains("Qt6Gui") && !libraries.contains("Qt6Widgets"), qPrintable(libraries));
    // Nor does either need the network library, with all it brings, for its one local socket.
    QVERIFY2(!libraries.contains("Qt6Network"), qPrintable(libraries));
}

void TstKlaxord::showSettings_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("ownStore");  // the user's store, not --settings
    for (const QString &program : {QStringLiteral(KLAXORD_PATH), QStringLiteral(KLAXOR_PATH)}) {
        const QString name = QFileInfo(program).fileName();
        QTest::newRow(qPrintable(name + " with the user's store")) << program << true;
        QTest::newRow(qPrintable(name + " --settings")) << program << false;
    }
}

void TstKlaxord::showSettings() {
    QFETCH(QString, program);
    QFETCH(bool, ownStore);
    const QString root = dir->path();
    QProcessEnvironment env = userAt(root);
    // Takes out the offscreen platform that userAt() has just put in.
    env.remove("QT_QPA_PLATFORM");  // it needs no display
    const QString folder = ownStore ? root + "/home/.config/Klaxor" : root + "/line";
    QVERIFY(QDir().mkpath(folder));
    // Three values that are easy to misread: QSettings takes an unquoted comma for a list, the
    // command has escaped quotes inside quotes, and abc is no number. The expected lines below
    // show the first two come back whole and the third replaced by 210.
    const QByteArray text = "[Startup]\nnumber=9,5551234\nonevent=\"/s \\\"a b\\\" c\"\ncallout=abc\n";
    QFile file(folder + "/Klaxor.conf");
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(text) == text.size());
    file.close();
    const QStringList args =
        ownStore ? QStringList{"--show-settings"} : QStringList{"--settings", folder, "--show-settings"};
    Program run(program, args, env);
    QVERIFY(run.ended());
    QCOMPARE(run.process().exitCode(), 0);
    QCOMPARE(run.process().readAllStandardError(), QByteArray());
    const QStringList out = QString::fromUtf8(run.process().readAllStandardOutput()).split('\n');
    QCOMPARE(out.first(), "; The settings as Klaxor reads them from " + folder + "/Klaxor.conf");
    // A value that is present but unusable and one that is absent are marked differently, so that
    // a user sees why a default applies.
    for (const QString &line : {QString(R"(number="9,5551234")"), QString(R"(onevent="/s \"a b\" c")"),
                                QString(R"(callout="abc"  ; not a number: read as 210)"),
                                QString(R"(grace="10"  ; default: not in the file)")})
        QVERIFY2(out.contains(line), qPrintable(line + "\n" + out.join('\n')));
    // Only read: nothing written, no history begun.
    QCOMPARE(bytesOf(folder + "/Klaxor.conf"), text);
    // Lists the folder's files, so a lock or a history left behind would show as well.
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{"Klaxor.conf"});
    QVERIFY(!QFileInfo::exists(root + "/home/.local/state"));
}

void TstKlaxord::historyPlace_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("ownStore");
    // In the --settings rows this is true as well, to put a history where it must be left alone.
    QTest::addColumn<bool>("former");  // a history beside the user's store, as earlier versions kept it
    for (const QString &program : {QStringLiteral(KLAXORD_PATH), QStringLiteral(KLAXOR_PATH)}) {
        const QString name = QFileInfo(program).fileName();
        QTest::newRow(qPrintable(name + " with the user's store")) << program << true << false;
        QTest::newRow(qPrintable(name + " with the user's store, moved")) << program << true << true;
        QTest::newRow(qPrintable(name + " --settings")) << program << false << true;
    }
}

void TstKlaxord::historyPlace() {
    QFETCH(QString, program);
    QFETCH(bool, ownStore);
    QFETCH(bool, former);
    const QString root = dir->path();
    const QString config = root + "/home/.config/Klaxor";
    const QString folder = ownStore ? config : root + "/line";
    // With the user's own store the history belongs under the state folder that userAt() has set;
    // with --settings it stays beside the store given.
    const QString history = ownStore ? root + "/home/.local/state/Klaxor/history.log" : folder + "/history.log";
    QVERIFY(QDir().mkpath(folder) && QDir().mkpath(config));
    {
        QSettings s(folder + "/Klaxor.conf", QSettings::IniFormat);
        s.setValue("Startup/number", "5551234");
        s.setValue("Startup/switch", "1");
        s.setValue("Startup/comm", "1");
        s.setValue("Ports/com1", link());
    }
    // One complete history line of an earlier run, so that it can be recognised byte for byte
    // after the move.
    const QByteArray old = "2026-01-01T00:00:00+00:00 started Klaxor installed\n";
    if (former) {
        QFile file(config + "/history.log");
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(old) == old.size());
        // The older, rotated file is laid down too, since both have to move together.
        QFile older(config + "/history.log.1");
        QVERIFY(older.open(QIODevice::WriteOnly) && older.write(old) == old.size());
    }
    Modem modem(link());
    QVERIFY2(modem.linked, qPrintable(modem.seen()));
    const QStringList args = ownStore ? QStringList() : QStringList{"--settings", folder};
    Program run(program, args, userAt(root));
    const bool service = program == QStringLiteral(KLAXORD_PATH);
    // Only the service reports the move on its output; for the windowed program the files are
    // checked further down.
    if (service && former && ownStore)
        QVERIFY2(run.waitFor("History moved")
                     .startsWith("History moved from " + config + " to " + QFileInfo(history).path() + ' '),
                 qPrintable(run.seen()));
    QTRY_VERIFY_WITH_TIMEOUT(bytesOf(history).contains(" started "), 15'000);
    run.signal(SIGTERM);
    QVERIFY(run.ended());
    QCOMPARE(run.process().exitCode(), 0);
    // The moved line also has the word started, so after a move the words are started, started,
    // stopped; mid(1) drops the old one.
    QCOMPARE(words(fileLines(history)).mid(former && ownStore ? 1 : 0), (QStringList{"started", "stopped"}));
    if (ownStore) {
        QVERIFY(!QFileInfo::exists(config + "/history.log"));
        QCOMPARE(QFileInfo::exists(config + "/history.log.1"), false);
        if (former) {
            // The old line must still come first: the new entries are added behind it and do not
            // replace it.
            QVERIFY(bytesOf(history).startsWith(old));
            QCOMPARE(bytesOf(history + ".1"), old);
        }
    } else {
        // Another store's history is not this one's to move.
        QCOMPARE(bytesOf(config + "/history.log"), old);
        // A service on a folder of its own must not even create the user's state folder.
        QVERIFY(!QFileInfo::exists(root + "/home/.local/state"));
    }
}

void TstKlaxord::storedRateApplied() {
    writeStore({{"baudrate", "2400"}, {"number", "5551234"}});
    Modem modem(link());
    QVERIFY2(modem.linked, qPrintable(modem.seen()));
    auto klaxord = service();
    QVERIFY2(!klaxord->waitFor("Klaxor installed").isEmpty(), qPrintable(klaxord->seen()));
    // The settings of a pty belong to the device and not to one opening of it, so the test sees
    // the speed the service has set. It must be read while the service is running.
    QCOMPARE(lineSpeed(link()), speed_t(B2400));
    klaxord->signal(SIGTERM);
    QVERIFY(klaxord->ended());

    // A rate the port does not take: said, and the port stays at 9600.
    writeStore({{"baudrate", "1201"}, {"number", "5551234"}});
    auto again = service();
    // The message must name both the rate asked for and the one in force, and the speed read next
    // from the device confirms the second.
    QVERIFY2(!again->waitFor("Baud rate 1201 not taken: the port stays at 9600").isEmpty(), qPrintable(again->seen()));
    QCOMPARE(lineSpeed(link()), speed_t(B9600));
    again->signal(SIGTERM);
    QVERIFY(again->ended());
}

void TstKlaxord::unwritableStore() {
    // A system instance: the folder and its store belong to root, the
    // service runs as a user of its own (here nobody) who may only read them.
    const QString folder = dir->filePath("line1");
    QVERIFY(QDir().mkpath(folder));
    // Holds only the number and the port, so the service has missing keys it would like to write
    // and finds that it cannot.
    const QByteArray text = "[Startup]\nnumber=5551234\n[Ports]\ncom1=" + link().toUtf8() + "\n";
    QFile file(folder + "/Klaxor.conf");
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(text) == text.size());
    file.close();
    const auto readable = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    const auto enterable = QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    // A temporary folder is open only to its owner, so others must be let in for the service's
    // user to reach the store below it.
    QVERIFY(QFile::setPermissions(dir->path(), readable | enterable | QFile::WriteOwner));
    // Without write permission on the folder no file can be made in it, so the store cannot be
    // replaced by a new one either.
    QVERIFY(QFile::setPermissions(folder, readable | enterable));
    QVERIFY(QFile::setPermissions(folder + "/Klaxor.conf", readable));
    QString program = QStringLiteral(KLAXORD_PATH);
    QStringList args{"--settings", folder};
    // Root may write in spite of the permissions, so a test run by root starts the service as user
    // 65534 through setpriv.
    if (::geteuid() == 0) {
        const QString setpriv = QStandardPaths::findExecutable("setpriv");
        if (setpriv.isEmpty()) QSKIP("no setpriv to run as another user");
        // The service's path goes into the arguments before program is changed to setpriv.
        args = QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", program} + args;
        program = setpriv;
    }
    Program run(program, args, withoutDisplay());
    const QString said = "Settings " + folder + "/Klaxor.conf cannot be written: the keys it lacks take their defaults";
    QVERIFY2(!run.waitFor(said).isEmpty(), qPrintable(run.seen()));
    QCOMPARE(run.seen().count(said), 1);
    // Reloaded: not tried again, not said again.
    run.signal(SIGHUP);
    QVERIFY2(!run.waitFor("Settings reloaded (SIGHUP)").isEmpty(), qPrintable(run.seen()));
    run.signal(SIGTERM);
    QVERIFY(run.ended());
    // Counted again after the reload: still 1, so the reload did not repeat the message.
    QCOMPARE(run.seen().count(said), 1);
    QCOMPARE(bytesOf(folder + "/Klaxor.conf"), text);
    // The folder needs its write permission back, or the temporary folder could not be cleared.
    QFile::setPermissions(folder, readable | enterable | QFile::WriteOwner);
}

void TstKlaxord::demoSettingsReadAsMeant() {
    const QString folder = dir->filePath("demo");
    QProcess write;
    // The demo's own script writes the store, so this test fails if the script and the program
    // drift apart.
    write.start(QStringLiteral(KLAXOR_DEMO_SETTINGS), {folder, link()});
    QVERIFY(write.waitForFinished(kWaitMs));
    QCOMPARE(write.exitCode(), 0);
    Program show(QStringLiteral(KLAXORD_PATH), {"--settings", folder, "--show-settings"}, withoutDisplay());
    QVERIFY(show.ended());
    const QStringList read = QString::fromUtf8(show.process().readAllStandardOutput()).split('\n');
    // Every key the demo writes, read as it means it.
    const QStringList meant{
        R"(baudrate="1200")", R"(comm="1")",         R"(callout="10")",       R"(pagesecs="3")",
        R"(grace="0.25")",    R"(number="5551234")", R"(method="3")",         R"(init="AT&F E1 V1 Q0 X4 &D2 S0=0")",
        R"(callerid="1")",    R"(switch="1")",       "com1=\"" + link() + '"'};
    for (const QString &line : meant) QVERIFY2(read.contains(line), qPrintable(line + "\n" + read.join('\n')));
    // The output marks a value it could not use with words such as "not a number", so none of
    // these may appear.
    QVERIFY2(read.filter("not a").isEmpty(), qPrintable(read.join('\n')));

    // And as the demo runs it: no warning, the set-up sent, caller ID on.
    Modem modem(link());
    QVERIFY2(modem.linked, qPrintable(modem.seen()));
    Program run(QStringLiteral(KLAXORD_PATH), {"--settings", folder}, withoutDisplay());
    QVERIFY2(!run.waitFor("Caller ID on").isEmpty(), qPrintable(run.seen()));
    run.signal(SIGTERM);
    QVERIFY(run.ended());
    // seen() holds the lines read up to "Caller ID on", so these three checks cover the start and
    // the modem's set-up.
    QVERIFY2(!run.seen().contains("The modem is not responding"), qPrintable(run.seen()));
    QVERIFY2(!run.seen().contains("Modem set-up"), qPrintable(run.seen()));
    QVERIFY2(!run.seen().contains("not taken"), qPrintable(run.seen()));
}

namespace {

// Reads on to a line holding text while this process's own loop runs (for
// the peer the service talks to).
QString serving(Program &program, const QString &text, int timeoutMs = kWaitMs) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        // The peer lives in this process and answers only while its events are handled.
        // Program::waitFor() would block here, and the service would wait for an answer that could
        // not come. So the two take turns, about 10 ms each.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const QString line = program.next(10);
        if (line.contains(text)) return line;
        // Checked after the line has been looked at, so a last line that came with the end is not
        // lost. Without this test a service that died would cost the full timeout.
        if (program.process().state() == QProcess::NotRunning) return {};
    }
    return {};
}

QString mapsOf(qint64 pid) {
    // Linux lists in this file each library mapped into the process, also those loaded after the
    // start, which ldd would not show.
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    return maps.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(maps.readAll()) : QString();
}

qint64 rssKb(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    // The line looks like "VmRSS:     23456 kB", of which the number is taken. -1 means that the
    // file or the line could not be read.
    const QRegularExpressionMatch m =
        QRegularExpression(R"(VmRSS:\s+(\d+))").match(QString::fromLatin1(status.readAll()));
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

}  // namespace

// With no SIP line set nothing of SIP is mapped; set, the line starts and
// its password is shown nowhere.
void TstKlaxord::sipLoadedOnlyWhenSet() {
    Modem modem(link());
    QVERIFY2(modem.linked, qPrintable(modem.seen()));
    writeStore({{"number", "5551234"}});
    {
        auto klaxord = service();
        QVERIFY2(!klaxord->waitFor("Waiting for Call.").isEmpty(), qPrintable(klaxord->seen()));
        const QString maps = mapsOf(klaxord->process().processId());
        QVERIFY(!maps.contains("libklaxorsip"));
        QVERIFY(!maps.contains("libre.so"));
        klaxord->signal(SIGTERM);
        QVERIFY(klaxord->ended());
    }
    const quint16 port = klaxor::test::freeSipPorts(1);
    writeStore({{"number", "5551234"},
                {"sip", "sip:klaxor@127.0.0.1"},
                {"sipport", QString::number(port)},
                {"sippassword", "Sip-S3cret"}});
    auto klaxord = service();
    QVERIFY2(!klaxord->waitFor(QStringLiteral("SIP line taking calls from - on port %1").arg(port)).isEmpty(),
             qPrintable(klaxord->seen()));
    QVERIFY(mapsOf(klaxord->process().processId()).contains("libklaxorsip"));
    klaxord->signal(SIGTERM);
    QVERIFY(klaxord->ended());
    QVERIFY2(!klaxord->seen().contains("Sip-S3cret"), qPrintable(klaxord->seen()));
    QVERIFY(!fileLines(dir->filePath("history.log")).join('\n').contains("Sip-S3cret"));
}

// A SIP line that cannot register is said in the status systemd shows,
// after the engine's own.
void TstKlaxord::sipLineDownInStatus() {
    // TCP to a port nobody listens on: refused at once.
    writeStore({{"number", "5551234"},
                {"sip", "sip:klaxor@127.0.0.1"},
                {"sipport", QString::number(klaxor::test::freeSipPorts(1))},
                {"sipregistrar", QStringLiteral("sip:127.0.0.1:%1").arg(klaxor::test::freeSipPorts(1))},
                {"siptransport", "tcp"}});
    NotifySocket systemd(dir->filePath("notify"));
    QVERIFY(systemd.bound);
    Modem modem(link());
    QVERIFY2(modem.linked, qPrintable(modem.seen()));
    auto klaxord = service(notifyEnvironment(systemd.path(), "0"));
    const QString down = systemd.waitFor("SIP line down");
    QVERIFY2(down.startsWith("STATUS=Waiting for Call. (SIP line down: SIP registrar not reached ("),
             qPrintable(systemd.texts().join('|') + klaxord->seen()));
    klaxord->signal(SIGTERM);
    QVERIFY(klaxord->ended());
}

// The network library is mapped only once something is pushed; what the
// service prints holds no secret of the targets.
void TstKlaxord::pushLoadsTheNetworkAndShowsNoSecret() {
    klaxor::test::HttpPeer peer;
    // The pushes are to fail, as the messages about a failure are where a target's address, and
    // with it a secret, could slip out.
    peer.otherwise = 401;
    // One secret stands in the user part of its address and the other in the path, so hiding just
    // one of these places would not be enough.
    const QStringList secrets{"tk_Svc5ecret", "G0tifyS3cret"};
    writeStore(
        {{"callout", "1"},
         {"pagesecs", "0.2"},
         {"grace", "0.034"},
         {"number", "5551234"},
         {"pushevents", "call,paged"},
         {"push",
          QStringLiteral("ntfy://tk_Svc5ecret@127.0.0.1:%1/t\ngotify://127.0.0.1:%1/G0tifyS3cret").arg(peer.port())}});
    // Others may read the store now, which should bring the warning counted at the end.
    QFile::setPermissions(store(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    Modem modem(link());
    QVERIFY2(modem.linked, qPrintable(modem.seen()));
    auto klaxord = service();
    QVERIFY2(!klaxord->waitFor("Waiting for Call.").isEmpty(), qPrintable(klaxord->seen()));
    const qint64 pid = klaxord->process().processId();
    // Must be asked before the ring, as the call is the first event to be pushed.
    QVERIFY(!mapsOf(pid).contains("libQt6Network"));
    const qint64 before = rssKb(pid);
    modem.ring();
    // Asked for twice, here and on the next line, because the call goes to two targets and each
    // must report its own failure.
    QVERIFY2(!serving(*klaxord, "failed: HTTP 401").isEmpty(), qPrintable(klaxord->seen()));
    QVERIFY2(!serving(*klaxord, "failed: HTTP 401").isEmpty(), qPrintable(klaxord->seen()));
    QVERIFY(mapsOf(pid).contains("libQt6Network"));
    // Printed for information only; no limit is set on either figure.
    qInfo("klaxord's resident memory: %lld kB before the first push, %lld kB after it", before, rssKb(pid));
    QVERIFY2(!serving(*klaxord, "Klaxor hanging up").isEmpty(), qPrintable(klaxord->seen()));
    QVERIFY2(!serving(*klaxord, "failed: HTTP 401").isEmpty(), qPrintable(klaxord->seen()));
    klaxord->signal(SIGTERM);
    QVERIFY(!serving(*klaxord, "Klaxor stopped").isEmpty());
    QVERIFY(klaxord->ended());
    // Takes up the lines still waiting, so that the search for secrets below covers them too:
    // seen() knows only what has been read.
    while (!klaxord->next(10).isNull()) {
    }

    const QString out = klaxord->seen() + QString::fromLocal8Bit(klaxord->process().readAllStandardError());
    const QString history = fileLines(dir->filePath("history.log")).join('\n');
    // Two events, call and paged, to two targets each make four requests. A failed push that was
    // tried again would raise the number.
    QCOMPARE(peer.requests.size(), 4);
    for (const QString &secret : secrets) {
        QVERIFY2(!out.contains(secret), qPrintable(out));
        QVERIFY2(!history.contains(secret), qPrintable(history));
    }
    // The failure still has to be useful: the target's kind, host and port remain, and only the
    // path with its secret is replaced.
    QVERIFY2(out.contains(QStringLiteral("Push to gotify://127.0.0.1:%1/*** failed: HTTP 401").arg(peer.port())),
             qPrintable(out));
    QCOMPARE(out.count(QStringLiteral("holds a secret and others may read it")), 2);  // log line and standard error
}

// A SIM modem as a user has one: its PIN given once, +CRING and +CLIP calls,
// the CLI validity deciding a withheld caller; the real service over the
// simulator's cellular personality.
void TstKlaxord::cellularCalls_data() {
    QTest::addColumn<QStringList>("modemArgs");
    QTest::addColumn<QString>("pin");        // the store's; empty: none
    QTest::addColumn<QString>("caller");     // the history's "incoming" line for the call
    QTest::addColumn<QString>("callerLog");  // the log's line for it
    QTest::newRow("a number and a name, the PIN given")
        << QStringList{"--pin", "2468", "--cid", "07700900123,Jane Doe", "--cid-format", "clip"} << "2468"
        << "Call recieved 07700 900123 Jane Doe"
        << "Caller 07700 900123 Jane Doe";
    QTest::newRow("withheld: CLI validity 1")
        << QStringList{"--cid-format", "private"} << QString() << "Call recieved private"
        << "Caller private";
    QTest::newRow("not passed on: CLI validity 2")
        << QStringList{"--cid-format", "clip-unavailable"} << QString() << "Call recieved unavailable"
        << "Caller out of area";
}

void TstKlaxord::cellularCalls() {
    QFETCH(QStringList, modemArgs);
    QFETCH(QString, pin);
    QFETCH(QString, caller);
    QFETCH(QString, callerLog);
    QMap<QString, QString> values{{"callout", "30"}, {"number", "5551234"}, {"callerid", "1"}, {"region", "GB"}};
    if (!pin.isEmpty()) values.insert("simpin", pin);
    writeStore(values);
    QFile::setPermissions(store(), QFile::ReadOwner | QFile::WriteOwner);
    Modem modem(link(), QStringList{"--cellular"} + modemArgs);
    QVERIFY2(modem.linked, qPrintable(modem.seen()));
    auto klaxord = service();
    // Said once, after the start's waiting text.
    QVERIFY2(!klaxord->waitFor("Cellular modem: Klaxor simulated cellular, SIM ready").isEmpty(),
             qPrintable(klaxord->seen()));
    modem.ring();
    QVERIFY2(!klaxord->waitFor("Call recieved").isEmpty(), qPrintable(klaxord->seen()));
    QVERIFY2(!klaxord->waitFor(callerLog).isEmpty(), qPrintable(klaxord->seen()));
    klaxord->signal(SIGTERM);
    QCOMPARE(klaxord->waitFor("Klaxor stopped"), QStringLiteral("Klaxor stopped"));
    QVERIFY(klaxord->ended());
    // The PIN was never said.
    if (!pin.isEmpty()) QVERIFY2(!klaxord->seen().contains(pin), qPrintable(klaxord->seen()));
    const QStringList history = fileLines(dir->filePath("history.log"));
    QVERIFY2(!history.filter(QRegularExpression(" incoming " + QRegularExpression::escape(caller) + "$")).isEmpty(),
             qPrintable(history.join('\n')));
    // One call, however many status lines the modem sent.
    QCOMPARE(words(history).count("call"), 1);
    QCOMPARE(klaxord->seen().count("SIM ready"), 1);
}

// A page as a text from the SIM modem, the whole service over the simulator:
// the PDU the modem got, read by gammu's decoder, says the caller.
void TstKlaxord::textPage() {
    writeStore({{"callout", "1"},
                {"number", "5551234"},
                {"callerid", "1"},
                {"region", "GB"},
                {"pageline", "sms"},
                {"smsnumber", "+44 7700 900123"}});
    Modem modem(link(), {"--cellular", "--cid", "07700900999,Jane Doe", "--cid-format", "clip"});
    QVERIFY2(modem.linked, qPrintable(modem.seen()));
    auto klaxord = service();
    QVERIFY2(!klaxord->waitFor("SIM ready").isEmpty(), qPrintable(klaxord->seen()));
    modem.ring();
    const QString sent = modem.waitFor("Text message sent: ", 20'000);
    QVERIFY2(!sent.isEmpty(), qPrintable(modem.seen()));
    QVERIFY2(!klaxord->waitFor("Klaxor paging out").isEmpty(), qPrintable(klaxord->seen()));
    const QString pdu = sent.mid(sent.indexOf(": ") + 2).trimmed();
    QProcess python;
    python.start("/usr/bin/python3", {KLAXOR_GAMMU_DECODE, pdu});
    QVERIFY(python.waitForFinished(60'000));
    const QJsonObject decoded = QJsonDocument::fromJson(python.readAllStandardOutput().split('\n').first()).object();
    QCOMPARE(decoded["number"].toString(), QString("+447700900123"));
    QCOMPARE(decoded["coding"].toString(), QString("Default_No_Compression"));
    QVERIFY2(QRegularExpression("^Klaxor: call from 07700 900999 Jane Doe at \\d\\d?:\\d\\d( [AP]M)? \\(page 1\\)")
                 .match(decoded["text"].toString())
                 .hasMatch(),
             qPrintable(decoded["text"].toString()));
    klaxord->signal(SIGTERM);
    QCOMPARE(klaxord->waitFor("Klaxor stopped"), QStringLiteral("Klaxor stopped"));
    QVERIFY(klaxord->ended());
    const QStringList history = fileLines(dir->filePath("history.log"));
    QVERIFY2(!history.filter(QRegularExpression(" paged Text sent: 1$")).isEmpty(), qPrintable(history.join('\n')));
}

// Gives the tests a QCoreApplication, whose event loop the waits and the peer need, without asking
// for a display.
QTEST_GUILESS_MAIN(TstKlaxord)
#include "tst_klaxord.moc"
