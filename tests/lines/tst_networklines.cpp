// The line protocols of the network call sources, line by line: a FRITZ!Box
// call monitor's and an NCID server's.
#include "lines/network/callmonitorline.h"
#include "lines/network/ncidline.h"

#include <QtTest>

using namespace klaxor;

Q_DECLARE_METATYPE(CallMonitorEvent::Kind)
Q_DECLARE_METATYPE(NcidLine::Kind)

class TstNetworkLines : public QObject {
    Q_OBJECT
private slots:
    void callMonitor_data();
    void callMonitor();
    void ncid_data();
    void ncid();
};

void TstNetworkLines::callMonitor_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<CallMonitorEvent::Kind>("kind");
    // id|caller|called|line|extension|number|seconds, as the event has them.
    QTest::addColumn<QString>("fields");
    using K = CallMonitorEvent::Kind;
    QTest::newRow("ring") << QByteArray("03.01.27 14:05:09;RING;0;07700900123;0301234567;SIP0;") << K::Ring
                          << "0|07700900123|0301234567|SIP0|||-1";
    QTest::newRow("ring, withheld caller")
        << QByteArray("03.01.27 14:05:09;RING;1;;0301234567;POTS;") << K::Ring << "1||0301234567|POTS|||-1";
    QTest::newRow("ring with CR") << QByteArray("03.01.27 14:05:09;RING;2;+4930123;555;ISDN;\r") << K::Ring
                                  << "2|+4930123|555|ISDN|||-1";
    QTest::newRow("outgoing call") << QByteArray("03.01.27 14:06:00;CALL;3;10;555;07700900123;SIP1;") << K::Call
                                   << "3|555|07700900123|SIP1|10||-1";
    QTest::newRow("answered") << QByteArray("03.01.27 14:05:15;CONNECT;0;1;07700900123;") << K::Connect
                              << "0||||1|07700900123|-1";
    QTest::newRow("answering machine took it")
        << QByteArray("03.01.27 14:05:40;CONNECT;0;40;07700900123;") << K::Connect << "0||||40|07700900123|-1";
    QTest::newRow("ended") << QByteArray("03.01.27 14:07:15;DISCONNECT;0;120;") << K::Disconnect << "0||||||120";
    const K bad = K::Invalid;
    QTest::newRow("empty") << QByteArray() << bad << "-1||||||-1";
    QTest::newRow("unknown kind") << QByteArray("03.01.27 14:05:09;HOLD;0;1;") << bad << "-1||||||-1";
    QTest::newRow("bad date") << QByteArray("33.13.27 14:05:09;RING;0;1;2;SIP0;") << bad << "-1||||||-1";
    QTest::newRow("id not a number") << QByteArray("03.01.27 14:05:09;RING;x;1;2;SIP0;") << bad << "-1||||||-1";
    QTest::newRow("caller not a number") << QByteArray("03.01.27 14:05:09;RING;0;ATH;2;SIP0;") << bad << "-1||||||-1";
    QTest::newRow("too few fields") << QByteArray("03.01.27 14:05:09;RING;0;") << bad << "-1||||||-1";
    QTest::newRow("too many fields") << QByteArray("03.01.27 14:05:09;DISCONNECT;0;5;6;7;") << bad << "-1||||||-1";
    QTest::newRow("a 100 kB line") << QByteArray("03.01.27 14:05:09;RING;0;") + QByteArray(100'000, '1') + ";2;SIP0;"
                                   << bad << "-1||||||-1";
}

void TstNetworkLines::callMonitor() {
    QFETCH(QByteArray, line);
    QFETCH(CallMonitorEvent::Kind, kind);
    QFETCH(QString, fields);
    const CallMonitorEvent e = CallMonitorLine::parse(line);
    QCOMPARE(e.kind, kind);
    QCOMPARE(QStringList(
                 {QString::number(e.id), e.caller, e.called, e.line, e.extension, e.number, QString::number(e.seconds)})
                 .join(u'|'),
             fields);
    if (e.isValid()) QCOMPARE(e.when, QDateTime(QDate(2027, 1, 3), e.when.time()));
}

void TstNetworkLines::ncid_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<NcidLine::Kind>("kind");
    QTest::addColumn<int>("code");
    // NAME=value pairs, sorted.
    QTest::addColumn<QStringList>("fields");
    using K = NcidLine::Kind;
    QTest::newRow("greeting") << QByteArray("200 NCID Server: ncidd 1.17") << K::Status << 200 << QStringList{};
    QTest::newRow("api") << QByteArray("210 API: 1.11 Feature Set 1 2 3 4") << K::Status << 210 << QStringList{};
    QTest::newRow("log's end") << QByteArray("252 Call log empty") << K::Status << 252 << QStringList{};
    QTest::newRow("start-up's end") << QByteArray("300 End of connection startup\r") << K::Status << 300
                                    << QStringList{};
    QTest::newRow("call") << QByteArray("CID: *DATE*01032027*TIME*1405*LINE*POTS*NMBR*5551212*MESG*NONE*NAME*JOHN DOE*")
                          << K::Call << -1 << QStringList{"DATE=01032027", "LINE=POTS",    "MESG=NONE",
                                                          "NAME=JOHN DOE", "NMBR=5551212", "TIME=1405"};
    // Found by name, whatever the order, unknown ones kept for who wants them.
    QTest::newRow("fields in another order, one unknown")
        << QByteArray("CID: *NAME*JANE*NMBR*07700900123*FMTNMBR*07700 900123*LINE*-*DATE*03012027*TIME*0905*")
        << K::Call << -1
        << QStringList{"DATE=03012027", "FMTNMBR=07700 900123", "LINE=-", "NAME=JANE", "NMBR=07700900123", "TIME=0905"};
    // A star in a value cannot be told from a field: what came before stays.
    // A star in a name puts the pairs out of step: the name runs on to the
    // next field the protocol has, and the number is not shifted.
    QTest::newRow("a star in a name") << QByteArray("CID: *DATE*01032027*NAME*A*B*NMBR*5551212*TIME*1405*") << K::Call
                                      << -1 << QStringList{"DATE=01032027", "NAME=A*B", "NMBR=5551212", "TIME=1405"};
    QTest::newRow("a star in the last name") << QByteArray("CID: *NMBR*5551212*MESG*NONE*NAME*SMITH*JOHN*") << K::Call
                                             << -1 << QStringList{"MESG=NONE", "NAME=SMITH*JOHN", "NMBR=5551212"};
    QTest::newRow("log line is the past") << QByteArray("CIDLOG: *DATE*01022027*TIME*1000*NMBR*555*NAME*OLD*") << K::Log
                                          << -1 << QStringList{"DATE=01022027", "NAME=OLD", "NMBR=555", "TIME=1000"};
    QTest::newRow("ring count") << QByteArray("CIDINFO: *LINE*POTS*RING*2*TIME*14:05:20*") << K::CallInfo << -1
                                << QStringList{"LINE=POTS", "RING=2", "TIME=14:05:20"};
    QTest::newRow("end") << QByteArray("END: *HTYPE*BYE*DATE*01032027*TIME*1406*LINE*POTS*") << K::End << -1
                         << QStringList{"DATE=01032027", "HTYPE=BYE", "LINE=POTS", "TIME=1406"};
    QTest::newRow("option") << QByteArray("OPT: hangup-1") << K::Option << -1 << QStringList{};
    QTest::newRow("blocked") << QByteArray("BLK: *DATE*01032027*NMBR*5550000*") << K::Blocked << -1
                             << QStringList{"DATE=01032027", "NMBR=5550000"};
    QTest::newRow("unknown") << QByteArray("XYZ: *A*B*") << K::Other << -1 << QStringList{};
    QTest::newRow("no tag") << QByteArray("hello") << K::Other << -1 << QStringList{};
    QTest::newRow("four digits are no status") << QByteArray("2000 x") << K::Other << -1 << QStringList{};
    QTest::newRow("too long") << QByteArray("CID: *NMBR*") + QByteArray(2000, '5') + "*" << K::Other << -1
                              << QStringList{};
}

void TstNetworkLines::ncid() {
    QFETCH(QByteArray, line);
    QFETCH(NcidLine::Kind, kind);
    QFETCH(int, code);
    QFETCH(QStringList, fields);
    const NcidLine parsed = NcidLineParser::parse(line);
    QCOMPARE(parsed.kind, kind);
    QCOMPARE(parsed.code, code);
    QStringList got;
    for (auto it = parsed.fields.cbegin(); it != parsed.fields.cend(); ++it) got.append(it.key() + u'=' + it.value());
    got.sort();
    QCOMPARE(got, fields);
}

QTEST_GUILESS_MAIN(TstNetworkLines)
#include "tst_networklines.moc"
