// The history file: its lines, its place, rotation, failure, and its speed.
#include "events/history.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

using namespace klaxor;

namespace {

const QDateTime kNine(QDate(2026, 12, 22), QTime(9, 0, 5), Qt::OffsetFromUTC, 3600);

Event happened(const QString &word, const QString &text, const QDateTime &time = kNine) {
    return Event{word, time, text};
}

QByteArray contents(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The owner's and everyone else's permissions, without the current user's copy.
QFile::Permissions mode(const QString &path) {
    const QFile::Permissions user = QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
    return QFileInfo(path).permissions() & ~user;
}

}  // namespace

class TstHistory : public QObject {
    Q_OBJECT
private slots:
    void init() { dir = std::make_unique<QTemporaryDir>(); }

    void lineFormat_data();
    void lineFormat();
    void localTimeHasItsOffset();
    void eachLineOnDiskAtOnce();
    void rotation();
    void rotationCountsWhatIsThere();
    void unwritableSaidOnce();
    void outages_data();
    void outages();
    void paths_data();
    void paths();
    void twoStoresTwoFiles();
    void formerFolderMovedOnce_data();
    void formerFolderMovedOnce();
    void appendTiming();

private:
    std::unique_ptr<QTemporaryDir> dir;
};

void TstHistory::lineFormat_data() {
    QTest::addColumn<Event>("event");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("call") << happened("call", "Call recieved  12/22/26  09:00:05")
                          << QByteArray("2026-12-22T09:00:05+01:00 call Call recieved  12/22/26  09:00:05\n");
    QTest::newRow("zero offset") << happened("started", "Klaxor installed", kNine.toOffsetFromUtc(0))
                                 << QByteArray("2026-12-22T08:00:05+00:00 started Klaxor installed\n");
    QTest::newRow("behind UTC") << happened("paged", "x", kNine.toOffsetFromUtc(-5 * 3600 - 1800))
                                << QByteArray("2026-12-22T02:30:05-05:30 paged x\n");
    QTest::newRow("line breaks") << happened("output", "one\ntwo\r\nthree")
                                 << QByteArray("2026-12-22T09:00:05+01:00 output one two  three\n");
    QTest::newRow("not ASCII") << happened("caller", QString::fromUtf8("Anruf von Müller"))
                               << QByteArray("2026-12-22T09:00:05+01:00 caller Anruf von M\xc3\xbcller\n");
}

void TstHistory::lineFormat() {
    QFETCH(Event, event);
    QFETCH(QByteArray, line);
    History history(dir->filePath("history.log"));
    history.append(event);
    QCOMPARE(contents(history.path()), line);
}

void TstHistory::localTimeHasItsOffset() {
    History history(dir->filePath("history.log"));
    history.append(happened("call", "x", QDateTime(QDate(2026, 7, 1), QTime(12, 0))));
    const QString line = QString::fromUtf8(contents(history.path()));
    QVERIFY2(QRegularExpression(R"(^2026-07-01T12:00:00[+-]\d\d:\d\d call x\n$)").match(line).hasMatch(),
             qPrintable(line));
}

void TstHistory::eachLineOnDiskAtOnce() {
    const QString path = dir->filePath("state/deeper/history.log");
    History history(path);
    QStringList expected;
    for (const QString word : {"call", "page", "paged"}) {
        history.append(happened(word, "text"));
        expected << "2026-12-22T09:00:05+01:00 " + word + " text\n";
        QCOMPARE(QString::fromUtf8(contents(path)), expected.join(QString()));
    }
    // The history holds caller numbers: for the user's eyes only.
    QCOMPARE(mode(dir->filePath("state")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(mode(dir->filePath("state/deeper")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(mode(path), QFile::ReadOwner | QFile::WriteOwner);
}

void TstHistory::rotation() {
    const QString path = dir->filePath("history.log");
    History history(path);
    const QString filler(960, QLatin1Char('x'));
    const int lines = 7 * 1024;  // about seven files' worth
    for (int i = 0; i < lines; ++i)
        history.append(happened("call", QString::number(i).rightJustified(5, '0') + filler));

    QVERIFY(!QFile::exists(path + ".6"));
    QList<int> numbers;
    for (int n = History::kOlderFiles; n >= 0; --n) {
        const QString file = n ? path + "." + QString::number(n) : path;
        const QByteArray text = contents(file);
        QVERIFY2(!text.isEmpty(), qPrintable(file));
        QVERIFY(text.size() <= History::kRotateBytes);
        if (n) QVERIFY(text.size() > History::kRotateBytes - 1024);  // full before it moved on
        for (const QByteArray &line : text.split('\n'))
            if (!line.isEmpty()) numbers << line.mid(line.indexOf(" call ") + 6, 5).toInt();
    }
    // Together they are the newest lines, in order, with none lost between files.
    QCOMPARE(numbers.last(), lines - 1);
    for (int i = 1; i < numbers.size(); ++i) QCOMPARE(numbers[i], numbers[i - 1] + 1);
    QVERIFY(numbers.first() > 0);
}

void TstHistory::rotationCountsWhatIsThere() {
    const QString path = dir->filePath("history.log");
    const QString filler(1000, QLatin1Char('x'));
    for (int run = 0; run < 2; ++run) {
        History history(path);
        for (int i = 0; i < 600; ++i) history.append(happened("call", filler));
    }
    QVERIFY(QFile::exists(path + ".1"));
    QVERIFY(QFileInfo(path).size() < History::kRotateBytes / 2);
}

void TstHistory::unwritableSaidOnce() {
    // A file where the folder should be stops even root.
    const QString blocker = dir->filePath("notafolder");
    QFile(blocker).open(QIODevice::WriteOnly);
    History history(blocker + "/history.log");
    QSignalSpy failed(&history, &History::failed);
    for (int i = 0; i < 3; ++i) history.append(happened("call", "lost"));
    QCOMPARE(failed.size(), 1);
    QVERIFY2(failed.at(0).at(0).value<Phrase>().source().contains(blocker),
             qPrintable(failed.at(0).at(0).value<Phrase>().source()));

    // Once the way is clear, the next line gets through.
    QVERIFY(QFile::remove(blocker));
    history.append(happened("call", "kept"));
    QCOMPARE(contents(history.path()), QByteArray("2026-12-22T09:00:05+01:00 call kept\n"));
    QCOMPARE(failed.size(), 1);
}

namespace {

// The files this process writes can grow to bytes, no further; a write
// past that is cut short, then fails with EFBIG instead of the signal.
class FileSizeLimit {
public:
    FileSizeLimit() {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    bool set(qint64 bytes) {
        rlimit limit = saved_;
        limit.rlim_cur = rlim_t(bytes);
        return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    bool lift() { return ::setrlimit(RLIMIT_FSIZE, &saved_) == 0; }

private:
    rlimit saved_{};
    void (*previous_)(int) = SIG_DFL;
};

QString phrase(const QSignalSpy &spy, int i) { return spy.at(i).at(0).value<Phrase>().source(); }

}  // namespace

void TstHistory::outages_data() {
    QTest::addColumn<QString>("path");  // empty: a file under a size limit
    QTest::addColumn<QString>("reason");
    QTest::newRow("size limit, cut short") << QString() << qt_error_string(EFBIG);
    QTest::newRow("/dev/full") << QStringLiteral("/dev/full") << qt_error_string(ENOSPC);
}

// A line is in the file whole or not at all; each outage is said with the
// system's reason, and its end with the lines it lost.
void TstHistory::outages() {
    QFETCH(QString, path);
    QFETCH(QString, reason);
    QVERIFY(reason != qt_error_string(-1));
    const bool limited = path.isEmpty();
    if (limited) path = dir->filePath("history.log");
    FileSizeLimit limit;
    History history(path);
    QSignalSpy failed(&history, &History::failed);
    QSignalSpy recovered(&history, &History::recovered);
    const auto line = [](int i) {
        return QByteArray("2026-12-22T09:00:05+01:00 call line ") + QByteArray::number(i) + ' ' + QByteArray(100, 'x') +
               '\n';
    };
    QByteArray kept;
    int next = 0;
    const auto append = [&](bool lands) {
        history.append(happened("call", "line " + QString::number(next) + ' ' + QString(100, 'x')));
        if (lands) kept += line(next);
        ++next;
    };
    for (int outage = 1; outage <= 2; ++outage) {
        if (limited) {
            append(true);
            QCOMPARE(contents(path), kept);
            // Room for half the next line.
            QVERIFY(limit.set(kept.size() + 60));
        }
        for (int i = 0; i < 3; ++i) append(false);
        if (limited) QVERIFY(limit.lift());
        if (limited) QCOMPARE(contents(path), kept);  // no half line left behind
        QCOMPARE(failed.size(), outage);
        QVERIFY2(phrase(failed, outage - 1) ==
                     "History " + QDir::toNativeSeparators(path) + " cannot be written: " + reason,
                 qPrintable(phrase(failed, outage - 1)));
        QCOMPARE(history.lost(), 3);
        if (!limited) return;
        append(true);
        QCOMPARE(contents(path), kept);
        QCOMPARE(recovered.size(), outage);
        QCOMPARE(phrase(recovered, outage - 1),
                 "History " + QDir::toNativeSeparators(path) + " written again: 3 lines lost");
        QCOMPARE(history.lost(), 0);
    }
}

void TstHistory::paths_data() {
    QTest::addColumn<QString>("settingsDir");
    QTest::addColumn<QByteArray>("stateHome");  // null: unset
    QTest::addColumn<QString>("path");
    const QString home = QDir::homePath();
    QTest::newRow("default store") << QString() << QByteArray("/var/tmp/state")
                                   << QString("/var/tmp/state/Klaxor/history.log");
    QTest::newRow("no XDG_STATE_HOME") << QString() << QByteArray() << home + "/.local/state/Klaxor/history.log";
    QTest::newRow("empty XDG_STATE_HOME") << QString() << QByteArray("") << home + "/.local/state/Klaxor/history.log";
    QTest::newRow("relative XDG_STATE_HOME")
        << QString() << QByteArray("state") << home + "/.local/state/Klaxor/history.log";
    QTest::newRow("settings folder") << QString("/etc/klaxor/ttyS0") << QByteArray("/var/tmp/state")
                                     << QString("/etc/klaxor/ttyS0/history.log");
}

void TstHistory::paths() {
    QFETCH(QString, settingsDir);
    QFETCH(QByteArray, stateHome);
    QFETCH(QString, path);
    const QByteArray saved = qgetenv("XDG_STATE_HOME");
    const bool wasSet = qEnvironmentVariableIsSet("XDG_STATE_HOME");
    if (stateHome.isNull())
        qunsetenv("XDG_STATE_HOME");
    else
        qputenv("XDG_STATE_HOME", stateHome);
    const QString got = History::pathFor(settingsDir);
    if (wasSet)
        qputenv("XDG_STATE_HOME", saved);
    else
        qunsetenv("XDG_STATE_HOME");
    QCOMPARE(got, path);
}

void TstHistory::twoStoresTwoFiles() {
    History first(History::pathFor(dir->filePath("one")));
    History second(History::pathFor(dir->filePath("two")));
    QVERIFY(first.path() != second.path());
    first.append(happened("call", "first"));
    second.append(happened("call", "second"));
    first.append(happened("page", "first"));
    QCOMPARE(contents(first.path()),
             QByteArray("2026-12-22T09:00:05+01:00 call first\n2026-12-22T09:00:05+01:00 page first\n"));
    QCOMPARE(contents(second.path()), QByteArray("2026-12-22T09:00:05+01:00 call second\n"));
}

void TstHistory::formerFolderMovedOnce_data() {
    QTest::addColumn<QStringList>("before");  // files in the former folder
    QTest::addColumn<QStringList>("there");   // files at the new place already
    QTest::addColumn<bool>("otherFileSystem");
    QTest::addColumn<QString>("note");
    const QStringList all{"history.log",   "history.log.1", "history.log.2",
                          "history.log.3", "history.log.4", "history.log.5"};
    QTest::newRow("all of them") << all << QStringList() << false << "History moved from %1 to %2";
    QTest::newRow("file and one older") << QStringList{"history.log", "history.log.1"} << QStringList() << false
                                        << "History moved from %1 to %2";
    QTest::newRow("only an older one") << QStringList{"history.log.3"} << QStringList() << false
                                       << "History moved from %1 to %2";
    QTest::newRow("across file systems") << all << QStringList() << true << "History moved from %1 to %2";
    QTest::newRow("one there already") << all << QStringList{"history.log"} << false
                                       << "An older history stays in %1: %2/history.log exists already";
    QTest::newRow("an older one there already")
        << QStringList{"history.log", "history.log.2"} << QStringList{"history.log.2"} << false
        << "An older history stays in %1: %2/history.log.2 exists already";
    QTest::newRow("nothing to move") << QStringList() << QStringList() << false << QString();
}

void TstHistory::formerFolderMovedOnce() {
    QFETCH(QStringList, before);
    QFETCH(QStringList, there);
    QFETCH(bool, otherFileSystem);
    QFETCH(QString, note);
    // /dev/shm is a tmpfs where the temporary folder is not.
    QTemporaryDir elsewhere(otherFileSystem ? QStringLiteral("/dev/shm/klaxor-XXXXXX") : QString());
    if (!elsewhere.isValid()) QSKIP("no folder on another file system");
    const QString former = elsewhere.filePath("config/Klaxor");
    const QString state = dir->filePath("state/Klaxor");
    QVERIFY(QDir().mkpath(former) && QDir().mkpath(state));
    const auto write = [](const QString &path, const QByteArray &text) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
    };
    for (const QString &name : before) QVERIFY(write(former + '/' + name, "old " + name.toUtf8() + '\n'));
    for (const QString &name : there) QVERIFY(write(state + '/' + name, "new " + name.toUtf8() + '\n'));

    QStringList notes;
    {
        History history(state + "/history.log");
        history.setFormerFolder(former);
        connect(&history, &History::noted, this, [&notes](const QString &text) { notes << text; });
        history.append(happened("started", "Klaxor installed"));
        history.append(happened("call", "Call recieved"));
    }
    QCOMPARE(notes, note.isEmpty() ? QStringList() : QStringList{note.arg(former, state)});
    const bool moved = there.isEmpty();
    for (const QString &name : before) {
        QCOMPARE(QFile::exists(former + '/' + name), !moved);
        const QByteArray old = "old " + name.toUtf8() + '\n';
        const QByteArray now = contents(state + '/' + name);
        if (moved)
            QVERIFY2(name == "history.log" ? now.startsWith(old) : now == old, name.toUtf8());
        else if (!there.contains(name))
            QVERIFY(!QFile::exists(state + '/' + name) || name == "history.log");
    }
    // The new lines follow the moved ones in the file.
    QVERIFY(contents(state + "/history.log").endsWith(" call Call recieved\n"));

    // Once: a moved history is gone from the former folder, and the next
    // start finds nothing there to move.
    if (!moved) return;
    notes.clear();
    const QByteArray kept = contents(state + "/history.log");
    History again(state + "/history.log");
    again.setFormerFolder(former);
    connect(&again, &History::noted, this, [&notes](const QString &text) { notes << text; });
    again.append(happened("started", "Klaxor installed"));
    QVERIFY(notes.isEmpty());
    QVERIFY(contents(state + "/history.log").startsWith(kept));
}

void TstHistory::appendTiming() {
    // The program's cost a line beside a bare write of the same line to a
    // file of its own, each the fastest of several rounds side by side: a
    // loaded machine slows a round or both files, not the program's share.
    History history(dir->filePath("history.log"));
    const Event line = happened("call", "Call recieved                     12/22/26            09:00:05");
    history.append(line);  // opening is not what is measured
    QFile bare(dir->filePath("bare.log"));
    QVERIFY(bare.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered));
    const QByteArray bytes = contents(history.path());
    const int rounds = 20;
    const int count = 500;
    double program = 1e9;
    double floor = 1e9;
    QElapsedTimer timer;
    for (int r = 0; r < rounds; ++r) {
        timer.start();
        for (int i = 0; i < count; ++i) history.append(line);
        program = qMin(program, double(timer.nsecsElapsed()) / 1000.0 / count);
        timer.start();
        for (int i = 0; i < count; ++i) bare.write(bytes);
        floor = qMin(floor, double(timer.nsecsElapsed()) / 1000.0 / count);
    }
    QCOMPARE(QFileInfo(history.path()).size(), bytes.size() * (1 + rounds * count));
    qInfo("history append: %.2f us a line, a bare write %.2f us, the fastest of %d rounds of %d lines", program, floor,
          rounds, count);
    QVERIFY2(program - floor < 50, qPrintable(QString::number(program - floor)));
}

QTEST_GUILESS_MAIN(TstHistory)
#include "tst_history.moc"
