// Numbers as numbers: which pairs match in which home region, prefixes,
// how numbers are shown, and the digits rule where no region is known.
#include "core/plugins.h"
#include "engine/numbers.h"

#include <QtTest>

using namespace klaxor;
using namespace Qt::StringLiterals;

class TstNumbers : public QObject {
    Q_OBJECT
private slots:
    void loadedOnlyWhenAsked();
    void matching_data();
    void matching();
    void matchingWithoutThePlugin_data();
    void matchingWithoutThePlugin();
    void shown_data();
    void shown();
};

// region: the stored key ("C" stands for none under a locale with no territory).
void TstNumbers::matching_data() {
    QTest::addColumn<QString>("region");
    QTest::addColumn<QString>("rules");
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("matches");
    // Without the plugin: digits, and the trunk prefix of a region in its table.
    QTest::addColumn<bool>("withoutPlugin");
    const auto row = [](const char *name, const char *region, const char *rules, const char *number, bool m,
                        std::optional<bool> without = std::nullopt) {
        QTest::newRow(name) << QString::fromLatin1(region) << QString::fromLatin1(rules) << QString::fromLatin1(number)
                            << m << without.value_or(m);
    };
    row("GB international against national", "GB", "01632960123", "+441632960123", true);
    row("GB national against international", "GB", "+441632960123", "01632960123", true);
    row("GB with spaces", "GB", "+44 1632 960123", "01632 960123", true);
    row("GB by 00", "GB", "0044 1632 960123", "01632960123", true);
    row("GB without trunk prefix", "GB", "1632960123", "01632960123", true, false);
    row("GB mobile, national rule against the international caller", "GB", "07700 900123", "+447700900123", true);
    row("GB another number", "GB", "01632960124", "+441632960123", false);
    row("GB the same digits abroad", "GB", "+491632960123", "01632960123", false);
    row("US international against national", "US", "+14075551212", "(407) 555-1212", true);
    row("US trunk prefix", "US", "1 407 555 1212", "4075551212", true);
    row("US short number", "US", "5551212", "4075551212", false);
    row("US short caller", "US", "4075551212", "5551212", false);
    row("US another number", "US", "4075551213", "4075551212", false);
    row("DE international against national", "DE", "+49301234567", "030 1234567", true);
    row("DE national against international", "DE", "030 1234567", "+49 30 1234567", true);
    row("DE short number", "DE", "1234567", "030 1234567", false);
    row("DE a GB number is not national", "DE", "01632960123", "+441632960123", false);
    row("second entry", "GB", "0800123456, 01632 960123", "+441632960123", true);
    row("national prefix", "GB", "01632*", "+441632960123", true);
    row("national prefix, other area", "GB", "0800*", "+441632960123", false);
    row("international prefix", "GB", "+44*", "01632960123", true);
    row("international prefix abroad", "GB", "+49 30*", "+49301234567", true);
    row("national prefix on a number abroad", "GB", "030*", "+49301234567", false);
    row("US area code prefix", "US", "407*", "+1 407 555 1212", true);
    row("star alone", "DE", "*", "+441632960123", true);
    row("star alone, no digits", "DE", "*", "-", false);
    row("entry that cannot be parsed, as digits", "GB", "+999 1234", "+9991234", true);
    row("caller that cannot be parsed, as digits", "GB", "12345", "+999 12345", false);
    row("IT keeps its 0: not in the table, digits", "IT", "06 1234 5678", "+390612345678", true, false);
    row("no region: digits", "C", "01632960123", "+441632960123", false);
    row("no region: digits written out", "C", "555-1212", "5551212", true);
    row("no region: digits prefix", "C", "+44*", "441632960123", true);
}

void TstNumbers::matching() {
    QFETCH(QString, region);
    QFETCH(QString, rules);
    QFETCH(QString, number);
    QFETCH(bool, matches);
    NumberMatching numbers;
    const bool none = region == u"C";
    const NumberMatcher &m = numbers.matcher(none ? QString() : region, none ? QLocale::c() : QLocale(), true);
    QCOMPARE(numbers.noTerritory(), none);
    QCOMPARE(ruleMatches(m, rules, number), matches);
    QVERIFY(!numbers.takePluginProblem());
}

void TstNumbers::matchingWithoutThePlugin_data() { matching_data(); }

void TstNumbers::matchingWithoutThePlugin() {
    QFETCH(QString, region);
    QFETCH(QString, rules);
    QFETCH(QString, number);
    QFETCH(bool, withoutPlugin);
    QTemporaryDir empty;
    setPluginDirs({empty.path()});
    NumberMatching numbers;
    const bool none = region == u"C";
    const NumberMatcher &m = numbers.matcher(none ? QString() : region, none ? QLocale::c() : QLocale(), true);
    QCOMPARE(ruleMatches(m, rules, number), withoutPlugin);
    // Said once, naming the file, when a region asked for the plugin.
    const std::optional<Phrase> problem = numbers.takePluginProblem();
    QCOMPARE(problem.has_value(), !none);
    if (problem)
        QVERIFY2(problem->source().startsWith(u"Numbers compared by digits and trunk prefix only ("_s + empty.path() +
                                              u"/libklaxorphonenumber.so not found"_s),
                 qPrintable(problem->source()));
    numbers.matcher(none ? QString() : region, none ? QLocale::c() : QLocale(), true);
    QVERIFY(!numbers.takePluginProblem());
    setPluginDirs({QStringLiteral(KLAXOR_PLUGIN_DIR)});
}

void TstNumbers::shown_data() {
    QTest::addColumn<QString>("region");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("shown");
    QTest::newRow("GB national") << u"GB"_s << u"01632960123"_s << u"01632 960123"_s;
    QTest::newRow("GB sent international") << u"GB"_s << u"+441632960123"_s << u"01632 960123"_s;
    QTest::newRow("GB, a DE number") << u"GB"_s << u"+49301234567"_s << u"+49 30 1234567"_s;
    QTest::newRow("US national") << u"US"_s << u"4075551212"_s << u"(407) 555-1212"_s;
    QTest::newRow("DE, a GB number") << u"DE"_s << u"+441632960123"_s << u"+44 1632 960123"_s;
    QTest::newRow("cannot be parsed") << u"GB"_s << u"+999 1234"_s << u"+999 1234"_s;
    QTest::newRow("no region") << u"C"_s << u"+441632960123"_s << u"+441632960123"_s;
}

void TstNumbers::shown() {
    QFETCH(QString, region);
    QFETCH(QString, number);
    QFETCH(QString, shown);
    NumberMatching numbers;
    const bool none = region == u"C";
    QCOMPARE(numbers.matcher(none ? QString() : region, none ? QLocale::c() : QLocale(), true).display(number), shown);
}

// Nothing that compares numbers: the digits rule, and no library mapped
// (first, before any other test loads it).
void TstNumbers::loadedOnlyWhenAsked() {
    const auto mapped = [] {
        QFile maps(u"/proc/self/maps"_s);
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libphonenumber");
    };
    NumberMatching numbers;
    const NumberMatcher &digits = numbers.matcher({}, QLocale(QLocale::English, QLocale::UnitedKingdom), false);
    QCOMPARE(digits.display(u"+441632960123"_s), u"+441632960123"_s);
    QVERIFY(!mapped());
    const NumberMatcher &gb = numbers.matcher({}, QLocale(QLocale::English, QLocale::UnitedKingdom), true);
    QCOMPARE(gb.display(u"+441632960123"_s), u"01632 960123"_s);
    QVERIFY(mapped());
    QCOMPARE(numbers.region(), u"GB"_s);
}

QTEST_GUILESS_MAIN(TstNumbers)
#include "tst_numbers.moc"
