// Who holds a port, from lock files of the kinds programs write, against
// real processes: a sleeping one and one that has ended.
#include "modem/portlock.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace klaxor;

// Checks portHolder() by writing lock files into temporary folders and comparing the process it
// reports with one known to be running. initTestCase() starts a long sleep as the live holder and
// keeps the number of a process that has already ended; both serve all the tests. The rows cannot
// know these numbers, so they carry markers that holder() replaces before it writes the lock. The
// later tests cover an empty device name and a lock older than the process it names.
class TstPortLock : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void holder_data();
    void holder();
    void noDevice();
    void numberGivenAgain();

private:
    QProcess sleeper_;
    qint64 deadPid_ = 0;
};

void TstPortLock::initTestCase() {
    // Runs for 300 seconds unless killed, so it is alive throughout the tests. Its name, "sleep",
    // is what portHolder() must report.
    sleeper_.start("sleep", {"300"});
    QVERIFY(sleeper_.waitForStarted());
    QProcess ended;
    ended.start("true", {});
    QVERIFY(ended.waitForStarted());
    // Read before waitForFinished(), because QProcess gives 0 once the process has ended.
    deadPid_ = ended.processId();
    QVERIFY(ended.waitForFinished());
}

void TstPortLock::cleanupTestCase() {
    sleeper_.kill();
    // Waits for the end, so that the QProcess is not destroyed with its process still running.
    sleeper_.waitForFinished();
}

void TstPortLock::holder_data() {
    QTest::addColumn<QString>("device");      // "@link": a link to /dev/null in the test folder
    QTest::addColumn<QString>("lockName");    // "@link": the lock of the link's own path
    QTest::addColumn<int>("folder");          // which of the two folders holds it
    QTest::addColumn<QByteArray>("content");  // "@live", "@dead": those processes' numbers
    QTest::addColumn<bool>("found");

    auto row = [](const char *name, const char *device, const char *lock, int folder, const char *content, bool found) {
        QTest::newRow(name) << device << lock << folder << QByteArray(content) << found;
    };
    row("the serial library's own", "/dev/null", "LCK..null", 0, "@live\nklaxor\nhost\n", true);
    row("ten places, ASCII", "/dev/null", "LCK..null", 0, "      @live\n", true);
    row("no newline", "/dev/null", "LCK..null", 0, "@live", true);
    row("in the second folder", "/dev/null", "LCK..null", 1, "@live\n", true);
    // The name is the path below /dev with slashes turned into underscores: pts/7 gives pts_7.
    row("a folder below /dev", "/dev/pts/7", "LCK..pts_7", 0, "@live\n", true);
    row("a link, locked by what it names", "@link", "LCK..null", 0, "@live\n", true);
    row("a link, locked by its own path", "@link", "@link", 1, "@live\n", true);
    row("an ended process", "/dev/null", "LCK..null", 0, "@dead\n", false);
    row("another device's", "/dev/null", "LCK..zero", 0, "@live\n", false);
    // The live number stands on the second line, so this row fails if anything but the first line
    // is taken for the process.
    row("junk", "/dev/null", "LCK..null", 0, "klaxor\n@live\n", false);
    row("empty", "/dev/null", "LCK..null", 0, "", false);
    row("zero", "/dev/null", "LCK..null", 0, "0\n", false);
    row("negative", "/dev/null", "LCK..null", 0, "-1\n", false);
    // Beyond a 32-bit number, whose largest signed value is 2147483647.
    row("too large", "/dev/null", "LCK..null", 0, "99999999999\n", false);
}

void TstPortLock::holder() {
    QFETCH(QString, device);
    QFETCH(QString, lockName);
    QFETCH(int, folder);
    QFETCH(QByteArray, content);
    QFETCH(bool, found);
    QTemporaryDir dir;
    const QStringList folders{dir.filePath("var-lock"), dir.filePath("run-lock")};
    for (const QString &f : folders) QVERIFY(QDir().mkpath(f));
    const QString link = dir.filePath("modem");
    QVERIFY(QFile::link("/dev/null", link));
    if (device == "@link") device = link;
    // The link lies outside /dev, so its whole path is used: /tmp/x/modem would give
    // LCK.._tmp_x_modem, the leading slash included.
    if (lockName == "@link") lockName = "LCK.." + QString(link).replace('/', '_');
    content.replace("@live", QByteArray::number(sleeper_.processId()));
    content.replace("@dead", QByteArray::number(deadPid_));
    QFile lock(folders[folder] + '/' + lockName);
    QVERIFY(lock.open(QIODevice::WriteOnly));
    lock.write(content);
    // Closing writes out the buffered content, which portHolder() then reads from the file.
    lock.close();

    const std::optional<PortHolder> holder = portHolder(device, folders);
    QCOMPARE(holder.has_value(), found);
    if (found) QCOMPARE(*holder, (PortHolder{sleeper_.processId(), "sleep"}));
}

void TstPortLock::noDevice() {
    QTemporaryDir dir;
    // The bare prefix is the name an empty device would lead to. With a live number inside, only a
    // check of the device itself gives no holder.
    QFile lock(dir.filePath("LCK.."));
    QVERIFY(lock.open(QIODevice::WriteOnly));
    lock.write(QByteArray::number(sleeper_.processId()));
    lock.close();
    QVERIFY(!portHolder({}, {dir.path()}));
}

void TstPortLock::numberGivenAgain() {
    // A lock written before its process started is a former holder's whose
    // number the system has given again, to a process that holds nothing.
    QTemporaryDir dir;
    QFile lock(dir.filePath("LCK..null"));
    QVERIFY(lock.open(QIODevice::ReadWrite));
    lock.write(QByteArray::number(sleeper_.processId()) + '\n');
    // Without this the buffered bytes would go out at close() and renew the modification time set
    // on the next line.
    QVERIFY(lock.flush());
    // An hour back is well before initTestCase() started the sleeper.
    QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    lock.close();
    QVERIFY(!portHolder("/dev/null", {dir.path()}));
    // Written since: the live holder's.
    QVERIFY(lock.open(QIODevice::ReadWrite));
    // ReadWrite does not truncate, so the number written earlier is still there and only the time
    // changes.
    QVERIFY(lock.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime));
    lock.close();
    QCOMPARE(portHolder("/dev/null", {dir.path()}), (PortHolder{sleeper_.processId(), "sleep"}));
}

QTEST_MAIN(TstPortLock)
#include "tst_portlock.moc"
