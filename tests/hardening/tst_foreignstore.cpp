// A store written by someone else: odd values in every key, ports that are
// no ports, files that are no store at all. Start-up reaches the ready
// state, unusable values count as their defaults, nothing is written that
// was not asked for, and only dial characters ever reach the modem.
#include "settings/keys.h"
#include "support/rig.h"

#include <QDir>
#include <QFile>
#include <QtTest>
#include <random>
#include <sys/stat.h>

using namespace klaxor;
using namespace klaxor::test;

namespace {

// The engine with a store file that exists before anything opens it.
struct Foreign {
    QTemporaryDir dir;
    VirtualClock clock;
    sim::SimModem modem{clock};
    QString path = dir.filePath(QStringLiteral("Klaxor.conf"));
    FakeMessages messages;
    std::unique_ptr<Wiring> wiring;
    Engine *engine = nullptr;
    QStringList log;

    Foreign() {
        clock.setSettle([this] { sim::settleIo(modem); });
    }
    void start() {
        // The machine's own serial ports are never touched: an unmapped port is the modem.
        wiring = std::make_unique<Wiring>(clock, messages, path, [this](int n) {
            const QString device = wiring->store.portDevice(n);
            return device.startsWith(QLatin1String("/dev/ttyS")) ? modem.slavePath() : device;
        });
        engine = &wiring->engine;
        QObject::connect(engine, &Engine::logged, [this](const QString &line) { log.append(line); });
        engine->runStartup();
    }
    // Every port the store may name is the simulated modem.
    QByteArray ports() const {
        QByteArray out = "[Ports]\n";
        for (int n = 1; n <= 4; ++n) out += "com" + QByteArray::number(n) + "=" + modem.slavePath().toLatin1() + "\n";
        return out;
    }
    QByteArray bytes() const {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// Every dial the modem got holds only dial characters.
bool onlyDialStrings(const sim::SimModem &modem) {
    for (const auto &c : modem.commands())
        // The liveness probe's fixed "AT", and the fixed look at whether the
        // modem is a cellular one, are no commands a store can shape.
        if (c.text != "ATH;" && c.text != "AT" && c.text != "AT+CMEE=1" && c.text != "AT+CGMI" &&
            c.text != "AT+CPIN?" &&
            !(c.text.startsWith("ATDT") && c.text.endsWith(';') &&
              isDialString(QString::fromLatin1(c.text.mid(4).chopped(1)))))
            return false;
    return true;
}

}  // namespace

class TstForeignStore : public QObject {
    Q_OBJECT
private slots:
    void oddValues_data();
    void oddValues();
    void notAStore_data();
    void notAStore();
    void unwritableRunsOnDefaults();
};

void TstForeignStore::oddValues_data() {
    QTest::addColumn<QByteArray>("value");  // written as it stands into every key
    QTest::addColumn<int>("pagesAt");       // seconds from the call; -1: not within 300 s
    QTest::addColumn<QString>("dialled");   // the first command, "" for none
    QTest::newRow("empty") << QByteArray("") << 210 << "ATDT;";
    QTest::newRow("not a number") << QByteArray("abc") << 210 << "";
    QTest::newRow("hexadecimal") << QByteArray("0x1E") << 210 << "";
    // Out of the keys' ranges: the defaults.
    QTest::newRow("negative") << QByteArray("-5") << 210 << "";
    QTest::newRow("fractional") << QByteArray("2.5") << 3 << "";
    QTest::newRow("huge") << QByteArray("99999999999999999999") << 210 << "ATDT99999999999999999999;";
    QTest::newRow("infinite") << QByteArray("1e999") << 210 << "";
    QTest::newRow("with a carriage return") << QByteArray("3\\r") << 3 << "";
    QTest::newRow("with a line feed") << QByteArray("3\\n") << 3 << "";
    QTest::newRow("with blanks") << QByteArray("\" 3 \"") << 3 << "";
    QTest::newRow("with a NUL") << QByteArray("3\\0") << 210 << "";
    QTest::newRow("a list") << QByteArray("3, 4") << 210 << "ATDT3,4;";
}

void TstForeignStore::oddValues() {
    QFETCH(QByteArray, value);
    QFETCH(int, pagesAt);
    QFETCH(QString, dialled);
    Foreign f;
    QByteArray text = "[Startup]\r\n";  // as a Windows editor saves it
    for (const StoreKey &key : kFirstRunKeys)
        if (key.kind != StoreKey::Marker) text += QByteArray(key.name) + "=" + value + "\r\n";
    // No liveness probe, no look at whether it is cellular: every byte the modem gets is judged.
    text += "probe=0\r\ncellular=0\r\nswitch=1\r\n" + f.ports();
    {
        QFile file(f.path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    f.start();
    // The port opens whatever "comm" holds: no "not responding" box.
    QVERIFY(f.messages.shown.isEmpty());
    QVERIFY(f.wiring->port.isOpen());
    QCOMPARE(f.engine->status(), QString("Waiting for Call."));

    f.modem.ring();
    f.clock.settle();
    int at = -1;
    for (int s = 1; s <= 300 && at < 0; ++s) {
        f.clock.advance(1000);
        if (f.engine->phase() == Engine::Phase::Paging || f.engine->phase() == Engine::Phase::Grace) at = s;
    }
    QCOMPARE(at, pagesAt);
    f.clock.advance(300'000);
    QCOMPARE(f.modem.commands().isEmpty() ? QString() : QString::fromLatin1(f.modem.commands()[0].text),
             dialled.isEmpty() && at >= 0 ? QString("ATH;") : dialled);
    if (at >= 0 && dialled.isEmpty()) QVERIFY(f.log.filter("Page failed (invalid number)").size() >= 1);
    QVERIFY(onlyDialStrings(f.modem));
    // Not a first run: nothing was asked to be saved, so nothing was.
    QCOMPARE(f.bytes(), text);
}

void TstForeignStore::notAStore_data() {
    QTest::addColumn<QByteArray>("content");  // "@dir" makes the store path a folder
    QTest::addColumn<bool>("setAside");       // the file is kept as Klaxor.conf.damaged
    std::mt19937 random(3);
    QByteArray junk(4000, '\0');
    for (char &c : junk) c = char(random());
    QTest::newRow("random bytes") << junk << true;
    QTest::newRow("all NULs") << QByteArray(500, '\0') << true;
    QTest::newRow("not INI") << QByteArray("[[[[ ]]]\n===\n[Startup\ncallout=5\n") << true;
    QTest::newRow("UTF-16") << QByteArray("\xff\xfe[\0S\0t\0a\0r\0t\0u\0p\0]\0", 20) << true;
    QTest::newRow("a folder") << QByteArray("@dir") << false;
    // Opening a FIFO would block start-up for good (the test's time-out
    // is what would catch that); a device is nothing of ours either.
    QTest::newRow("a FIFO") << QByteArray("@fifo") << false;
    QTest::newRow("a device") << QByteArray("@device") << false;
    // Ours, but never started: a first run, which writes the defaults.
    QTest::newRow("only the ports") << QByteArray("@ports") << false;
}

void TstForeignStore::notAStore() {
    QFETCH(QByteArray, content);
    QFETCH(bool, setAside);
    Foreign f;
    // Paths that are no regular file: the store is unreadable, and left alone.
    const bool noFile = content == "@dir" || content == "@fifo" || content == "@device";
    if (content == "@dir") {
        QVERIFY(QDir().mkpath(f.path + "/inside"));
    } else if (content == "@fifo") {
        QCOMPARE(mkfifo(QFile::encodeName(f.path).constData(), 0600), 0);
    } else if (content == "@device") {
        QVERIFY(QFile::link("/dev/null", f.path));
    } else {
        if (content == "@ports") content = f.ports();
        QFile file(f.path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    f.start();
    if (noFile) QVERIFY(f.wiring->store.damaged());
    f.clock.advance(5000);  // past the first-run opening of the dialog
    QCOMPARE(f.engine->status(), QString("Waiting for Call."));
    QVERIFY2(f.log.size() == 1, qPrintable(f.log.join('\n')));

    if (content == "@dir") {
        QVERIFY(QFileInfo(f.path).isDir());
        QVERIFY(QFileInfo::exists(f.path + "/inside"));
    } else if (content == "@fifo") {
        struct stat st {};
        QCOMPARE(lstat(QFile::encodeName(f.path).constData(), &st), 0);
        QVERIFY(S_ISFIFO(st.st_mode));
    } else if (content == "@device") {
        QCOMPARE(QFileInfo(f.path).symLinkTarget(), QString("/dev/null"));
    } else if (setAside) {
        QFile aside(f.path + ".damaged");
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(aside.readAll(), content);
    } else {
        QVERIFY(!QFileInfo::exists(f.path + ".damaged"));
    }
    // Where a store could be written, it is one now, with the defaults.
    if (!noFile) {
        SettingsStore again(f.path);
        QVERIFY(!again.damaged());
        QCOMPARE(again.read("switch"), QString("1"));
        QCOMPARE(again.read("callout"), QString("210"));
    }
    // Whatever the store, a call is watched for and paged.
    if (f.wiring->port.isOpen()) {
        f.modem.ring();
        f.clock.settle();
        f.clock.advance(230'000);
        QVERIFY(f.engine->phase() == Engine::Phase::Paging || f.engine->phase() == Engine::Phase::Grace);
        QVERIFY(onlyDialStrings(f.modem));
    }
}

void TstForeignStore::unwritableRunsOnDefaults() {
    // Its folder cannot be made (a file is in the way), even by root.
    Foreign f;
    QFile blocker(f.dir.filePath("etc"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    f.path = f.dir.filePath("etc/Klaxor.conf");
    f.start();
    QSignalSpy setup(f.engine, &Engine::setupRequested);  // it comes 3 s after the start
    const QString said = "Settings " + f.path + " cannot be written: the keys it lacks take their defaults";
    QCOMPARE(f.log.filter(said).size(), 1);
    QVERIFY(f.log.first().startsWith("Klaxor installed"));
    // The defaults, in memory: port 1 opens with no warning, a call pages.
    QVERIFY(f.messages.shown.isEmpty());
    QVERIFY(f.wiring->port.isOpen());
    QCOMPARE(f.wiring->store.read("comm"), QString("1"));
    f.clock.advance(3000);
    QCOMPARE(setup.size(), 1);                           // the first-run dialog, as on a store it can write
    const qsizetype before = f.modem.commands().size();  // the probe's "AT" meanwhile
    f.modem.ring();
    f.clock.settle();
    f.clock.advance(210'000);
    QCOMPARE(f.modem.commands().at(before).text, QByteArray("ATDT0;"));
    QVERIFY(!QFileInfo(f.path).exists());
    QCOMPARE(f.log.filter(said).size(), 1);
}

QTEST_MAIN(TstForeignStore)
#include "tst_foreignstore.moc"
