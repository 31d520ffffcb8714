// Which modem set-up lines may be stored and sent.
#include "settings/livesettings.h"
#include "settings/modemsetup.h"
#include "settings/setupactions.h"
#include "settings/store.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace klaxor;

Q_DECLARE_METATYPE(klaxor::InitProblem)

class TstModemSetupRule : public QObject {
    Q_OBJECT
private slots:
    void rule_data();
    void rule();
    void okNamesTheRule();
    void storedOnlyWhenUsed();
};

void TstModemSetupRule::rule_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<InitProblem>("problem");
    QTest::addColumn<QString>("refused");  // the command a NotAllowed names
    using P = InitProblem;
    const QString none;
    QTest::newRow("empty") << "" << P::None << none;
    QTest::newRow("AT alone") << "AT" << P::None << none;
    // The lines Help suggests.
    QTest::newRow("suggested") << "AT&F E1 V1 Q0 X4 &D2 S0=0" << P::None << none;
    QTest::newRow("country") << "AT+GCI=B4" << P::None << none;
    QTest::newRow("country B5") << "AT+GCI=B5" << P::None << none;
    QTest::newRow("caller id") << "AT+VCID=1" << P::None << none;
    QTest::newRow("rockwell caller id") << "AT#CID=1" << P::None << none;
    QTest::newRow("clip") << "AT+CLIP=1" << P::None << none;
    // Each command a set-up may hold, with its parameters.
    QTest::newRow("factory with a digit") << "AT&F0" << P::None << none;
    QTest::newRow("lower case") << "at&f1 e1 s0=0" << P::None << none;
    QTest::newRow("no spaces") << "AT&FE1V1Q0X4&D2S0=0" << P::None << none;
    QTest::newRow("basic letters") << "ATE0 V0 Q1 X0 L2 M1" << P::None << none;
    QTest::newRow("ampersand options") << "AT&C1 &D2 &K3" << P::None << none;
    QTest::newRow("error control and compression") << "AT\\N3 %C1" << P::None << none;
    QTest::newRow("other registers") << "ATS7=60 S10=14 S00=0 S0=00" << P::None << none;
    QTest::newRow("register query") << "ATS0? S7?" << P::None << none;
    QTest::newRow("data class") << "AT+FCLASS=0" << P::None << none;
    QTest::newRow("information") << "ATI3" << P::None << none;
    QTest::newRow("everything at once") << "AT&F E1 V1 Q0 X4 &C1 &D2 &K0 \\N0 %C0 L1 M0 S0=0 S7=60 +GCI=B5 +VCID=1 I0"
                                        << P::None << none;

    QTest::newRow("not AT") << "S0=0" << P::NoAt << none;
    QTest::newRow("leading space") << " ATE1" << P::NoAt << none;
    QTest::newRow("A/ repeat") << "A/" << P::NoAt << none;
    QTest::newRow("tab") << "AT\tE1" << P::NotPrintable << none;
    QTest::newRow("CR") << "ATE1\rATA" << P::NotPrintable << none;
    QTest::newRow("not ASCII") << QString::fromUtf8("ATE1 \u00e9") << P::NotPrintable << none;
    QTest::newRow("semicolon") << "ATE1;" << P::Semicolon << none;
    QTest::newRow("chained extended") << "AT+GCI=B5;+VCID=1" << P::Semicolon << none;

    // Off-hook, answering and voice modes that a set-up line could slip in.
    QTest::newRow("off-hook") << "ATH1" << P::NotAllowed << "H1";
    QTest::newRow("off-hook after factory") << "AT&FH1" << P::NotAllowed << "H1";
    QTest::newRow("voice line select") << "AT+VLS=1" << P::NotAllowed << "+VLS=1";
    QTest::newRow("rockwell voice line select") << "AT#VLS=1" << P::NotAllowed << "#VLS=1";
    QTest::newRow("answer after caller id") << "AT#CID=1A" << P::NotAllowed << "A";
    QTest::newRow("answer after vcid") << "AT+VCID=1A" << P::NotAllowed << "A";
    QTest::newRow("answer") << "ATA" << P::NotAllowed << "A";
    QTest::newRow("answer after others") << "ATE1 V1 A" << P::NotAllowed << "A";
    QTest::newRow("dial") << "ATDT5551234" << P::NotAllowed << "DT5551234";
    QTest::newRow("dial after options") << "AT&D2D5551234" << P::NotAllowed << "D5551234";
    QTest::newRow("online") << "ATO" << P::NotAllowed << "O";
    QTest::newRow("online 0") << "ATE1O0" << P::NotAllowed << "O0";
    QTest::newRow("auto-answer") << "ATS0=1" << P::NotAllowed << "S0=1";
    QTest::newRow("auto-answer spaced") << "AT S0 = 2" << P::NotAllowed << "S0 = 2";
    QTest::newRow("auto-answer zero-padded register") << "ATS00=3" << P::NotAllowed << "S00=3";
    QTest::newRow("auto-answer digit after a space") << "ATS0=0 1" << P::NotAllowed << "S0=0 1";
    QTest::newRow("auto-answer empty value") << "ATS0=" << P::NotAllowed << "S0=";
    QTest::newRow("auto-answer wrapping round") << "ATS0=99999999999" << P::NotAllowed << "S0=99999999999";
    QTest::newRow("register with no number") << "ATS=1" << P::NotAllowed << "S=1";
    QTest::newRow("register with no value") << "ATS7" << P::NotAllowed << "S7";
    QTest::newRow("dial after extended") << "AT+GCI=B5 DT555" << P::NotAllowed << "DT555";
    QTest::newRow("letters running on from a value") << "AT+GCI=B5DT555" << P::NotAllowed << "DT555";
    QTest::newRow("empty country") << "AT+GCI=" << P::NotAllowed << "+GCI=";
    QTest::newRow("caller id with no value") << "AT+VCID" << P::NotAllowed << "+VCID";
    QTest::newRow("voice class") << "AT+FCLASS=8" << P::NotAllowed << "+FCLASS=8";
    QTest::newRow("fax class") << "AT+FCLASS=1" << P::NotAllowed << "+FCLASS=1";
    QTest::newRow("hang up") << "ATH0" << P::NotAllowed << "H0";
    QTest::newRow("reset") << "ATZ" << P::NotAllowed << "Z";
    QTest::newRow("other option letters") << "AT&D2 \\D1 %D0" << P::NotAllowed << "\\D1";
    QTest::newRow("prefix at the end") << "ATE1&" << P::NotAllowed << "&";
    QTest::newRow("strings") << "AT+CSCS=\"IRA\"" << P::NotAllowed << "+CSCS=\"IRA\"";
    QTest::newRow("lower case named as written") << "ate1 h1" << P::NotAllowed << "h1";
}

void TstModemSetupRule::rule() {
    QFETCH(QString, line);
    QFETCH(InitProblem, problem);
    QFETCH(QString, refused);
    const InitCheck check = checkInit(line);
    QCOMPARE(check.problem, problem);
    QCOMPARE(check.command, refused);
    QCOMPARE(initProblem(line), problem);
    if (problem == InitProblem::NotAllowed) QVERIFY(texts::initRefused(check).contains(u'"' + refused + u'"'));
}

void TstModemSetupRule::okNamesTheRule() {
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("Klaxor.conf")));
    writeDefaults(store);
    LiveSettingsHolder holder(store);
    // The set-up line is refused before the line is asked anything.
    struct UnaskedLine final : LineControl {
        int portNumber() const override { return 1; }
        QString devicePath() const override { return {}; }
        QString mappedDevice(int) const override { return {}; }
        bool switchPort(int, const QString &) override { return false; }
        bool setBaudRate(const QString &) override { return false; }
    } line;
    holder.edit([](LiveSettings &l) { l.modemInit = QStringLiteral("ATS0=1"); });
    const OkOutcome outcome = setupOk(holder, line);
    QCOMPARE(outcome.result, OkOutcome::InitRefused);
    QCOMPARE(outcome.message.text, texts::initRefused(InitProblem::NotAllowed, QStringLiteral("S0=1")));
    QVERIFY(outcome.message.text.contains(QStringLiteral("\"S0=1\"")));
    QVERIFY(holder.loaded());  // the dialog stays open with its edits
    QVERIFY(!store.contains(QStringLiteral("init")));
    for (const InitProblem p : {InitProblem::NoAt, InitProblem::NotPrintable, InitProblem::Semicolon})
        QVERIFY(!texts::initRefused(p).isEmpty());
}

void TstModemSetupRule::storedOnlyWhenUsed() {
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("Klaxor.conf")));
    writeDefaults(store);
    LiveSettings live = createLiveSettings(store);
    QCOMPARE(live.modemInit, QString());
    QCOMPARE(live.callerId, 0);
    // Saved untouched: the store gains no keys.
    QVERIFY(saveSettings(live, store));
    QVERIFY(!store.contains(QStringLiteral("init")));
    QVERIFY(!store.contains(QStringLiteral("callerid")));
    live.modemInit = QStringLiteral("ATE1");
    live.callerId = 1;
    QVERIFY(saveSettings(live, store));
    QCOMPARE(store.read(QStringLiteral("init")), QStringLiteral("ATE1"));
    QCOMPARE(store.read(QStringLiteral("callerid")), QStringLiteral("1"));
    // Once there, back to the defaults is written too.
    live.modemInit.clear();
    live.callerId = 0;
    QVERIFY(saveSettings(live, store));
    QCOMPARE(store.read(QStringLiteral("init")), QString());
    QCOMPARE(store.read(QStringLiteral("callerid")), QStringLiteral("0"));
    QCOMPARE(createLiveSettings(store).modemInit, QString());
}

QTEST_GUILESS_MAIN(TstModemSetupRule)
#include "tst_modemsetuprule.moc"
