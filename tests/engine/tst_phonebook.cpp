// The phone book: the files address books export and people write, and the
// names it gives callers in the log, the events and the history.
#include "engine/numbers.h"
#include "engine/phonebook.h"
#include "support/rig.h"

#include <QtTest>

using namespace klaxor;
using namespace klaxor::test;
using sim::CallerIdFormat;
using namespace Qt::StringLiterals;

using Entries = QList<PhoneBookEntry>;
Q_DECLARE_METATYPE(Entries)

class TstPhoneBook : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void files_data();
    void files();
    void namesTheCaller_data();
    void namesTheCaller();
    void changedWhileRunning();
    void unusable_data();
    void unusable();
    void noTerritory();
};

void TstPhoneBook::initTestCase() { NumberMatching::setPluginDir(QStringLiteral(KLAXOR_PLUGIN_DIR)); }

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
    return rig;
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
    call(*rig, "+441632960123", {});
    QCOMPARE(callerLine(*rig), u"Caller 01632 960123 Jane Doe (phone book)"_s);
    rig->seconds(120);
    writeFile(book, "01632960123 Jane Smith\n01632960999 Spam Ltd\n");
    rig->clock.settle();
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

QTEST_GUILESS_MAIN(TstPhoneBook)
#include "tst_phonebook.moc"
