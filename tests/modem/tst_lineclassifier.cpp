// The line classifier: what a whole line from the modem is.
#include "modem/lineclassifier.h"
#include "modem/modemchannel.h"

#include <QtTest>

using namespace klaxor;

using Kind = ModemLine::Kind;
using Code = ModemLine::Code;

class TstLineClassifier : public QObject {
    Q_OBJECT
private slots:
    void classify_data();
    void classify();
    void cellular_data();
    void cellular();
    void dialogueFailures_data();
    void dialogueFailures();
};

void TstLineClassifier::classify_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<Code>("code");
    QTest::addColumn<bool>("numeric");
    QTest::addColumn<QString>("word");

    QTest::newRow("empty") << QByteArray() << Kind::Empty << Code::None << false << "";

    // Every result code in words and, where it has one, as its digit.
    QTest::newRow("OK") << QByteArray("OK") << Kind::Result << Code::Ok << false << "OK";
    QTest::newRow("0") << QByteArray("0") << Kind::Result << Code::Ok << true << "OK";
    QTest::newRow("NO CARRIER") << QByteArray("NO CARRIER") << Kind::Result << Code::NoCarrier << false << "NO CARRIER";
    QTest::newRow("3") << QByteArray("3") << Kind::Result << Code::NoCarrier << true << "NO CARRIER";
    QTest::newRow("ERROR") << QByteArray("ERROR") << Kind::Result << Code::Error << false << "ERROR";
    QTest::newRow("4") << QByteArray("4") << Kind::Result << Code::Error << true << "ERROR";
    QTest::newRow("NO DIALTONE") << QByteArray("NO DIALTONE") << Kind::Result << Code::NoDialtone << false
                                 << "NO DIALTONE";
    QTest::newRow("6") << QByteArray("6") << Kind::Result << Code::NoDialtone << true << "NO DIALTONE";
    QTest::newRow("BUSY") << QByteArray("BUSY") << Kind::Result << Code::Busy << false << "BUSY";
    QTest::newRow("7") << QByteArray("7") << Kind::Result << Code::Busy << true << "BUSY";
    QTest::newRow("NO ANSWER") << QByteArray("NO ANSWER") << Kind::Result << Code::NoAnswer << false << "NO ANSWER";
    QTest::newRow("8") << QByteArray("8") << Kind::Result << Code::NoAnswer << true << "NO ANSWER";
    QTest::newRow("CONNECT") << QByteArray("CONNECT") << Kind::Result << Code::Connect << false << "CONNECT";
    QTest::newRow("CONNECT 9600") << QByteArray("CONNECT 9600") << Kind::Result << Code::Connect << false << "CONNECT";
    QTest::newRow("CONNECT with protocols")
        << QByteArray("CONNECT 33600/ARQ/V34/LAPM/V42BIS") << Kind::Result << Code::Connect << false << "CONNECT";
    QTest::newRow("CONNECT 1200/75") << QByteArray("CONNECT 1200/75") << Kind::Result << Code::Connect << false
                                     << "CONNECT";

    // Rings: a call.
    QTest::newRow("RING") << QByteArray("RING") << Kind::Ring << Code::Ring << false << "RING";
    QTest::newRow("2") << QByteArray("2") << Kind::Ring << Code::Ring << true << "RING";
    QTest::newRow("distinctive ring") << QByteArray("RING A") << Kind::Ring << Code::Ring << false << "RING";
    QTest::newRow("numbered ring") << QByteArray("RING 1") << Kind::Ring << Code::Ring << false << "RING";

    // Near misses are no replies: when in doubt, it is a call.
    const QByteArray others = "ok|Ok| OK|OK |OKAY|OK\x01|NO CARRIER |NOCARRIER|NO|ERR|CONNECT |CONNECT9600|"
                              "CONNECT fast|CONNECT 9600/|CONNECT 9600 /ARQ|1|5|9|00|10|RINGING|RING |RING a|"
                              "ring|RING\x01|\x01\xfe\x7f|ATDT0;|ATH;|HELLO";
    for (const QByteArray &line : others.split('|'))
        QTest::addRow("other: %s", line.toPercentEncoding().constData())
            << line << Kind::Other << Code::None << false << "";
    QTest::newRow("other: a NUL") << QByteArray(1, '\0') << Kind::Other << Code::None << false << "";
    QTest::newRow("other: OK round a NUL") << QByteArray("O\0K", 3) << Kind::Other << Code::None << false << "";
}

void TstLineClassifier::classify() {
    QFETCH(QByteArray, line);
    QFETCH(Kind, kind);
    QFETCH(Code, code);
    QFETCH(bool, numeric);
    QFETCH(QString, word);
    const ModemLine got = classifyLine(line);
    QCOMPARE(got.kind, kind);
    QCOMPARE(got.code, code);
    QCOMPARE(got.numeric, numeric);
    QCOMPARE(got.word(), word);
    const bool failure = code == Code::NoCarrier || code == Code::Error || code == Code::NoDialtone ||
                         code == Code::Busy || code == Code::NoAnswer;
    QCOMPARE(got.isFailure(), failure);
}

void TstLineClassifier::cellular_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<Code>("code");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("word");
    // To a plain modem none of these is anything it knows: each stays a call.
    QTest::addColumn<Kind>("hayesKind");

    QTest::newRow("CME error") << QByteArray("+CME ERROR: 16") << Kind::Result << Code::CmeError << 16
                               << "+CME ERROR: 16" << Kind::Other;
    QTest::newRow("CMS error") << QByteArray("+CMS ERROR: 500") << Kind::Result << Code::CmsError << 500
                               << "+CMS ERROR: 500" << Kind::Other;
    QTest::newRow("CMS error, no space") << QByteArray("+CMS ERROR:304") << Kind::Result << Code::CmsError << 304
                                         << "+CMS ERROR: 304" << Kind::Other;
    QTest::newRow("CME error in words") << QByteArray("+CME ERROR: SIM PIN required") << Kind::Result << Code::CmeError
                                        << -1 << "+CME ERROR" << Kind::Other;
    QTest::newRow("CME error, a number too long")
        << QByteArray("+CME ERROR: 12345678901") << Kind::Result << Code::CmeError << -1 << "+CME ERROR" << Kind::Other;
    QTest::newRow("CRING voice") << QByteArray("+CRING: VOICE") << Kind::Ring << Code::Ring << -1 << "RING"
                                 << Kind::Other;
    QTest::newRow("CRING data") << QByteArray("+CRING: REL ASYNC") << Kind::Ring << Code::Ring << -1 << "RING"
                                << Kind::Other;
    for (const char *info :
         {"+CREG: 0,1", "+CREG: 2,5,\"00C3\",\"1A2B\",7", "+CEREG: 0,1", "+CREG: 1", "+CSQ: 20,99",
          "+CLCC: 1,0,2,0,0,\"07700900123\",129", "+COLP: \"07700900123\",129", "+CMGS: 12", "+CPIN: READY",
          "+CPIN: SIM PIN", "+CGMI: Quectel", "^RSSI: 17", "^BOOT:12345,0,0,0,6", "RDY", "Call Ready", "SMS Ready"})
        QTest::addRow("info: %s", info) << QByteArray(info) << Kind::Info << Code::None << -1 << "" << Kind::Other;
    // Part of a call, and lines of no known form: a call, as ever.
    for (const char *call :
         {"+CLIP: \"07700900123\",129,,,\"JANE\",0", "+CCWA: \"07700900123\",129,1", "Klaxor simulated cellular",
          "+CREG", "+creg: 0,1", "+ CSQ: 1", "+:", "CME ERROR: 3", "+CME ERRORS: 3", "+CRING VOICE", "rdy"})
        QTest::addRow("call: %s", call) << QByteArray(call) << Kind::Other << Code::None << -1 << "" << Kind::Other;
    // The plain modem's codes mean the same to both.
    QTest::newRow("RING") << QByteArray("RING") << Kind::Ring << Code::Ring << -1 << "RING" << Kind::Ring;
    QTest::newRow("OK") << QByteArray("OK") << Kind::Result << Code::Ok << -1 << "OK" << Kind::Result;
    QTest::newRow("BUSY") << QByteArray("BUSY") << Kind::Result << Code::Busy << -1 << "BUSY" << Kind::Result;
    QTest::newRow("HELLO") << QByteArray("HELLO") << Kind::Other << Code::None << -1 << "" << Kind::Other;
}

void TstLineClassifier::cellular() {
    QFETCH(QByteArray, line);
    QFETCH(Kind, kind);
    QFETCH(Code, code);
    QFETCH(int, error);
    QFETCH(QString, word);
    QFETCH(Kind, hayesKind);
    const ModemLine got = classifyLine(line, Personality::Cellular);
    QCOMPARE(got.kind, kind);
    QCOMPARE(got.code, code);
    QCOMPARE(got.error, error);
    QCOMPARE(got.word(), word);
    QCOMPARE(got.isFailure(), code == Code::CmeError || code == Code::CmsError || code == Code::Busy);
    QCOMPARE(classifyLine(line).kind, hayesKind);
    QCOMPARE(classifyLine(line, Personality::Hayes).kind, hayesKind);
}

void TstLineClassifier::dialogueFailures_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("failure");
    QTest::newRow("after the echo") << QByteArray("ATDT0;\r\r\nBUSY\r\n") << "BUSY";
    QTest::newRow("bare line feeds") << QByteArray("\nNO ANSWER\n") << "NO ANSWER";
    QTest::newRow("not ended yet") << QByteArray("\r\nNO CARRIER") << "";
    QTest::newRow("a success") << QByteArray("\r\nCONNECT 9600\r\n") << "";
    QTest::newRow("a ring") << QByteArray("\r\nRING\r\n") << "";
    // Digits are left to the time-out, as "0" is to the wait for "OK".
    QTest::newRow("a digit") << QByteArray("7\r") << "";
    QTest::newRow("inside a longer line") << QByteArray("\r\nERROR 3\r\n") << "";
}

void TstLineClassifier::dialogueFailures() {
    QFETCH(QByteArray, reply);
    QFETCH(QString, failure);
    QCOMPARE(ModemChannel::failureIn(reply), failure);
}

QTEST_MAIN(TstLineClassifier)
#include "tst_lineclassifier.moc"
