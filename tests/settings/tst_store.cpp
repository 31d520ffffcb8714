// The store and the live settings record: defaults, loading, saving, rules.
#include "settings/keys.h"
#include "settings/livesettings.h"
#include "settings/store.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace klaxor;

class TstStore : public QObject {
    Q_OBJECT
private slots:
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        store = std::make_unique<SettingsStore>(dir->filePath("Klaxor.conf"));
    }

    void absentKeyIsEmpty();
    void absentKeysLoadAsDefaults();
    void defaultsAfterWriteDefaults();
    void switchWrittenLast();
    void firstRunFile();
    void loading_data();
    void loading();
    void rules();
    void numbers_data();
    void numbers();
    void wholeNumbers_data();
    void wholeNumbers();
    void saveSettingsWritesTheRecord();
    void callSourcesThroughTheRecord();
    void discardReloads();
    void typedSettingsFollowTheEdits_data();
    void typedSettingsFollowTheEdits();
    void portDevices();
    void groupValues();
    void saveThatFails_data();
    void saveThatFails();
    void userStoreLocation();
    void handWrittenValues_data();
    void handWrittenValues();
    void firstRunCompletesAStore_data();
    void firstRunCompletesAStore();
    void firstRunRewritesAHandWrittenFile();
    void unwritableKeepsDefaultsInMemory();
    void showSettings();
    void showSettingsKnowsEveryKey();
    void lockThatCannotBeHad();

private:
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<SettingsStore> store;
};

void TstStore::numbers_data() {
    QTest::addColumn<QString>("text");
    for (const char *t : {"210",
                          "0.05",
                          "0.1",
                          "3",
                          "007",
                          "0.2005",
                          "123456789012345",
                          "99999999999999.9",
                          "1234567890123456",
                          "3.",
                          ".5",
                          " 12 ",
                          "1e3",
                          "1,000",
                          "-2",
                          "+4",
                          "1.2.3",
                          "",
                          "abc",
                          "\u0663",
                          "0x10",
                          "inf",
                          "nan"})
        QTest::newRow(t) << QString::fromUtf8(t);
}

void TstStore::numbers() {
    // Read as the C locale reads them, whichever way the reading goes.
    QFETCH(QString, text);
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double v = c.toDouble(text.trimmed(), &ok);
    const std::optional<double> got = numberFrom(text);
    QCOMPARE(got.has_value(), ok && std::isfinite(v));
    if (got) QVERIFY2(*got == v, qPrintable(QString::number(*got, 'g', 17)));  // exactly, not fuzzily
}

void TstStore::wholeNumbers_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<qint64>("whole");
    QTest::newRow("half, down to even") << 2.5 << qint64(2);
    QTest::newRow("half, up to even") << 3.5 << qint64(4);
    QTest::newRow("negative half") << -2.5 << qint64(-2);
    QTest::newRow("just under a half") << 0.49999999999999994 << qint64(0);
    QTest::newRow("just over a half") << 2.5000000000000004 << qint64(3);
    QTest::newRow("three seconds of grace") << 0.05 * 60 << qint64(3);
    QTest::newRow("whole") << 210.0 << qint64(210);
    QTest::newRow("beyond fractions") << 4503599627370497.0 << qint64(4503599627370497);
    QTest::newRow("too large") << 1e300 << qint64(9'000'000'000'000'000);
    QTest::newRow("too small") << -1e16 << qint64(-9'000'000'000'000'000);
    QTest::newRow("not a number") << std::nan("") << qint64(0);
}

void TstStore::wholeNumbers() {
    QFETCH(double, value);
    QFETCH(qint64, whole);
    QCOMPARE(wholeNumber(value), whole);
    if (std::fabs(value) < 9e15) QCOMPARE(wholeNumber(value), qint64(std::nearbyint(value)));
}

void TstStore::absentKeyIsEmpty() {
    QCOMPARE(store->read("callout"), QString());
    store->write("callout", " 12 ");
    QVERIFY(store->commit());
    QCOMPARE(SettingsStore(dir->filePath("Klaxor.conf")).read("callout"), QString(" 12 "));
}

// A store that holds only what differs from the defaults (the demo's) loads
// the defaults for the rest; a key that is there but empty stays empty.
void TstStore::absentKeysLoadAsDefaults() {
    store->write("callout", "10");
    store->write("grace", "");
    store->write("switch", "1");
    const LiveSettings live = createLiveSettings(*store);
    QCOMPARE(live.callOut, QString("10"));
    QCOMPARE(live.graceMinutes, QString());
    QCOMPARE(live.baudRate, QString("1200"));
    QVERIFY(live.baudChecked[2]);
    QCOMPARE(live.port, 1);
    QCOMPARE(live.pageSeconds, QString("10"));
    QCOMPARE(live.number, QString("0"));
    QCOMPARE(live.pound, 1);
    QCOMPARE(live.phoneHangup, QString("5"));
}

void TstStore::defaultsAfterWriteDefaults() {
    writeDefaults(*store);
    const LiveSettings live = createLiveSettings(*store);
    QCOMPARE(live.port, 1);
    QVERIFY(live.portChecked[1] && !live.portChecked[2] && !live.portChecked[3] && !live.portChecked[4]);
    QCOMPARE(live.baudRate, QString("1200"));
    QCOMPARE(live.baudChecked, (std::array<bool, 6>{false, false, true, false, false, false}));
    QCOMPARE(live.callOut, QString("210"));
    QCOMPARE(live.pageSeconds, QString("10"));
    QCOMPARE(live.graceMinutes, QString("10"));
    QCOMPARE(live.number, QString("0"));
    QCOMPARE(live.transmitText(), QString("Counter"));
    QCOMPARE(live.pound, 1);
    QCOMPARE(live.phone, 0);
    QCOMPARE(live.transmitNumber, QString("0"));
    QCOMPARE(live.phoneHangup, QString("5"));
}

namespace {
// Records the order of writes, which the file cannot show: QSettings sorts keys.
struct RecordingStore : SettingsStore {
    using SettingsStore::SettingsStore;
    void write(const QString &key, const QString &value) override {
        written.append(key);
        SettingsStore::write(key, value);
    }
    QStringList written;
};
}  // namespace

void TstStore::switchWrittenLast() {
    RecordingStore recording(dir->filePath("Klaxor.conf"));
    writeDefaults(recording);
    QCOMPARE(recording.written.size(), 12);
    QCOMPARE(recording.written.last(), QString("switch"));
    QCOMPARE(recording.written.count("switch"), 1);
}

void TstStore::firstRunFile() {
    // Pinned on purpose: stores written by every earlier version look like this.
    writeDefaults(*store);
    QFile f(store->fileName());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("[Startup]\n"
                                     "baudrate=1200\n"
                                     "callout=210\n"
                                     "comm=1\n"
                                     "grace=10\n"
                                     "hangup=5\n"
                                     "method=0\n"
                                     "number=0\n"
                                     "pagesecs=10\n"
                                     "phone=0\n"
                                     "pound=1\n"
                                     "switch=1\n"
                                     "transnum=0\n"));
}

void TstStore::loading_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expect");  // a description of the loaded record
    QTest::newRow("rate not offered") << "baudrate"
                                      << "19200"
                                      << "baud none, selbaud 19200";
    QTest::newRow("rate with text after") << "baudrate"
                                          << "2400 bps"
                                          << "baud 2400, selbaud 2400 bps";
    QTest::newRow("rate as real") << "baudrate"
                                  << " 9.6e3"
                                  << "baud 9600, selbaud  9.6e3";
    QTest::newRow("rate empty") << "baudrate"
                                << ""
                                << "baud none, selbaud ";
    QTest::newRow("both marks") << "phone"
                                << "1"
                                << "pound 0, phone 1";
    QTest::newRow("method empty") << "method"
                                  << ""
                                  << "method 0";
    QTest::newRow("method letters") << "method"
                                    << "two"
                                    << "method 0";
    QTest::newRow("method out of range") << "method"
                                         << "7"
                                         << "method 0";
    QTest::newRow("method none") << "method"
                                 << "-1"
                                 << "method -1";
    QTest::newRow("comm empty") << "comm"
                                << ""
                                << "port 1";
    QTest::newRow("comm out of range") << "comm"
                                       << "5"
                                       << "port 1";
    QTest::newRow("comm four") << "comm"
                               << "4"
                               << "port 4";
    QTest::newRow("pound letters") << "pound"
                                   << "yes"
                                   << "pound 1, phone 0";
    QTest::newRow("pound zero") << "pound"
                                << "0"
                                << "pound 0, phone 0";
    QTest::newRow("phone huge") << "phone"
                                << "99999999999"
                                << "pound 1, phone 0";
}

void TstStore::loading() {
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, expect);
    writeDefaults(*store);
    store->write(key, value);
    const LiveSettings live = createLiveSettings(*store);
    QString baud = "none";
    for (size_t i = 0; i < live.baudChecked.size(); ++i)
        if (live.baudChecked[i]) baud = QString::number(LiveSettings::kBaudRates[i]);
    const QString all = QStringLiteral("baud %1, selbaud %2|pound %3, phone %4|method %5|port %6")
                            .arg(baud, live.baudRate)
                            .arg(live.pound)
                            .arg(live.phone)
                            .arg(live.transmitIndex)
                            .arg(live.port);
    QVERIFY2(all.split('|').contains(expect), qPrintable(all));
    if (key == "comm") QVERIFY(live.portChecked[live.port]);
}

void TstStore::rules() {
    LiveSettings live;
    live.checkPort(3);
    QCOMPARE(live.port, 3);
    live.checkPort(2);
    QVERIFY(live.portChecked[2] && !live.portChecked[3]);
    live.checkBaud(0);
    QCOMPARE(live.baudRate, QString("300"));
    live.setPound(1);
    live.setPhone(1);
    QCOMPARE(live.pound, 0);
    live.setPound(1);
    QCOMPARE(live.phone, 0);
    live.setPound(0);
    QCOMPARE(live.phone, 0);  // unchecking one leaves the other alone
}

void TstStore::saveSettingsWritesTheRecord() {
    writeDefaults(*store);
    LiveSettings live = createLiveSettings(*store);
    live.checkPort(2);
    live.checkBaud(5);
    live.callOut = "30";
    live.transmitNumber = "";
    live.selectTransmit(-1);
    live.setPhone(1);
    store->write("switch", "7");
    saveSettings(live, *store);
    QCOMPARE(store->read("comm"), QString("2"));
    QCOMPARE(store->read("baudrate"), QString("9600"));
    QCOMPARE(store->read("callout"), QString("30"));
    QCOMPARE(store->read("transnum"), QString(""));
    QCOMPARE(store->read("method"), QString("-1"));
    QCOMPARE(store->read("pound"), QString("0"));
    QCOMPARE(store->read("phone"), QString("1"));
    QCOMPARE(store->read("switch"), QString("7"));  // never written here
}

// The call sources' keys: read into the record, written back from it, and
// left out of a store that never set them.
void TstStore::callSourcesThroughTheRecord() {
    writeDefaults(*store);
    LiveSettings live = createLiveSettings(*store);
    QCOMPARE(live.answeredIgnore, QString("40-44"));
    QCOMPARE(live.skipAnswered, 0);
    saveSettings(live, *store);
    for (const char *key :
         {"callmonitor", "callmonitornumbers", "ncid", "ncidlines", "ncidserver", "skipanswered", "answeredignore"})
        QVERIFY2(!store->contains(key), key);
    live.callMonitor = "fritz.box";
    live.callMonitorNumbers = "0301234567";
    live.ncid = "ncid.lan:3334";
    live.ncidLines = "POTS";
    live.ncidServer = "3333";
    live.skipAnswered = 1;
    live.answeredIgnore = "40-44,5";
    saveSettings(live, *store);
    const LiveSettings again = createLiveSettings(SettingsStore(store->fileName()));
    QCOMPARE(QStringList({again.callMonitor, again.callMonitorNumbers, again.ncid, again.ncidLines, again.ncidServer,
                          QString::number(again.skipAnswered), again.answeredIgnore}),
             QStringList({"fritz.box", "0301234567", "ncid.lan:3334", "POTS", "3333", "1", "40-44,5"}));
}

void TstStore::discardReloads() {
    writeDefaults(*store);
    LiveSettingsHolder holder(*store);
    QVERIFY(!holder.loaded());
    holder.edit([](LiveSettings &l) { l.callOut = "5"; });
    QCOMPARE(holder.get().callOut, QString("5"));  // the same record
    holder.discard();
    QCOMPARE(holder.get().callOut, QString("210"));
}

void TstStore::typedSettingsFollowTheEdits_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("callOut");  // what the engine reads after it
    QTest::newRow("a number") << "20" << 20.0;
    QTest::newRow("a fraction") << "0.5" << 0.5;
    QTest::newRow("empty box") << "" << 20.0;
    QTest::newRow("blank") << "  " << 20.0;
    QTest::newRow("letters") << "soon" << 20.0;
    QTest::newRow("infinite") << "inf" << 20.0;
    QTest::newRow("beyond its key's range") << "86401" << 20.0;
    QTest::newRow("below it") << "-1" << 20.0;
}

// The open dialog's edits reach the typed record at once; an unusable one
// leaves the last usable value, and Cancel (a discard) the stored one.
void TstStore::typedSettingsFollowTheEdits() {
    QFETCH(QString, typed);
    QFETCH(double, callOut);
    writeDefaults(*store);
    store->write(keys::probe.key(), QStringLiteral("30"));
    LiveSettingsHolder holder(*store);
    QCOMPARE(holder.settings().callOutSeconds, 210.0);
    holder.edit([](LiveSettings &l) { l.callOut = QStringLiteral("20"); });
    QCOMPARE(holder.settings().callOutSeconds, 20.0);
    holder.edit([&](LiveSettings &l) {
        l.callOut = typed;
        l.probe = 90;  // applies once saved, not as typed
    });
    QCOMPARE(holder.settings().callOutSeconds, callOut);
    QCOMPARE(holder.settings().line.probeSeconds, 30);
    holder.discard();
    QCOMPARE(holder.settings().callOutSeconds, 210.0);
}

void TstStore::portDevices() {
    QCOMPARE(store->portDevice(1), QString("/dev/ttyS0"));
    QCOMPARE(store->portDevice(4), QString("/dev/ttyS3"));
    store->setPortDevice(2, "/dev/ttyUSB0");
    QCOMPARE(store->portDevice(2), QString("/dev/ttyUSB0"));
    writeDefaults(*store);
    QCOMPARE(store->portDevice(2), QString("/dev/ttyUSB0"));  // writeDefaults leaves the group alone
}

void TstStore::groupValues() {
    writeDefaults(*store);
    static const char raw[] = "\x01\xd9\xd0\xcb\x00\x03\x00\x00 binary, with = and ;";
    const QByteArray place(raw, sizeof raw - 1);  // NULs and all
    QVERIFY(store->saveGroupValue("Window", "geometry", place));
    // Saved at once, and not the settings' business: a new store reads it,
    // the settings read as before, and a file with only this group is ours.
    QCOMPARE(SettingsStore(store->fileName()).groupValue("Window", "geometry"), place);
    QCOMPARE(createLiveSettings(*store).callOut, QString("210"));
    QVERIFY(store->groupValue("Window", "state").isEmpty());

    // Saving the settings leaves it as it was.
    LiveSettings live = createLiveSettings(*store);
    live.callOut = "30";
    saveSettings(live, *store);
    SettingsStore reread(store->fileName());
    QCOMPARE(reread.read("callout"), QString("30"));
    QCOMPARE(reread.groupValue("Window", "geometry"), place);

    const QString alone = dir->filePath("alone.conf");
    QVERIFY(SettingsStore(alone).saveGroupValue("Window", "geometry", place));
    QVERIFY(!SettingsStore(alone).damaged());
}

void TstStore::saveThatFails_data() {
    QTest::addColumn<bool>("folder");
    // Not even root can save in either: the lock beside the file cannot be
    // made, or the file cannot be replaced.
    QTest::newRow("folder replaced by a file") << true;
    QTest::newRow("file replaced by a folder") << false;
}

// A save that fails says why and can be taken back; once the file can be
// written again, the next save writes it, whatever failed before.
void TstStore::saveThatFails() {
    QFETCH(bool, folder);
    const QString sub = dir->filePath("sub");
    QVERIFY(QDir().mkpath(sub));
    const QString path = sub + "/Klaxor.conf";
    SettingsStore s(path);
    s.write("number", "1");
    s.writePortDevice(2, "/dev/ttyS7");
    QVERIFY(s.commit());
    const QString blocked = folder ? sub : path;
    QVERIFY(QFile::rename(blocked, blocked + ".aside"));
    if (folder) {
        QFile blocker(sub);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    } else {
        QVERIFY(QDir().mkpath(path));
    }

    QVERIFY(!s.canCommit());
    QVERIFY2(s.errorString().startsWith("The settings cannot be saved in " + path + ": "), qPrintable(s.errorString()));
    s.write("number", "2");
    s.write("grace", "7");
    s.writePortDevice(2, "/dev/ttyS8");
    QVERIFY(!s.commit());
    QVERIFY(s.errorString().contains(path));
    QCOMPARE(s.read("number"), QString("2"));  // held until taken back
    s.revert();
    QCOMPARE(s.read("number"), QString("1"));
    QVERIFY(!s.contains("grace"));
    QCOMPARE(s.portDevice(2), QString("/dev/ttyS7"));

    QVERIFY(folder ? QFile::remove(sub) : QDir(path).removeRecursively());
    QVERIFY(QFile::rename(blocked + ".aside", blocked));
    QVERIFY(s.canCommit());
    s.write("number", "3");
    QVERIFY2(s.commit(), qPrintable(s.errorString()));
    const SettingsStore disk(path);
    QCOMPARE(disk.read("number"), QString("3"));
    QVERIFY(!disk.contains("grace"));
    QCOMPARE(disk.portDevice(2), QString("/dev/ttyS7"));
}

void TstStore::userStoreLocation() {
    qputenv("XDG_CONFIG_HOME", dir->path().toLocal8Bit());
    SettingsStore user;
    QCOMPARE(user.fileName(), dir->filePath("Klaxor/Klaxor.conf"));
    user.write("grace", "3");
    QVERIFY(user.commit());
    QFile f(dir->filePath("Klaxor/Klaxor.conf"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll().contains("[Startup]\ngrace=3"));
}

namespace {
QString writeFile(const QString &path, const QByteArray &text) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
    file.write(text);
    return path;
}
QByteArray fileBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
}  // namespace

void TstStore::handWrittenValues_data() {
    QTest::addColumn<QByteArray>("line");  // as the user writes it in [Startup]
    QTest::addColumn<QString>("read");
    // A comma is a dial pause; INI would make a list of it.
    QTest::newRow("comma pause") << QByteArray("number=9,5551234") << "9,5551234";
    QTest::newRow("two pauses") << QByteArray("number=9,,5551234") << "9,,5551234";
    QTest::newRow("list of prefixes") << QByteArray("ignore=0800*,0900*") << "0800*,0900*";
    QTest::newRow("quoted comma") << QByteArray("number=\"9,5551234\"") << "9,5551234";
    // The ways Help gives to write quotes and semicolons.
    QTest::newRow("quotes, escaped in a quoted value")
        << QByteArray(R"(onevent="/path/to/script \"a b\" c")") << R"(/path/to/script "a b" c)";
    QTest::newRow("semicolon in a quoted value")
        << QByteArray(R"(onevent="/bin/sh -c \"date; echo paged\"")") << R"(/bin/sh -c "date; echo paged")";
    // What INI makes of them unquoted, as Help warns.
    QTest::newRow("bare quotes are INI's")
        << QByteArray(R"(onevent=/path/to/script "a b" c)") << "/path/to/script a bc";
    QTest::newRow("bare semicolon ends the value") << QByteArray("onevent=/bin/date; echo") << "/bin/date";
}

void TstStore::handWrittenValues() {
    QFETCH(QByteArray, line);
    QFETCH(QString, read);
    const QString path = writeFile(dir->filePath("Klaxor.conf"), "[Startup]\n" + line + "\nswitch=1\n");
    const SettingsStore hand(path);
    const QString key = QString::fromLatin1(line.left(line.indexOf('=')));
    QCOMPARE(hand.read(key), read);
    // The dialog writes what it reads back the same.
    SettingsStore saved(dir->filePath("saved.conf"));
    saved.write(key, read);
    QVERIFY(saved.commit());
    QCOMPARE(SettingsStore(saved.fileName()).read(key), read);
}

void TstStore::firstRunCompletesAStore_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("ran");
    QTest::addColumn<QStringList>("kept");  // "key=value" the run leaves as they were
    const QStringList none;
    QTest::newRow("no file") << QByteArray() << true << none;
    QTest::newRow("only ports") << QByteArray("[Ports]\ncom1=/dev/ttyACM0\n") << true << none;
    QTest::newRow("by hand, no marker") << QByteArray(
                                               "[Startup]\nnumber=5551234\ncallout=30\n[Ports]\ncom1=/dev/ttyUSB0\n")
                                        << true << QStringList{"number=5551234", "callout=30"};
    QTest::newRow("by hand, a key of its own")
        << QByteArray("[Startup]\ninit=ATE1\n") << true << QStringList{"init=ATE1"};
    QTest::newRow("marker not numeric") << QByteArray("[Startup]\nnumber=5551234\nswitch=yes\n") << true << none;
    QTest::newRow("marker empty") << QByteArray("[Startup]\nnumber=5551234\nswitch=\n") << true << none;
    QTest::newRow("numeric marker") << QByteArray("[Startup]\nnumber=5551234\nswitch=0\n") << false
                                    << QStringList{"number=5551234", "switch=0"};
}

void TstStore::firstRunCompletesAStore() {
    QFETCH(QByteArray, file);
    QFETCH(bool, ran);
    QFETCH(QStringList, kept);
    const QString path = dir->filePath("Klaxor.conf");
    if (!file.isEmpty()) writeFile(path, file);
    const QByteArray before = fileBytes(path);
    SettingsStore hand(path);
    const FirstRun first = completeStore(hand);
    QCOMPARE(first.ran, ran);
    QVERIFY(!first.unwritable);
    if (!ran) {
        QCOMPARE(fileBytes(path), before);
        return;
    }
    const SettingsStore after(path);
    for (const StoreKey &key : kFirstRunKeys) {
        const QStringList held = kept.filter(QRegularExpression('^' + key.key() + '='));
        QCOMPARE(after.read(key.key()), held.isEmpty() ? key.defaultValue() : held.first().section('=', 1));
    }
    for (const QString &k : kept) QCOMPARE(after.read(k.section('=', 0, 0)), k.section('=', 1));
    if (file.contains("[Ports]")) QVERIFY(after.portDevice(1) != QStringLiteral("/dev/ttyS0"));
    // The marker came last: the run is complete, and the next is none.
    SettingsStore again(path);
    QVERIFY(!completeStore(again).ran);
}

// What the README says of a file written by hand: the first start adds the
// twelve first-run keys it lacks, switch last, and writes the file anew,
// so comments go and keys come out sorted; later keys stay out. A file
// with its marker is never written at the start.
void TstStore::firstRunRewritesAHandWrittenFile() {
    const QString path = dir->filePath("Klaxor.conf");
    writeFile(path, "; my pager\n[Startup]\nnumber=5551234\nregion=GB\ncallout=30\n");
    SettingsStore hand(path);
    QVERIFY(completeStore(hand).ran);
    const QByteArray after = fileBytes(path);
    QVERIFY2(!after.contains("my pager"), after.constData());
    for (const StoreKey &key : kFirstRunKeys) QVERIFY2(after.contains(key.key().toLatin1() + '='), key.name);
    for (const char *later : {"pushevents=", "probe=", "mqtt="}) QVERIFY2(!after.contains(later), later);
    QVERIFY(after.indexOf("callout=30") < after.indexOf("number=5551234"));  // sorted
    QVERIFY(after.indexOf("number=5551234") < after.indexOf("region=GB"));
    QCOMPARE(SettingsStore(path).read("region"), QString("GB"));

    const QByteArray marked = "; my pager\n[Startup]\nswitch=1\nnumber=5551234\n";
    writeFile(path, marked);
    SettingsStore again(path);
    QVERIFY(!completeStore(again).ran);
    QCOMPARE(fileBytes(path), marked);
}

namespace {
// A store whose file cannot be written, as /etc/klaxor/LINE under systemd's
// DynamicUser: even root could write a test's file.
struct ReadOnlyStore : SettingsStore {
    using SettingsStore::SettingsStore;
    bool writable() const override {
        ++asked;
        return false;
    }
    mutable int asked = 0;
};
}  // namespace

void TstStore::unwritableKeepsDefaultsInMemory() {
    const QByteArray file("[Startup]\nnumber=5551234\n[Ports]\ncom1=/dev/ttyUSB0\n");
    const QString path = writeFile(dir->filePath("Klaxor.conf"), file);
    ReadOnlyStore locked(path);
    const FirstRun first = completeStore(locked);
    QVERIFY(first.ran && first.unwritable);
    QCOMPARE(locked.asked, 1);
    QCOMPARE(fileBytes(path), file);
    QCOMPARE(locked.read("number"), QString("5551234"));
    QCOMPARE(locked.read("comm"), QString("1"));
    QCOMPARE(locked.read("switch"), QString("1"));
    QVERIFY(locked.contains("callout"));
    QCOMPARE(createLiveSettings(locked).callOut, QString("210"));
    // Not tried again: the next look finds the marker in memory.
    QVERIFY(!completeStore(locked).ran);
    QCOMPARE(locked.asked, 1);
    // The file is read again over them: what the user adds there holds.
    writeFile(path, "[Startup]\nnumber=5551234\ncallout=30\n");
    locked.reload();
    QCOMPARE(locked.read("callout"), QString("30"));
    QCOMPARE(locked.read("comm"), QString("1"));
}

void TstStore::showSettings() {
    const QString path = writeFile(dir->filePath("Klaxor.conf"), "[Startup]\n"
                                                                 "number=9,5551234\n"
                                                                 "comm=7\n"
                                                                 "callout=abc\n"
                                                                 "baudrate=1201\n"
                                                                 "onevent=\"/s \\\"a b\\\" c\"\n"
                                                                 "colour=red\n"
                                                                 "[Ports]\n"
                                                                 "com2=/dev/ttyACM0\n");
    const QStringList lines = describeStore(SettingsStore(path)).split('\n');
    QCOMPARE(lines.first(), "; The settings as Klaxor reads them from " + path);
    for (const QString &line : {
             QString(R"(number="9,5551234")"),
             QString(R"(comm="7"  ; not a whole number from 1 to 4: read as 1)"),
             QString(R"(callout="abc"  ; not a number: read as 210)"),
             QString(R"(baudrate="1201"  ; not a rate the port takes: it stays at 9600)"),
             QString(R"(onevent="/s \"a b\" c")"),
             QString(R"(grace="10"  ; default: not in the file)"),
             QString(R"(switch="1"  ; not in the file: the next start writes the keys it lacks, this one last)"),
             QString(R"(colour="red"  ; not a key Klaxor reads)"),
             QString(R"(com1="/dev/ttyS0"  ; default: not in the file)"),
             QString(R"(com2="/dev/ttyACM0")"),
         })
        QVERIFY2(lines.contains(line), qPrintable(line));
    // Every key of the table, once.
    for (const StoreKey &key : kAllKeys) QCOMPARE(lines.filter(QRegularExpression('^' + key.key() + "=")).size(), 1);
    // What it prints reads back as it reads the file.
    const QString copy = writeFile(dir->filePath("copy.conf"), describeStore(SettingsStore(path)).toUtf8());
    const SettingsStore reread(copy);
    for (const StoreKey &key : kAllKeys)
        QCOMPARE(reread.read(key.key()),
                 SettingsStore(path).contains(key.key()) ? SettingsStore(path).read(key.key()) : key.defaultValue());
}

void TstStore::showSettingsKnowsEveryKey() {
    // A key added to the table but not to the list would be missing from
    // --show-settings, and shown as "not a key Klaxor reads".
    QFile table(QFINDTESTDATA("../../src/settings/keys.h"));
    QVERIFY(table.open(QIODevice::ReadOnly));
    const QRegularExpression declared(R"re(inline constexpr StoreKey \w+\{"(\w+)")re");
    QStringList names;
    for (auto it = declared.globalMatch(QString::fromUtf8(table.readAll())); it.hasNext();)
        names.append(it.next().captured(1));
    QVERIFY(names.size() >= 20);
    QStringList listed;
    for (const StoreKey &key : kAllKeys) listed.append(key.key());
    names.sort();
    listed.sort();
    QCOMPARE(listed, names);
}

// A save never waits long for the store's lock: it fails, keeps what was
// written for the next save, and leaves the file as it was.
void TstStore::lockThatCannotBeHad() {
    SettingsStore own(dir->filePath("Klaxor.conf"));
    writeDefaults(own);
    QLockFile held(own.fileName() + ".lock");
    QVERIFY(held.tryLock(0));
    own.write("grace", "3");
    QElapsedTimer waited;
    waited.start();
    QVERIFY(!own.commit());
    QVERIFY2(waited.elapsed() >= SettingsStore::kLockWaitMs - 100 &&
                 waited.elapsed() < SettingsStore::kLockWaitMs + 1000,
             qPrintable(QString::number(waited.elapsed())));
    QVERIFY(own.errorString().contains(held.fileName()));
    QCOMPARE(own.read("grace"), QString("3"));
    // Nothing is saved behind the program's back from the loop meanwhile.
    QCoreApplication::processEvents();
    QCOMPARE(SettingsStore(own.fileName()).read("grace"), QString("10"));
    held.unlock();
    QVERIFY(own.commit());
    QVERIFY(own.errorString().isEmpty());
    QCOMPARE(SettingsStore(own.fileName()).read("grace"), QString("3"));
}

QTEST_GUILESS_MAIN(TstStore)
#include "tst_store.moc"
