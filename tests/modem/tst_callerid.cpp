// The caller-ID parser against whole transcripts as modems send them.
//
// Formats, from public documentation:
//  - Rockwell "AT Command Reference Manual" (RCV336ACx/RC144, doc 1048),
//    3.6.1 #CID: "DATE = MMDD", "TIME = HHMM", "NMBR = <number> or P or O",
//    "NAME = <listing name>", "MESG = <tag><length><data><checksum>" in hex,
//    spaces on both sides of "="; the same report for +VCID=1 on Conexant
//    parts, and DDN_NMBR for the dialable number of a multiple-data message.
//  - ITU-T V.253, +VCID: the same tags written "DATE=0321", without spaces.
//  - Telcordia GR-30-CORE: the report comes between the first and second
//    ring (US); ETSI EN 300 659-1 / BT SIN 227: before the first ring (UK).
//  - 3GPP TS 27.007, 7.6 +CLIP: "+CLIP: <number>,<type>[,<subaddr>,<satype>
//    [,[<alpha>][,<CLI validity>]]]" after every RING; validity 1 withheld,
//    2 not available.
#include "modem/callerid.h"

#include <QtTest>

using namespace klaxor;

class TstCallerId : public QObject {
    Q_OBJECT
private slots:
    void transcripts_data();
    void transcripts();
    void cleanText_data();
    void cleanText();
    void digitsAndDescription();
    void linesLeftAlone();
    void boundedLine();
};

namespace {

// A literal that may hold NUL bytes.
template <qsizetype N>
QByteArray bytes(const char (&text)[N]) {
    return QByteArray(text, N - 1);
}

// One report as a line of text, so a table row can name what it expects.
QString summary(const CallerId &id) {
    static const char *kinds[] = {"unknown", "known", "private", "out"};
    return QStringLiteral("%1|%2|%3|%4|%5|%6")
        .arg(QLatin1String(kinds[int(id.kind)]), id.number, id.name, id.date, id.time, id.message);
}

QStringList parse(const QByteArray &transcript, int chunk) {
    CallerIdParser parser;
    for (qsizetype i = 0; i < transcript.size(); i += chunk)
        parser.feed(QByteArrayView(transcript).sliced(i, qMin<qsizetype>(chunk, transcript.size() - i)));
    parser.endReport();
    QStringList out;
    for (const CallerId &id : parser.takeReports()) out.append(summary(id));
    return out;
}

}  // namespace

void TstCallerId::transcripts_data() {
    QTest::addColumn<QByteArray>("transcript");
    QTest::addColumn<QStringList>("reports");

    // Rockwell formatted, between the first and second ring (GR-30-CORE).
    QTest::newRow("us two-ring") << QByteArray("\r\nRING\r\n\r\nDATE = 0321\r\nTIME = 1405\r\nNMBR = 5551234\r\n"
                                               "NAME = JOHN SMITH\r\n\r\nRING\r\n")
                                 << QStringList{"known|5551234|JOHN SMITH|0321|1405|"};
    // Before the first ring (SIN 227), V.253 spelling without spaces.
    QTest::newRow("before ring") << QByteArray(
                                        "\r\nDATE=1224\r\nTIME=0930\r\nNMBR=01632960123\r\n\r\nRING\r\n\r\nRING\r\n")
                                 << QStringList{"known|01632960123||1224|0930|"};
    QTest::newRow("any order, mixed spacing")
        << QByteArray("NAME= ACME LTD\r\nNMBR =5550000\r\nTIME  =  1405\r\nDATE = 0101\r\n")
        << QStringList{"known|5550000|ACME LTD|0101|1405|"};
    QTest::newRow("odd values") << QByteArray("DATE =\r\nTIME = 14055\r\nNMBR = 5551234\r\n")
                                << QStringList{"known|5551234|||14055|"};
    QTest::newRow("private") << QByteArray("RING\r\nDATE = 0321\r\nTIME = 1405\r\nNMBR = P\r\nNAME = P\r\nRING\r\n")
                             << QStringList{"private|||0321|1405|"};
    QTest::newRow("out of area") << QByteArray("RING\r\nDATE = 0321\r\nTIME = 1405\r\nNMBR = O\r\nNAME = O\r\nRING\r\n")
                                 << QStringList{"out|||0321|1405|"};
    QTest::newRow("words for a number")
        << QByteArray("NMBR = PRIVATE\r\n\r\nRING\r\nNMBR = OUT OF AREA\r\nRING\r\nNMBR = Anonymous\r\n")
        << QStringList{"private|||||", "out|||||", "private|||||"};
    QTest::newRow("name without number") << QByteArray(
                                                "RING\r\nDATE = 0321\r\nTIME = 1405\r\nNAME = JOHN SMITH\r\nRING\r\n")
                                         << QStringList{"unknown||JOHN SMITH|0321|1405|"};
    QTest::newRow("number without name") << QByteArray("RING\r\nNMBR = 5551234\r\nRING\r\n")
                                         << QStringList{"known|5551234||||"};
    QTest::newRow("name withheld, number known")
        << QByteArray("NMBR = 5551234\r\nNAME = P\r\n") << QStringList{"known|5551234||||"};
    QTest::newRow("dialable number") << QByteArray("DATE = 0321\r\nDDN_NMBR = 15551234567\r\nNAME = JOHN\r\n")
                                     << QStringList{"known|15551234567|JOHN|0321||"};
    QTest::newRow("calling number wins") << QByteArray("DDN_NMBR = 15551234567\r\nNMBR = 5551234\r\n")
                                         << QStringList{"known|5551234||||"};
    QTest::newRow("message only") << QByteArray("DATE = 0321\r\nTIME = 1405\r\nMESG = 0B0142FF\r\n")
                                  << QStringList{"unknown|||0321|1405|0B0142FF"};
    QTest::newRow("clip every ring") << QByteArray(
                                            "\r\nRING\r\n\r\n+CLIP: \"+447700900123\",145,,,\"JOHN SMITH\",0\r\n"
                                            "\r\nRING\r\n\r\n+CLIP: \"+447700900123\",145,,,\"JOHN SMITH\",0\r\n")
                                     << QStringList{"known|+447700900123|JOHN SMITH|||",
                                                    "known|+447700900123|JOHN SMITH|||"};
    QTest::newRow("clip short") << QByteArray("RING\r\n+CLIP: \"5551234\",129\r\n") << QStringList{"known|5551234||||"};
    QTest::newRow("clip withheld") << QByteArray("RING\r\n+CLIP: \"\",128,,,,1\r\n") << QStringList{"private|||||"};
    QTest::newRow("clip unavailable") << QByteArray("RING\r\n+CLIP: \"\",128,\"\",,\"\",2\r\n")
                                      << QStringList{"out|||||"};
    // The CLI validity decides a withheld caller: an empty number alone
    // says only that none came.
    QTest::newRow("clip empty, no validity")
        << QByteArray("RING\r\n+CLIP: \"\",128\r\n") << QStringList{"unknown|||||"};
    QTest::newRow("clip empty, valid") << QByteArray("RING\r\n+CLIP: \"\",128,,,,0\r\n") << QStringList{"unknown|||||"};
    QTest::newRow("clip withheld with a number")
        << QByteArray("RING\r\n+CLIP: \"5551234\",129,,,\"JOHN\",1\r\n") << QStringList{"private||JOHN|||"};
    QTest::newRow("clip valid, a word for a number")
        << QByteArray("RING\r\n+CLIP: \"PRIVATE\",128,,,,0\r\n") << QStringList{"out|||||"};
    QTest::newRow("clip payphone") << QByteArray("RING\r\n+CLIP: \"\",128,,,,3\r\n") << QStringList{"out|||||"};
    QTest::newRow("clip other reasons") << QByteArray("RING\r\n+CLIP: \"\",128,,,,4\r\n") << QStringList{"out|||||"};
    QTest::newRow("clip comma in name") << QByteArray("+CLIP: \"5551234\",129,,,\"SMITH, JOHN\",0\r\n")
                                        << QStringList{"known|5551234|SMITH, JOHN|||"};
    // A number field that is no number names nobody: nothing was passed on.
    QTest::newRow("clip number quote left open")
        << QByteArray("RING\r\n+CLIP: \"5551234,129,,,,0\r\n") << QStringList{"out|||||"};
    QTest::newRow("clip comma in number")
        << QByteArray("RING\r\n+CLIP: \"555,1234\",129,,,\"JOHN\",0\r\n") << QStringList{"out||JOHN|||"};
    QTest::newRow("clip letters in number") << QByteArray("+CLIP: \"555;ATD1234\",129\r\n") << QStringList{"out|||||"};
    QTest::newRow("clip number written out")
        << QByteArray("+CLIP: \"+44 (1632) 960-123\",145\r\n") << QStringList{"known|+44 (1632) 960-123||||"};
    QTest::newRow("two calls") << QByteArray(
                                      "DATE = 0321\r\nNMBR = 5551234\r\nRING\r\nDATE = 0321\r\nNMBR = 5559876\r\n")
                               << QStringList{"known|5551234||0321||", "known|5559876||0321||"};
    QTest::newRow("garbage inside")
        << bytes("\x00\xff~~RING\r\n\x1f\x8c"
                 "DATE = 0321\r\nx#@!\r\nTIME = 1405\r\n\xfe\xfe\r\nNMBR = 5551234\x01\r\nNAME = JO\x07HN\r\nRING\r\n")
        << QStringList{"known|5551234|JOHN|0321|1405|"};
    QTest::newRow("utf-8 name") << QByteArray("NMBR = 5551234\r\nNAME = JOS\xc3\x89\r\n")
                                << QStringList{QString::fromUtf8("known|5551234|JOS\xc3\x89|||")};
    QTest::newRow("latin-1 name") << QByteArray("NMBR = 5551234\r\nNAME = JOS\xc9\r\n")
                                  << QStringList{QString::fromUtf8("known|5551234|JOS\xef\xbf\xbd|||")};
    QTest::newRow("no line end at the close")
        << QByteArray("RING\r\nNMBR = 5551234\r\nNAME = JOHN") << QStringList{"known|5551234|JOHN|||"};
    QTest::newRow("nothing") << QByteArray("\r\nRING\r\n\r\nRING\r\nOK\r\nNO CARRIER\r\n") << QStringList{};
}

void TstCallerId::transcripts() {
    QFETCH(QByteArray, transcript);
    QFETCH(QStringList, reports);
    // Whole, and split across reads at every size a serial port might give.
    for (const int chunk : {int(transcript.size()) + 1, 1, 2, 7}) QCOMPARE(parse(transcript, chunk), reports);
}

void TstCallerId::cleanText_data() {
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("clean");
    QTest::newRow("plain") << QByteArray("JOHN SMITH") << QStringLiteral("JOHN SMITH");
    QTest::newRow("controls") << bytes("\x1b[2JJOHN\x7f\x00 SMITH\r") << QStringLiteral("[2JJOHN SMITH");
    QTest::newRow("utf-8 kept") << QByteArray("JOS\xc3\x89") << QStringLiteral("JOS\u00c9");
    QTest::newRow("latin-1 replaced") << QByteArray("JOS\xc9") << QStringLiteral("JOS\ufffd");
    QTest::newRow("long") << QByteArray(100, 'A') << QString(64, QLatin1Char('A'));
    // Invisible characters that would turn or hide the text around them.
    const char32_t hidden[] = {0x202a, 0x202b, 0x202c, 0x202d, 0x202e, 0x2066, 0x2067, 0x2068, 0x2069,
                               0x200b, 0x200c, 0x200d, 0x200e, 0x200f, 0xfeff, 0x2028, 0x2029};
    for (const char32_t c : hidden) {
        const QString one = QString::fromUcs4(&c, 1);
        QTest::addRow("U+%04X", unsigned(c))
            << (one + QStringLiteral("JANE") + one + QStringLiteral(" DOE") + one).toUtf8()
            << QStringLiteral("JANE DOE");
    }
    QTest::newRow("visible neighbours kept") << QByteArray("JANE\xe2\x80\xaf"
                                                           "DOE\xe2\x80\x90X")
                                             << QString::fromUtf8("JANE\xe2\x80\xaf"
                                                                  "DOE\xe2\x80\x90X");
    QTest::newRow("long, wide characters")
        << QByteArray("\xf0\x9f\x93\x9e").repeated(70) << QStringLiteral("\U0001F4DE").repeated(64);
}

void TstCallerId::cleanText() {
    QFETCH(QByteArray, raw);
    QFETCH(QString, clean);
    QCOMPARE(CallerId::cleanText(raw), clean);
}

void TstCallerId::digitsAndDescription() {
    CallerId id;
    QCOMPARE(id.describe().source(), QStringLiteral("unknown"));
    QVERIFY(id.isMessageOnly());
    id.kind = CallerId::Number::Known;
    id.number = QStringLiteral("+44 7700-900123");
    QCOMPARE(id.digits(), QStringLiteral("447700900123"));
    QCOMPARE(id.describe().source(), QStringLiteral("+44 7700-900123"));
    id.name = QStringLiteral("JOHN SMITH");
    QCOMPARE(id.describe().source(), QStringLiteral("+44 7700-900123 JOHN SMITH"));
    QVERIFY(!id.isMessageOnly());
    id.kind = CallerId::Number::Private;
    id.number.clear();
    id.name.clear();
    QCOMPARE(id.describe().source(), QStringLiteral("private"));
    QVERIFY(id.digits().isEmpty());
    QVERIFY(!id.isMessageOnly());
    id.kind = CallerId::Number::OutOfArea;
    QCOMPARE(id.describe().source(), QStringLiteral("out of area"));
}

void TstCallerId::linesLeftAlone() {
    CallerIdParser parser;
    for (const char *line : {"RING", "OK", "", "ATDT5551234;", "S0=0", "CONNECT 9600", "REASON NO NAME = Private"})
        QVERIFY2(!parser.feedLine(line), line);
    QVERIFY(!parser.gathering());
    QVERIFY(parser.feedLine("NMBR = 5551234"));
    QVERIFY(parser.gathering());
    QVERIFY(!parser.hasReports());
    parser.endReport();
    QVERIFY(!parser.gathering());
    QCOMPARE(parser.takeReports().size(), 1);
    QVERIFY(!parser.hasReports());
    parser.endReport();  // nothing gathered: no empty report
    QVERIFY(!parser.hasReports());
}

void TstCallerId::boundedLine() {
    CallerIdParser parser;
    parser.feed("NAME = ");
    parser.feed(QByteArray(100'000, 'X'));
    parser.feed("\r\n");
    parser.endReport();
    const QList<CallerId> reports = parser.takeReports();
    QCOMPARE(reports.size(), 1);
    QCOMPARE(reports.at(0).name, QString(64, QLatin1Char('X')));
}

QTEST_GUILESS_MAIN(TstCallerId)
#include "tst_callerid.moc"
