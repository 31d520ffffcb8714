// Times and dates as each locale writes them, and the "Time" message, which
// goes to the modem and so is ASCII digits whatever the locale.
#include "engine/formats.h"

#include <QtTest>

using namespace klaxor;

// One test function, locales(), runs once for each row that locales_data() adds. The rows hold
// literal texts, so they pin down what the shown time, the medium date and the message look like
// in each locale. After the fixed texts, the test turns to ClockTexts, which has no literals of
// its own and is held to timeText() second by second.
class TstFormats : public QObject {
    Q_OBJECT
private slots:
    void locales_data();
    void locales();
};

// The values of a row go in by position, in the order of the addColumn() calls, and locales()
// fetches them by column name. A name or type that differs between the two functions shows up only
// when the test runs, not when it is compiled.
void TstFormats::locales_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("morning");  // the clock at 09:05:07
    QTest::addColumn<QString>("evening");  // at 21:05:07
    QTest::addColumn<QString>("date");     // the medium date of 7 March 2026
    // The message is hour and minute in four digits, on the locale's own dial. At 21:05:07 a
    // 24-hour locale gives 2105, while a 12-hour one gives 9, padded to 0905, the same as in the
    // morning, for no AM or PM is sent.
    QTest::addColumn<QString>("morningMessage");
    QTest::addColumn<QString>("eveningMessage");

    QTest::newRow("C") << "C"
                       << "09:05:07"
                       << "21:05:07"
                       << "7 Mar 2026"
                       << "0905"
                       << "2105";
    QTest::newRow("en_US") << "en_US"
                           << "9:05:07 AM"
                           << "9:05:07 PM"
                           << "7 Mar 2026"
                           << "0905"
                           << "0905";
    // Unlike the en_US row, the day marks have dots and the month comes first in the date.
    QTest::newRow("en_CA") << "en_CA"
                           << "9:05:07 A.M."
                           << "9:05:07 P.M."
                           << "Mar 7, 2026"
                           << "0905"
                           << "0905";
    QTest::newRow("en_GB") << "en_GB"
                           << "09:05:07"
                           << "21:05:07"
                           << "7 Mar 2026"
                           << "0905"
                           << "2105";
    QTest::newRow("de_DE") << "de_DE"
                           << "09:05:07"
                           << "21:05:07"
                           << "7. März 2026"
                           << "0905"
                           << "2105";
    QTest::newRow("fr_FR") << "fr_FR"
                           << "09:05:07"
                           << "21:05:07"
                           << "7 mars 2026"
                           << "0905"
                           << "2105";
    // The hour is not padded in the shown text, yet the message still has its leading zero: 9時05分
    // gives 0905.
    QTest::newRow("ja_JP") << "ja_JP"
                           << "9時05分07秒"
                           << "21時05分07秒"
                           << "2026年3月7日"
                           << "0905"
                           << "2105";
    QTest::newRow("zh_TW") << "zh_TW"
                           << "上午9:05:07"
                           << "下午9:05:07"
                           << "2026年3月7日"
                           << "0905"
                           << "0905";
    QTest::newRow("ko_KR") << "ko_KR"
                           << "오전 9시 5분 7초"
                           << "오후 9시 5분 7초"
                           << "2026년 3월 7일"
                           << "0905"
                           << "0905";
    // The clock and the date use the locale's own digits, but the message must not: ۲۱:۰۵ is sent
    // as 2105. The next row does the same with a different set of digits and a 12-hour dial.
    QTest::newRow("fa_IR") << "fa_IR"
                           << "۹:۰۵:۰۷"
                           << "۲۱:۰۵:۰۷"
                           << "۷ مارس ۲۰۲۶"
                           << "0905"
                           << "2105";
    QTest::newRow("ar_EG") << "ar_EG"
                           << "٩:٠٥:٠٧ ص"
                           << "٩:٠٥:٠٧ م"
                           << "٧ مارس ٢٠٢٦"
                           << "0905"
                           << "0905";
    QTest::newRow("hi_IN") << "hi_IN"
                           << "9:05:07 AM"
                           << "9:05:07 PM"
                           << "7 मार्च 2026"
                           << "0905"
                           << "0905";
}

void TstFormats::locales() {
    QFETCH(QString, locale);
    QFETCH(QString, morning);
    QFETCH(QString, evening);
    QFETCH(QString, date);
    QFETCH(QString, morningMessage);
    QFETCH(QString, eveningMessage);
    // QLocale falls back to the C locale for a name it does not know, so a misspelt row would be
    // compared with C's texts.
    const QLocale l(locale);
    // Newer locale data puts a narrow no-break space before AM and PM.
    const auto plain = [](QString s) { return s.replace(QChar(0x202f), QLatin1Char(' ')); };
    QCOMPARE(plain(timeText(l, QTime(9, 5, 7))), morning);
    QCOMPARE(plain(timeText(l, QTime(21, 5, 7))), evening);
    QCOMPARE(mediumDate(l, QDate(2026, 3, 7)), date);
    QCOMPARE(timeMessage(l, QTime(9, 5, 7)), morningMessage);
    QCOMPARE(timeMessage(l, QTime(21, 5, 7)), eveningMessage);
    // Midnight and noon on a 12-hour dial are 12.
    QCOMPARE(timeMessage(l, QTime(0, 30)), usesTwelveHours(l) ? QString("1230") : QString("0030"));
    // Half past twelve reads the same on both dials, so no choice is needed here as there is for
    // 0:30.
    QCOMPARE(timeMessage(l, QTime(12, 30)), QString("1230"));

    // The clock's texts, put together a second at a time, are the same,
    // over minutes, hours, noon and midnight, after another locale too.
    ClockTexts clock;
    // This leaves the clock holding another locale's text for the last second of a day. Anything
    // it wrongly kept from that would show in the first comparison below.
    clock.text(QLocale(QLocale::Arabic, QLocale::Egypt), QTime(23, 59, 59));
    // One ClockTexts serves all four runs, so the jumps between them are tested too. The first run
    // passes midnight at s = 62 and ends at 00:01:02, then the clock leaps to 11:59:30 and passes
    // noon at s = 30.
    for (const QTime from : {QTime(23, 58, 58), QTime(11, 59, 30), QTime(9, 5, 0), QTime(0, 0, 0)})
        for (int s = 0; s < 125; ++s) {
            // QTime wraps round at midnight, so 23:59:59 is followed by 00:00:00 and not by an
            // invalid time.
            const QTime t = from.addSecs(s);
            QCOMPARE(clock.text(l, t), timeText(l, t));
        }
}

QTEST_MAIN(TstFormats)
#include "tst_formats.moc"
