// The phone book: the files address books export and people write, and the
// names it gives callers in the log, the events and the history.
#include "core/plugins.h"
#include "engine/numbers.h"
#include "engine/phonebook.h"
#include "events/pushtransport.h"
#include "support/rig.h"
#include "ui/traystate.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace klaxor;
using namespace klaxor::test;
using sim::CallerIdFormat;
using namespace Qt::StringLiterals;

using Entries = QList<PhoneBookEntry>;
Q_DECLARE_METATYPE(Entries)

class TstPhoneBook : public QObject {
    Q_OBJECT
private slots:
    void files_data();
    void files();
    void namesTheCaller_data();
    void namesTheCaller();
    void changedWhileRunning();
    void unusable_data();
    void unusable();
    void noTerritory();
    void withoutThePlugin_data();
    void withoutThePlugin();
    void linearParse();
    void indexAgreesWithMatcher_data();
    void indexAgreesWithMatcher();
    void lookUpIsOneKey();
    void shapes_data();
    void shapes();
    void replacedDuringCountdown();
};

void TstPhoneBook::files_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<Entries>("entries");
    QTest::newRow("vCard 2.1, quoted-printable, charset")
        << QByteArray("BEGIN:VCARD\r\nVERSION:2.1\r\nN:Doe;Jane;;;\r\n"
                      "FN;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:J=F6rg =\r\nM=FCller\r\n"
                      "TEL;CELL;PREF:+44 1632 960123\r\nTEL;HOME:01632 960999\r\nEND:VCARD\r\n")
        << Entries{{u"+44 1632 960123"_s, u"Jörg Müller"_s}, {u"01632 960999"_s, u"Jörg Müller"_s}};
    QTest::newRow("vCard 3.0, folded line, group")
        << QByteArray("BEGIN:VCARD\nVERSION:3.0\nFN:Jane\n  Doe\nitem1.TEL;TYPE=CELL:(407) 555-1212\n"
                      "item1.X-ABLabel:mobile\nEND:VCARD\n")
        << Entries{{u"(407) 555-1212"_s, u"Jane Doe"_s}};
    QTest::newRow("vCard 4.0, tel uri, N only")
        << QByteArray("BEGIN:VCARD\r\nVERSION:4.0\r\nN:Schmidt;Hans;;Dr.;\r\n"
                      "TEL;VALUE=uri;TYPE=\"voice,home\":tel:+49-30-1234567;ext=12\r\nEND:VCARD\r\n")
        << Entries{{u"+49-30-1234567"_s, u"Dr. Hans Schmidt"_s}};
    QTest::newRow("text file")
        << QByteArray("# my callers\n01632 960123 is not one number\n01632960123\tJane  Doe\n\n+14075551212 Bob\n"
                      "nameless\n")
        << Entries{{u"01632"_s, u"960123 is not one number"_s},
                   {u"01632960123"_s, u"Jane Doe"_s},
                   {u"+14075551212"_s, u"Bob"_s}};
    QTest::newRow("broken: card unended, control characters, no colon")
        << QByteArray("BEGIN:VCARD\nFN:Eve\x1b[31m\nTEL:555\nEND:VCARD\ngarbage\nBEGIN:VCARD\nFN:Lost\nTEL:123\n")
        << Entries{{u"555"_s, u"Eve[31m"_s}};
}

void TstPhoneBook::files() {
    QFETCH(QByteArray, file);
    QFETCH(Entries, entries);
    QCOMPARE(parsePhoneBook(file), entries);
}

namespace {

constexpr char kBook[] = "BEGIN:VCARD\nVERSION:3.0\nFN:Jane Doe\nTEL:+44 1632 960123\nEND:VCARD\n";

// Ready in the UK with caller ID on, the phone book and rules as given.
std::unique_ptr<Rig> ukRig(const QString &phoneBook, const QString &ignore = {}) {
    auto rig = std::make_unique<Rig>();
    rig->writeDefaults();
    for (const auto &[key, value] : {std::pair{u"callerid"_s, u"1"_s},
                                     {u"callout"_s, u"20"_s},
                                     {u"grace"_s, u"0"_s},
                                     {u"region"_s, u"GB"_s},
                                     {u"phonebook"_s, phoneBook},
                                     {u"ignore"_s, ignore}})
        rig->store.write(key, value);
    rig->engine.runStartup();
    for (int i = 0; i < 20 && rig->lineBusy(); ++i) rig->clock.settle();
    rig->clock.settle();
    // Read on the worker: its answer is taken in on the loop.
    if (!QTest::qWaitFor([&] { return !rig->wiring.phoneBook.loading(); }, 60'000)) return nullptr;
    return rig;
}

// Until the book has been read again after a change, the clock moving on
// so that the watcher's settling fires.
bool readAgain(Rig &rig) {
    PhoneBook *book = &rig.wiring.phoneBook;
    QSignalSpy loaded(book, &PhoneBook::loaded);
    return QTest::qWaitFor(
        [&] {
            if (!loaded.isEmpty() && !book->loading()) return true;
            rig.clock.advance(250);
            return false;
        },
        60'000);
}

void call(Rig &rig, const QByteArray &number, const QByteArray &name) {
    rig.log.clear();
    rig.events.clear();
    rig.modem.setCallerId(CallerIdFormat::Clip, number, name);
    rig.modem.newCall();
    rig.ring();
    rig.seconds(1);
}

QString callerLine(const Rig &rig) {
    for (const QString &line : rig.log)
        if (line.startsWith(u"Caller "_s)) return line.left(line.indexOf(u"  "_s));
    return {};
}

void writeFile(const QString &path, const QByteArray &data) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

}  // namespace

void TstPhoneBook::namesTheCaller_data() {
    QTest::addColumn<QByteArray>("number");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("logged");
    QTest::addColumn<QString>("eventName");
    QTest::addColumn<QString>("history");
    QTest::newRow("name left out by caller ID")
        << QByteArray("01632960123") << QByteArray() << u"Caller 01632 960123 Jane Doe (phone book)"_s << u"Jane Doe"_s
        << u"Caller 01632960123 Jane Doe (phone book)"_s;
    QTest::newRow("name replaced, both kept")
        << QByteArray("+441632960123") << QByteArray("J DOE") << u"Caller 01632 960123 Jane Doe (phone book)"_s
        << u"Jane Doe"_s << u"Caller +441632960123 J DOE Jane Doe (phone book)"_s;
    QTest::newRow("not in the book") << QByteArray("+49301234567") << QByteArray("HANS")
                                     << u"Caller +49 30 1234567 HANS"_s << u"HANS"_s << u"Caller +49301234567 HANS"_s;
}

void TstPhoneBook::namesTheCaller() {
    QFETCH(QByteArray, number);
    QFETCH(QByteArray, name);
    QFETCH(QString, logged);
    QFETCH(QString, eventName);
    QFETCH(QString, history);
    QTemporaryDir dir;
    const QString book = dir.filePath(u"contacts.vcf"_s);
    writeFile(book, kBook);
    auto rig = ukRig(book);
    QVERIFY(rig);
    call(*rig, number, name);
    QCOMPARE(callerLine(*rig), logged);
    const QList<Event> callers = rig->eventsNamed(u"caller");
    QCOMPARE(callers.size(), 1);
    QCOMPARE(callers[0].caller, QString::fromLatin1(number));  // as sent, for KLAXOR_CALLER
    QCOMPARE(callers[0].name, eventName);                      // KLAXOR_NAME, push, notifications
    QCOMPARE(callers[0].text, history);
    QVERIFY(logged.startsWith(u"Caller "_s + callers[0].shown + u' '));  // for notifications
}

// Saved anew while running: the next call has the new name, without a restart.
void TstPhoneBook::changedWhileRunning() {
    QTemporaryDir dir;
    const QString book = dir.filePath(u"names.txt"_s);
    writeFile(book, "01632960123 Jane Doe\n");
    auto rig = ukRig(book, u"+44 1632 960999"_s);
    QVERIFY(rig);
    call(*rig, "+441632960123", {});
    QCOMPARE(callerLine(*rig), u"Caller 01632 960123 Jane Doe (phone book)"_s);
    rig->seconds(120);
    writeFile(book, "01632960123 Jane Smith\n01632960999 Spam Ltd\n");
    QVERIFY(readAgain(*rig));
    call(*rig, "+441632960123", {});
    QCOMPARE(callerLine(*rig), u"Caller 01632 960123 Jane Smith (phone book)"_s);
    rig->seconds(120);
    // The ignore rule matches however the number is written.
    call(*rig, "01632960999", {});
    QCOMPARE(callerLine(*rig), u"Caller 01632 960999 Spam Ltd (phone book)"_s);
    QCOMPARE(rig->eventsNamed(u"not-paged").size(), 1);
}

void TstPhoneBook::unusable_data() {
    QTest::addColumn<qint64>("size");  // -1: the file is not there
    QTest::addColumn<QString>("said");
    QTest::newRow("too large") << PhoneBook::kMaxBytes + 1 << u"not read: larger than 5 MB"_s;
    QTest::newRow("unreadable") << qint64(-1) << u"not read: "_s;
}

// Said once in the log, and calls go on as without it.
void TstPhoneBook::unusable() {
    QFETCH(qint64, size);
    QFETCH(QString, said);
    QTemporaryDir dir;
    const QString book = dir.filePath(u"contacts.vcf"_s);
    if (size >= 0) writeFile(book, QByteArray(size, '\n'));
    auto rig = ukRig(book);
    QVERIFY(rig);
    const auto told = [&] {
        return std::count_if(rig->log.begin(), rig->log.end(),
                             [&](const QString &l) { return l.startsWith(u"Phone book "_s + book + u' ' + said); });
    };
    QCOMPARE(told(), 1);
    for (int i = 0; i < 2; ++i) {
        rig->log.clear();
        call(*rig, "01632960123", "JANE");
        QCOMPARE(callerLine(*rig), u"Caller 01632 960123 JANE"_s);
        QCOMPARE(told(), 0);
        rig->seconds(120);
    }
}

// A service under LANG=C.UTF-8 with a rule: digits, as before, and how to
// set the region said once at the start.
void TstPhoneBook::noTerritory() {
    QLocale::setDefault(QLocale::c());
    auto rig = std::make_unique<Rig>();
    QLocale::setDefault(testLocale());
    rig->writeDefaults();
    rig->store.write(u"callerid"_s, u"1"_s);
    rig->store.write(u"ignore"_s, u"01632 960123"_s);
    rig->engine.runStartup();
    rig->clock.settle();
    const auto told = [&] {
        return std::count_if(rig->log.begin(), rig->log.end(), [](const QString &l) {
            return l.startsWith(u"Numbers compared as digits: no region known; set region"_s);
        });
    };
    QCOMPARE(told(), 1);
    call(*rig, "+441632960123", {});
    QCOMPARE(callerLine(*rig), u"Caller +441632960123"_s);
    QCOMPARE(rig->eventsNamed(u"not-paged").size(), 0);
    rig->seconds(1200);
    call(*rig, "01632960123", {});
    QCOMPARE(rig->eventsNamed(u"not-paged").size(), 1);
    QCOMPARE(told(), 0);
}

void TstPhoneBook::withoutThePlugin_data() {
    QTest::addColumn<QString>("folder");  // what the plugin folder holds under the plugin's name
    QTest::addColumn<QString>("why");     // FILE for the plugin's path there; empty: nothing said
    QTest::newRow("the plugin") << "itself"
                                << "";
    QTest::newRow("nothing") << "nothing"
                             << "FILE not found";
    QTest::newRow("another kind of plugin")
        << "push" << u"FILE is a plugin for %1, not %2"_s.arg(KLAXOR_PUSH_IID, KLAXOR_PHONENUMBER_IID);
}

// The plugin missing or of another kind: a rule in the national form still
// holds for a caller in the international one, and how numbers are compared
// is said once, in the log and the tray's tooltip, as a warning.
void TstPhoneBook::withoutThePlugin() {
    QFETCH(QString, folder);
    QFETCH(QString, why);
    QTemporaryDir dir;
    const QString path = dir.filePath(pluginFile(Plugin::PhoneNumber));
    if (folder == u"itself"_s)
        QVERIFY(QFile::copy(QStringLiteral(KLAXOR_PLUGIN_DIR "/") + pluginFile(Plugin::PhoneNumber), path));
    if (folder == u"push"_s)
        QVERIFY(QFile::copy(QStringLiteral(KLAXOR_PLUGIN_DIR "/") + pluginFile(Plugin::Push), path));
    setPluginDirs({dir.path()});
    auto rig = std::make_unique<Rig>();
    QSignalSpy warned(&rig->engine, &Engine::warned);
    TrayState tray(rig->clock, rig->engine);
    rig->writeDefaults();
    for (const auto &[key, value] : {std::pair{u"callerid"_s, u"1"_s},
                                     {u"callout"_s, u"20"_s},
                                     {u"grace"_s, u"0"_s},
                                     {u"region"_s, u"GB"_s},
                                     {u"ignore"_s, u"07700 900123"_s}})
        rig->store.write(key, value);
    QStringList all;
    connect(&rig->engine, &Engine::logged, &rig->engine, [&all](const QString &line) { all << line; });
    rig->engine.runStartup();
    rig->clock.settle();
    for (int i = 0; i < 2; ++i) {
        call(*rig, "+447700900123", {});
        QCOMPARE(rig->eventsNamed(u"not-paged").size(), 1);
        rig->seconds(60);
    }
    setPluginDirs({QStringLiteral(KLAXOR_PLUGIN_DIR)});
    const QStringList said = all.filter(u"Numbers compared by digits and trunk prefix only"_s);
    why.replace(u"FILE"_s, path);
    QCOMPARE(said.size(), why.isEmpty() ? 0 : 1);
    QCOMPARE(warned.size(), why.isEmpty() ? 0 : 1);
    if (why.isEmpty()) return;
    QVERIFY2(said[0].startsWith(u"Numbers compared by digits and trunk prefix only ("_s + why), qPrintable(said[0]));
    QVERIFY2(tray.toolTip().contains(warned[0][0].toString()), qPrintable(tray.toolTip()));
}

namespace {

// A 2.1 name whose quoted-printable value goes on over 330,000 soft line
// breaks, each with a little of it: about 1.7 MB, read as "Big Name".
QByteArray hugeQuotedPrintable(const QByteArray &tel) {
    QByteArray file = "BEGIN:VCARD\r\nVERSION:2.1\r\nFN;ENCODING=QUOTED-PRINTABLE:Big=\r\n";
    for (int i = 0; i < 330'000; ++i) file += "=20=\r\n";
    return file + "Name\r\nTEL:" + tel + "\r\nEND:VCARD\r\n";
}

// 190,000 numbers, the caller's last of all.
QByteArray manyEntries(const QByteArray &last) {
    QByteArray file;
    file.reserve(190'001 * 28);
    for (int i = 0; i < 190'000; ++i) file += "07" + QByteArray::number(700'000'000 + i) + " Person\n";
    return file + last + " Many Names\n";
}

// Root reads a file whatever its mode: this thread, and the threads it
// starts while the guard lives, give up that right.
class NoReadOverride {
public:
    NoReadOverride() {
        if (::geteuid() != 0) return;
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        if (::syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        lowered_ = ::syscall(SYS_capset, &header_, lowered) == 0;
    }
    ~NoReadOverride() {
        if (lowered_) ::syscall(SYS_capset, &header_, saved_);
    }

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool lowered_ = false;
};

bool unreadable(const QString &path) {
    QFile f(path);
    return !f.open(QIODevice::ReadOnly);
}

// Numbers as digits, counting what it is asked and on which thread.
class CountingMatcher final : public NumberMatcher {
public:
    bool matches(const QString &entry, const QString &number) const override {
        ++matched;
        return DigitsMatcher().matches(entry, number);
    }
    bool startsWith(const QString &prefix, const QString &number) const override {
        return DigitsMatcher().startsWith(prefix, number);
    }
    QString display(const QString &number) const override { return number; }
    QString key(const QString &number) const override {
        ++keyed;
        if (QThread::currentThread() == mainThread) ++keyedOnLoop;
        // Held here, on the worker, until the test lets it go on.
        if (gate && QThread::currentThread() != mainThread) {
            held = true;
            gate->tryAcquire(1, 60'000);
        }
        return u"k"_s + digitsOf(number);
    }
    QThread *mainThread = QThread::currentThread();
    QSemaphore *gate = nullptr;
    mutable std::atomic<int> matched = 0, keyed = 0, keyedOnLoop = 0;
    mutable std::atomic<bool> held = false;
};

bool waitLoaded(PhoneBook &book, QSignalSpy &loaded, int count = 1) {
    return QTest::qWaitFor([&] { return loaded.size() >= count && !book.loading(); }, 60'000);
}

}  // namespace

// The case that took 74 s: every soft line break read again the line so far.
void TstPhoneBook::linearParse() {
    const QByteArray file = hugeQuotedPrintable("+44 1632 960123");
    QElapsedTimer took;
    took.start();
    const Entries entries = parsePhoneBook(file);
    // Linear, it is a few milliseconds; quadratic, over a minute.
    QVERIFY2(took.elapsed() < 10'000, qPrintable(QString::number(took.elapsed())));
    QCOMPARE(entries, (Entries{{u"+44 1632 960123"_s, u"Big Name"_s}}));
}

void TstPhoneBook::indexAgreesWithMatcher_data() {
    QTest::addColumn<QString>("region");
    QTest::addColumn<QStringList>("book");
    QTest::addColumn<QStringList>("callers");
    const QStringList book{u"01632 960123"_s,
                           u"+44 1632 960123"_s,
                           u"(407) 555-1212"_s,
                           u"+1 407 555 1212"_s,
                           u"112"_s,
                           u"+44 20 7946 0000 ext. 12"_s,
                           u"+44 20 7946 0000"_s,
                           u"00 49 30 1234567"_s,
                           u"1"_s,
                           u"+39 06 1234 5678"_s};
    const QStringList callers{
        u"+441632960123"_s, u"01632960123"_s,   u"14075551212"_s, u"+14075551212"_s,  u"4075551212"_s, u"112"_s,
        u"02079460000"_s,   u"+4930 1234567"_s, u"1"_s,           u"+390612345678"_s, u"0612345678"_s, u"5551212"_s};
    QTest::addColumn<bool>("plugin");
    QTest::newRow("GB") << u"GB"_s << book << callers << true;
    QTest::newRow("US") << u"US"_s << book << callers << true;
    QTest::newRow("digits") << u""_s << book << callers << true;
    // The trunk prefix's keys, without the plugin.
    QTest::newRow("GB without the plugin") << u"GB"_s << book << callers << false;
    QTest::newRow("US without the plugin") << u"US"_s << book << callers << false;
    QTest::newRow("IT without the plugin: digits") << u"IT"_s << book << callers << false;
}

// The index finds the entry the matcher finds going through the book.
void TstPhoneBook::indexAgreesWithMatcher() {
    QFETCH(QString, region);
    QFETCH(QStringList, book);
    QFETCH(QStringList, callers);
    QFETCH(bool, plugin);
    QTemporaryDir empty;
    if (!plugin) setPluginDirs({empty.path()});
    const auto restore = qScopeGuard([] { setPluginDirs({QStringLiteral(KLAXOR_PLUGIN_DIR)}); });
    NumberMatching numbers;
    const NumberMatcher &matcher = numbers.matcher(region, QLocale::c(), !region.isEmpty());
    QCOMPARE(numbers.takePluginProblem().has_value(), !plugin);
    Entries entries;
    for (const QString &n : book) entries.append({n, n});
    const PhoneBookIndex index(entries, matcher);
    for (const QString &caller : callers) {
        qsizetype first = -1;
        for (qsizetype i = 0; i < entries.size() && first < 0; ++i)
            if (matcher.matches(entries[i].number, caller)) first = i;
        QVERIFY2(index.find(matcher, caller) == first, qPrintable(caller));
    }
}

// A caller is looked up by one key, not compared with each of 190,000
// entries; the keys were made on the worker.
void TstPhoneBook::lookUpIsOneKey() {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"names.txt"_s);
    writeFile(path, manyEntries("01632960123"));
    VirtualClock clock;
    PhoneBook book(clock);
    auto matcher = std::make_shared<CountingMatcher>();
    book.setMatcher(matcher);
    QSignalSpy loaded(&book, &PhoneBook::loaded);
    book.setPath(path);
    QVERIFY(waitLoaded(book, loaded));
    QCOMPARE(book.entries().size(), 190'001);
    QCOMPARE(matcher->keyedOnLoop.load(), 0);
    matcher->keyed = 0;
    QCOMPARE(book.nameFor(u"01632 960123"_s), u"Many Names"_s);
    QCOMPARE(book.nameFor(u"01632 960999"_s), QString());
    QCOMPARE(matcher->matched.load(), 0);
    QCOMPARE(matcher->keyed.load(), 2);
}

void TstPhoneBook::shapes_data() {
    QTest::addColumn<QString>("shape");
    QTest::addColumn<bool>("atStart");  // else: put over the book during a countdown
    QTest::addColumn<QString>("said");  // after "Phone book FILE not read: "; empty: nothing said
    QTest::addColumn<QString>("name");  // the caller's name from the book afterwards
    for (const bool atStart : {true, false}) {
        const QString kept = atStart ? QString() : u"Jane Doe"_s;
        const char *when = atStart ? "at start" : "during a countdown";
        QTest::addRow("FIFO, %s", when) << u"fifo"_s << atStart << u"a FIFO or socket, not a file"_s << kept;
        QTest::addRow("folder, %s", when) << u"folder"_s << atStart << u"a folder, not a file"_s << kept;
        QTest::addRow("/dev/null, %s", when) << u"/dev/null"_s << atStart << u"a device, not a file"_s << kept;
        QTest::addRow("/dev/zero, %s", when) << u"/dev/zero"_s << atStart << u"a device, not a file"_s << kept;
        QTest::addRow("huge quoted-printable value, %s", when) << u"huge"_s << atStart << QString() << u"Big Name"_s;
        QTest::addRow("190,000 entries, %s", when) << u"many"_s << atStart << QString() << u"Many Names"_s;
        QTest::addRow("unreadable, %s", when)
            << u"unreadable"_s << atStart << qt_error_string(EACCES) << (atStart ? QString() : u"Jane Doe"_s);
    }
}

// Whatever the file is, it is refused or read without holding the loop,
// at the start or put over the book mid-page, and the page goes out.
void TstPhoneBook::shapes() {
    QFETCH(QString, shape);
    QFETCH(bool, atStart);
    QFETCH(QString, said);
    QFETCH(QString, name);
    const NoReadOverride asUser;
    QTemporaryDir dir;
    const QString book = dir.filePath(u"contacts.vcf"_s);
    const QString made = dir.filePath(u"new.vcf"_s);
    if (shape == u"fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(made).constData(), 0600), 0);
    } else if (shape == u"folder") {
        QVERIFY(QDir().mkdir(made));
    } else if (shape.startsWith(u"/dev/")) {
        QVERIFY(QFile::link(shape, made));
    } else if (shape == u"huge") {
        writeFile(made, hugeQuotedPrintable("+44 1632 960123"));
    } else if (shape == u"many") {
        writeFile(made, manyEntries("01632960123"));
    } else {
        writeFile(made, kBook);
    }
    // Over the book as an editor saves: renamed over it, or chmod 000.
    // False where chmod 000 leaves it readable (root, with its override).
    const auto putOver = [&] {
        // A folder is put in the place of a file only once the file is gone.
        if (shape == u"folder") QFile::remove(book);
        if (shape != u"unreadable")
            return ::rename(QFile::encodeName(made).constData(), QFile::encodeName(book).constData()) == 0;
        QFile::remove(made);
        return ::chmod(QFile::encodeName(book).constData(), 0) == 0 && unreadable(book);
    };
    writeFile(book, kBook);
    if (atStart && !putOver()) QSKIP("the file cannot be made unreadable here");
    auto rig = ukRig(book);
    QVERIFY(rig);
    const auto told = [&] {
        return std::count_if(rig->log.begin(), rig->log.end(), [&](const QString &l) {
            return l.startsWith(u"Phone book "_s + book + u" not read: "_s);
        });
    };
    const auto toldThis = [&] {
        return std::count_if(rig->log.begin(), rig->log.end(), [&](const QString &l) {
            return l.startsWith(u"Phone book "_s + book + u" not read: "_s + said);
        });
    };
    if (!atStart) {
        QCOMPARE(told(), 0);
        call(*rig, "+441632960123", {});
        QCOMPARE(callerLine(*rig), u"Caller 01632 960123 Jane Doe (phone book)"_s);
        if (!putOver()) QSKIP("the file cannot be made unreadable here");
        QVERIFY(readAgain(*rig));
        rig->seconds(30);
        QVERIFY2(rig->commands().contains(u"ATDT0;"_s), qPrintable(rig->commands().join(u',')));
        rig->seconds(120);
    }
    QCOMPARE(told(), said.isEmpty() ? 0 : 1);
    if (!said.isEmpty()) QCOMPARE(toldThis(), 1);
    call(*rig, "+441632960123", {});
    QCOMPARE(callerLine(*rig),
             name.isEmpty() ? u"Caller 01632 960123"_s : u"Caller 01632 960123 "_s + name + u" (phone book)"_s);
    // Said once, not at each call.
    QCOMPARE(told(), 0);
}

// A large book replaced during a countdown is read while the countdown
// goes on: the page leaves at its time with the read still held on the
// worker, and the new names come in after.
void TstPhoneBook::replacedDuringCountdown() {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"contacts.vcf"_s);
    writeFile(path, kBook);
    auto rig = ukRig(path);
    QVERIFY(rig);
    const auto dialledAfterRing = [&](qint64 rang) {
        for (const auto &c : rig->modem.commands())
            if (c.text == "ATDT0;" && c.atMs >= rang) return c.atMs - rang;
        return qint64(-1);
    };
    call(*rig, "+441632960123", {});
    const qint64 firstRing = rig->clock.elapsedMs() - 1000;
    rig->seconds(60);
    const qint64 scheduled = dialledAfterRing(firstRing);
    QVERIFY(scheduled > 0);
    rig->seconds(120);

    PhoneBook *book = &rig->wiring.phoneBook;
    QSemaphore gate;
    auto matcher = std::make_shared<CountingMatcher>();
    matcher->gate = &gate;
    const auto release = qScopeGuard([&] { gate.release(1'000'000); });
    QSignalSpy loaded(book, &PhoneBook::loaded);
    call(*rig, "+441632960123", {});
    const qint64 secondRing = rig->clock.elapsedMs() - 1000;
    // A read by a matcher that holds it, then the large book over the old.
    book->setMatcher(matcher);
    QVERIFY(QTest::qWaitFor([&] { return matcher->held.load(); }, 30'000));
    const QString made = dir.filePath(u"new.vcf"_s);
    writeFile(made, hugeQuotedPrintable("01632 960123"));
    QCOMPARE(::rename(QFile::encodeName(made).constData(), QFile::encodeName(path).constData()), 0);
    rig->seconds(60);
    QCOMPARE(dialledAfterRing(secondRing), scheduled);
    QVERIFY(book->loading());
    QVERIFY(loaded.isEmpty());
    QCOMPARE(matcher->keyedOnLoop.load(), 0);
    gate.release(1'000'000);
    QVERIFY(readAgain(*rig));
    QVERIFY(QTest::qWaitFor([&] { return !book->loading(); }, 60'000));
    rig->seconds(120);
    // As the test's matcher reads numbers: digits.
    call(*rig, "01632960123", {});
    QCOMPARE(callerLine(*rig), u"Caller 01632 960123 Big Name (phone book)"_s);
}

QTEST_GUILESS_MAIN(TstPhoneBook)
#include "tst_phonebook.moc"
