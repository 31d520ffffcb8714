// Waiting for "OK" as a whole line, for replies that may carry a caller's
// name holding those letters.
#include "modem/dialogue.h"
#include "support/rig.h"

#include <QtTest>

using namespace klaxor;
using namespace klaxor::test;

class TstDialogue : public QObject {
    Q_OBJECT
private slots:
    void okLineIn_data();
    void okLineIn();
    void awaitOkLine_data();
    void awaitOkLine();
};

void TstDialogue::okLineIn_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("found");
    QTest::newRow("result code") << QByteArray("\r\nOK\r\n") << true;
    QTest::newRow("after the echo") << QByteArray("AT&F\r\r\nOK\r\n") << true;
    QTest::newRow("bare CR ends it") << QByteArray("OK\r") << true;
    QTest::newRow("not ended yet") << QByteArray("\r\nOK") << false;
    QTest::newRow("inside a name") << QByteArray("\r\nNAME = BROOKE OKAFOR\r\n") << false;
    QTest::newRow("a name that is OK") << QByteArray("\r\nNAME = OK\r\n") << false;
    QTest::newRow("echo holding OK") << QByteArray("ATS0=0 OK\r") << false;
    QTest::newRow("lower case") << QByteArray("\r\nok\r\n") << false;
}

void TstDialogue::okLineIn() {
    QFETCH(QByteArray, reply);
    QFETCH(bool, found);
    QCOMPARE(ModemDialogue::okLineIn(reply), found);
}

void TstDialogue::awaitOkLine_data() {
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QString>("outcome");  // "ok", a failure, or "waiting"
    QTest::newRow("OK") << QList<QByteArray>{"\r\nOK\r\n"} << "ok";
    QTest::newRow("OK split across reads") << QList<QByteArray>{"\r\nO", "K", "\r\n"} << "ok";
    QTest::newRow("caller first") << QList<QByteArray>{"\r\nRING\r\n\r\nNAME = OKE\r\n", "\r\nOK\r\n"} << "ok";
    QTest::newRow("only inside a name") << QList<QByteArray>{"\r\nNAME = BOOKER\r\n"} << "waiting";
    QTest::newRow("ERROR") << QList<QByteArray>{"\r\nERROR\r\n"} << "ERROR";
    QTest::newRow("after a long line") << QList<QByteArray>{QByteArray(5000, 'x'), "\r\nOK\r\n"} << "ok";
}

void TstDialogue::awaitOkLine() {
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QString, outcome);
    Rig rig;
    rig.writeDefaults();
    rig.engine.runStartup();
    ModemDialogue dialogue(rig.clock, rig.comm);
    std::optional<Outcome> got;
    dialogue.awaitOkLine([&](const Outcome &o) { got = o; });
    for (const QByteArray &chunk : chunks) {
        QVERIFY(!got);
        rig.modem.sendRaw(chunk);
        rig.clock.settle();
    }
    rig.clock.advance(1);
    if (outcome == "waiting") {
        QVERIFY(!got);
        rig.clock.advance(ModemDialogue::kReplyTimeoutMs);
        outcome = "no reply";
    }
    QVERIFY(got);
    QCOMPARE(got->ok ? QString("ok") : got->reason, outcome);
}

QTEST_MAIN(TstDialogue)
#include "tst_dialogue.moc"
