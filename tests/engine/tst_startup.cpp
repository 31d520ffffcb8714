// Start-up to the ready state: first run, the port, the warning.
#include "support/rig.h"

#include "engine/formats.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSerialPort>
#include <QSignalSpy>
#include <QtTest>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

using namespace klaxor;
using namespace klaxor::test;

class TstStartup : public QObject {
    Q_OBJECT
private slots:
    void firstRunWritesDefaults();
    void storedSwitch_data();
    void storedSwitch();
    void storeWrittenByHand_data();
    void storeWrittenByHand();
    void storedRateAtEveryOpen_data();
    void storedRateAtEveryOpen();
    void portProblems_data();
    void portProblems();
    void portInUseByAnotherProcess_data();
    void portInUseByAnotherProcess();
    void logLineForm();
    void firstRunOpeningCountsItsOwnTicks();
};

void TstStartup::firstRunWritesDefaults() {
    Rig rig;
    QSignalSpy setup(&rig.engine, &Engine::setupRequested);
    rig.engine.runStartup();

    const QStringList keys{"baudrate", "comm",  "callout", "pagesecs", "grace",  "number",
                           "method",   "pound", "phone",   "transnum", "hangup", "switch"};
    const QStringList values{"1200", "1", "210", "10", "10", "0", "0", "1", "0", "0", "5", "1"};
    for (int i = 0; i < keys.size(); ++i) QCOMPARE(rig.store.read(keys[i]), values[i]);

    QVERIFY(rig.comm.isOpen());
    QCOMPARE(rig.comm.portNumber(), 1);
    QVERIFY(rig.messages.shown.isEmpty());
    QCOMPARE(rig.log.size(), 1);
    QVERIFY(rig.log[0].startsWith("Klaxor installed            22 Dec 2026"));
    QCOMPARE(rig.engine.status(), QString("Waiting for Call."));
    QCOMPARE(rig.engine.phase(), Engine::Phase::Waiting);
    // The dialog opens on the third tick, not before.
    rig.seconds(2.999);
    QCOMPARE(setup.size(), 0);
    rig.seconds(0.001);
    QCOMPARE(setup.size(), 1);
    rig.seconds(10);
    QCOMPARE(setup.size(), 1);
}

// What counts is whether the marker can be read as a number, not its value: "0" is a normal start,
// while "yes" and an empty value lead to a first run.
void TstStartup::storedSwitch_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("firstRun");
    QTest::newRow("zero is not a first run") << "0" << false;
    QTest::newRow("one") << "1" << false;
    QTest::newRow("not numeric") << "yes" << true;
    QTest::newRow("empty") << "" << true;
}

void TstStartup::storedSwitch() {
    QFETCH(QString, value);
    QFETCH(bool, firstRun);
    Rig rig;
    rig.store.write("switch", value);
    rig.store.write("callout", "99");
    QSignalSpy setup(&rig.engine, &Engine::setupRequested);
    rig.engine.runStartup();
    QCOMPARE(rig.store.read("callout"), firstRun ? QString("210") : QString("99"));
    QCOMPARE(rig.log.size(), 1);  // every start logs "Klaxor installed"
    QCOMPARE(rig.engine.status(), QString("Waiting for Call."));
    rig.seconds(3);  // a first run opens the dialog
    QCOMPARE(setup.size(), firstRun ? 1 : 0);
}

// The dialog is due when there is no usable pager number. A stored "0" equals the default and so
// counts the same as no number.
void TstStartup::storeWrittenByHand_data() {
    QTest::addColumn<QString>("number");  // empty: not in the file
    QTest::addColumn<bool>("dialog");
    QTest::newRow("with a pager number") << "5551234" << false;
    QTest::newRow("with the default number") << "0" << true;
    QTest::newRow("with no number") << "" << true;
}

void TstStartup::storeWrittenByHand() {
    // As the service's recipe has it: the number and the port, no marker.
    QFETCH(QString, number);
    QFETCH(bool, dialog);
    Rig rig;
    if (!number.isEmpty()) rig.store.write("number", number);
    rig.store.write("callout", "30");
    QVERIFY(rig.store.commit());
    QSignalSpy setup(&rig.engine, &Engine::setupRequested);
    rig.engine.runStartup();
    QCOMPARE(rig.store.read("number"), number.isEmpty() ? QString("0") : number);
    QCOMPARE(rig.store.read("callout"), QString("30"));
    QCOMPARE(rig.store.read("grace"), QString("10"));
    QCOMPARE(rig.store.read("switch"), QString("1"));
    QCOMPARE(SettingsStore(rig.storePath()).read("pagesecs"), QString("10"));  // saved
    QVERIFY(rig.messages.shown.isEmpty());
    QCOMPARE(rig.log.size(), 1);
    rig.seconds(3);
    QCOMPARE(setup.size(), dialog ? 1 : 0);
}

namespace {
// The line speed of a pty as anyone who opens it sees it.
speed_t lineSpeed(const QString &device) {
    // O_NOCTTY keeps the pty from becoming the test's controlling terminal, and O_NONBLOCK keeps
    // the open from waiting for a carrier. The speed belongs to the terminal device and not to a
    // descriptor, so this second open sees what the engine set.
    const int fd = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios t{};
    const bool ok = fd >= 0 && tcgetattr(fd, &t) == 0;
    if (fd >= 0) ::close(fd);
    // B0 stands for failure. No row expects it, so a device that cannot be opened or queried fails
    // the comparison.
    return ok ? cfgetospeed(&t) : B0;
}
}  // namespace

// The speeds are termios constants, which need not equal the rate they name, so they are compared
// as B values and not as numbers. A stored rate that is refused, "1201" or "fast", leaves the port
// at 9600.
void TstStartup::storedRateAtEveryOpen_data() {
    QTest::addColumn<QString>("rate");  // empty: the first run's default
    QTest::addColumn<QString>("later");
    QTest::addColumn<uint>("speed");
    QTest::addColumn<uint>("laterSpeed");
    QTest::newRow("first run") << ""
                               << "4800" << uint(B1200) << uint(B4800);
    QTest::newRow("2400") << "2400"
                          << "300" << uint(B2400) << uint(B300);
    QTest::newRow("refused") << "1201"
                             << "1201" << uint(B9600) << uint(B9600);
    QTest::newRow("refused, then taken") << "fast"
                                         << "9600" << uint(B9600) << uint(B9600);
}

void TstStartup::storedRateAtEveryOpen() {
    QFETCH(QString, rate);
    QFETCH(QString, later);
    QFETCH(uint, speed);
    QFETCH(uint, laterSpeed);
    Rig rig;
    if (!rate.isEmpty()) {
        rig.writeDefaults();
        rig.store.write("baudrate", rate);
        QVERIFY(rig.store.commit());
    }
    rig.engine.runStartup();
    QVERIFY(rig.comm.isOpen());
    QCOMPARE(uint(lineSpeed(rig.modem.slavePath())), speed);
    const QString refused = "Baud rate " + rate + " not taken: the port stays at 9600";
    const bool refuse = speed == B9600 && rate != "9600";
    QCOMPARE(rig.log.filter(refused).size(), refuse ? 1 : 0);
    QVERIFY(rig.messages.shown.isEmpty());  // a box only from the dialog's OK

    // Unplugged and back: opened again at what the store says now, once
    // saved or reloaded (as the dialog's OK and the service's reload do).
    rig.store.write("baudrate", later);
    QVERIFY(rig.store.commit());
    rig.live.discard();
    rig.modem.closeMaster();
    rig.seconds(1);
    sim::SimModem &back = rig.addModem(1);
    rig.clock.advance(ModemSource::kReconnectMs);
    QVERIFY(rig.comm.isOpen());
    QCOMPARE(uint(lineSpeed(back.slavePath())), laterSpeed);
    QCOMPARE(rig.log.filter("not taken").size(), refuse ? 1 : 0);  // said once, not at each open
    QVERIFY(rig.messages.shown.isEmpty());
}

void TstStartup::portProblems_data() {
    QTest::addColumn<QString>("comm");
    QTest::addColumn<QString>("device");  // "" keeps the modem
    QTest::addColumn<bool>("open");
    QTest::newRow("missing device") << "1"
                                    << "/nonexistent/ttyS9" << false;
    QTest::newRow("directory") << "1"
                               << "/tmp" << false;
    QTest::newRow("regular file") << "1"
                                  << "@file" << false;
    QTest::newRow("comm not numeric") << "x"
                                      << "" << true;
    QTest::newRow("comm out of range") << "9"
                                       << "" << true;
    QTest::newRow("comm wider than 16 bits") << "4294967297"
                                             << "" << true;
    QTest::newRow("comm empty") << ""
                                << "" << true;
}

void TstStartup::portProblems() {
    QFETCH(QString, comm);
    QFETCH(QString, device);
    QFETCH(bool, open);
    Rig rig;
    rig.writeDefaults();
    rig.store.write("comm", comm);
    if (device == "@file") {
        device = rig.dir.filePath("plain");
        QFile f(device);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    if (!device.isEmpty()) rig.store.setPortDevice(1, device);
    rig.messages.autoAnswer = false;
    rig.engine.runStartup();

    if (open) {
        // The port the component kept opens, and its modem answers: no
        // box, and the ready state at once.
        rig.clock.settle();
        rig.seconds(5);
        QVERIFY(rig.messages.shown.isEmpty());
        QCOMPARE(rig.engine.status(), QString("Waiting for Call."));
        // A "comm" that cannot be used is said once, with the port it stands for.
        const QStringList unusable = rig.log.filter(QRegularExpression("^Setting comm="));
        QCOMPARE(unusable.size(), 1);
        QVERIFY2(
            unusable[0].startsWith("Setting comm=" + comm + " not used: not a whole number from 1 to 4: read as 1"),
            qPrintable(unusable[0]));
        QStringList log = rig.log;
        log.removeOne(unusable[0]);
        QCOMPARE(log.size(), 1);
        QVERIFY(log[0].startsWith("Klaxor installed"));
        QVERIFY(rig.comm.isOpen());
        QCOMPARE(rig.comm.portNumber(), 1);
        rig.ring();
        QVERIFY(rig.log.last().startsWith("Call recieved"));
        return;
    }
    QCOMPARE(rig.messages.shown.size(), 1);
    QCOMPARE(rig.messages.shown[0], (Message{texts::notResponding(), texts::title(), Message::Exclamation}));
    // A port that did not open is said at once on the status line, and
    // logged, naming the device tried, after "Klaxor installed": the ready
    // state follows once the box is closed, not before.
    const QString deaf = QString("Not listening: COM1 (%1) cannot be opened.").arg(device);
    QCOMPARE(rig.log.size(), 0);
    QCOMPARE(rig.engine.status(), deaf);
    QVERIFY(!rig.engine.isListening());
    rig.messages.answer();
    QCOMPARE(rig.log.size(), 2);
    QVERIFY(rig.log[0].startsWith("Klaxor installed"));
    QVERIFY(rig.log[1].startsWith(deaf));
    QCOMPARE(rig.engine.status(), deaf);
    QVERIFY(!rig.comm.isOpen());
    QCOMPARE(rig.comm.portNumber(), 1);
}

void TstStartup::portInUseByAnotherProcess_data() {
    QTest::addColumn<QString>("locks");
    QTest::newRow("no lock file") << "none";
    QTest::newRow("a lock file naming the holder") << "named";
    QTest::newRow("the one the holder's serial library made") << "system";
}

// The port is held by a real second process, since a lock held within this one would not show how
// the holder is found and named.
void TstStartup::portInUseByAnotherProcess() {
    QFETCH(QString, locks);
    Rig rig;
    rig.writeDefaults();
    // Another process holds the port the way a second serial program would.
    QProcess holder;
    holder.start(QCoreApplication::applicationFilePath(), {"--hold", rig.modem.slavePath()});
    QVERIFY(holder.waitForReadyRead(5000));
    // The helper prints this once its open has succeeded. Starting the engine earlier would be a
    // race for the port.
    QCOMPARE(holder.readLine().trimmed(), QByteArray("holding"));
    // Lock files are named after the device without "/dev/", which is five characters, and with
    // slashes replaced: "/dev/pts/3" gives "LCK..pts_3".
    const QString lockName = "LCK.." + rig.modem.slavePath().mid(5).replace('/', '_');
    if (locks == "system") {
        const QStringList folders = defaultLockFolders();
        if (std::none_of(folders.begin(), folders.end(),
                         [&](const QString &f) { return QFile::exists(f + '/' + lockName); }))
            QSKIP("the serial library keeps its locks elsewhere on this system");
    } else {
        // Looking in the rig's own folder keeps locks made by the system's serial library out of
        // these two cases. For "none" the folder has no such file, so the holder cannot be named.
        rig.comm.setLockFolders({rig.dir.path()});
        if (locks == "named") {
            QFile lock(rig.dir.filePath(lockName));
            QVERIFY(lock.open(QIODevice::WriteOnly));
            lock.write(QByteArray::number(holder.processId()) + "\n");
        }
    }

    rig.engine.runStartup();
    QCOMPARE(rig.messages.shown.size(), 1);
    QVERIFY(!rig.comm.isOpen());
    const QString deaf = QString("Not listening: COM1 (%1) ").arg(rig.modem.slavePath());
    // Without a lock file the engine can say no more than that the open failed. With one it turns
    // the process number into a name, which is tst_startup because the helper is this same
    // program.
    if (locks == "none")
        QCOMPARE(rig.engine.status(), deaf + "cannot be opened.");
    else
        QCOMPARE(rig.engine.status(), deaf + QString("is in use by tst_startup (process %1).").arg(holder.processId()));
    // Once the other program lets go, the port is Klaxor's at the next try.
    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished(5000));
    rig.seconds(5);
    QVERIFY(rig.comm.isOpen());
    QCOMPARE(rig.engine.status(), QString("Waiting for Call."));
}

void TstStartup::logLineForm() {
    Rig rig;
    rig.writeDefaults();
    rig.clock.setWallClock(QDateTime(QDate(2026, 3, 7), QTime(9, 5, 7)));
    rig.engine.runStartup();
    QCOMPARE(rig.log.value(0), QString("Klaxor installed" + QString(12, ' ') + "7 Mar 2026" + QString(12, ' ') +
                                       timeText(QLocale(), QTime(9, 5, 7))));
    QVERIFY(rig.log[0].endsWith("9:05:07\u202fAM") || rig.log[0].endsWith("9:05:07 AM"));
}

void TstStartup::firstRunOpeningCountsItsOwnTicks() {
    Rig rig;
    QSignalSpy setup(&rig.engine, &Engine::setupRequested);
    rig.engine.runStartup();  // first run
    rig.seconds(1.5);
    rig.ring();  // a call in the first three seconds
    const qint64 callAt = rig.clock.elapsedMs();
    rig.seconds(1.5);
    QCOMPARE(setup.size(), 1);
    QCOMPARE(rig.engine.secondsLeft(), 209);  // one second counted
    rig.seconds(209);
    // A first run finds out whether the modem is cellular: a landline one is dialled as ever.
    QCOMPARE(rig.commands(), (QStringList{"AT+CMEE=1", "AT+CGMI", "AT+CPIN?", "ATDT0;"}));
    QCOMPARE(rig.commandAt(3) - callAt, 210'000);
}

// `--hold PATH`: open the port and keep it until stdin closes.
static int holdPort(const char *path) {
    QSerialPort port(QString::fromLocal8Bit(path));
    if (!port.open(QIODevice::ReadWrite)) return 1;
    QFile in;
    (void)in.open(stdin, QIODevice::ReadOnly);
    fputs("holding\n", stdout);
    // Output to a pipe is held in a buffer, so without the flush the parent would wait for its
    // line until it timed out.
    fflush(stdout);
    in.readAll();
    return 0;
}

int main(int argc, char **argv) {
    // The helper's arguments have to be caught before qExec(), which would take them for options
    // of the test framework.
    if (argc == 3 && qstrcmp(argv[1], "--hold") == 0) {
        QCoreApplication app(argc, argv);
        return holdPort(argv[2]);
    }
    QCoreApplication app(argc, argv);
    TstStartup t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_startup.moc"
