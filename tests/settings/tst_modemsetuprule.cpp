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
    using P = InitProblem;
    QTest::newRow("empty") << "" << P::None;
    QTest::newRow("suggested") << "AT&F E1 V1 Q0 X4 &D2 S0=0" << P::None;
    QTest::newRow("lower case") << "at&f e1 s0=0" << P::None;
    QTest::newRow("no spaces") << "AT&FE1V1Q0X4&D2S0=0" << P::None;
    QTest::newRow("country") << "AT+GCI=B5" << P::None;
    QTest::newRow("caller id") << "AT+VCID=1" << P::None;
    QTest::newRow("rockwell caller id") << "AT#CID=1" << P::None;
    QTest::newRow("other registers") << "ATS7=60 S10=14 S00=0" << P::None;
    QTest::newRow("register query") << "ATS0?" << P::None;
    QTest::newRow("option D") << "AT&D2 \\D1 %D0" << P::None;
    QTest::newRow("hang up") << "ATH0" << P::None;
    QTest::newRow("reset") << "ATZ" << P::None;
    QTest::newRow("quoted") << "AT+CSCS=\"IRA\"" << P::None;

    QTest::newRow("not AT") << "S0=0" << P::NoAt;
    QTest::newRow("leading space") << " ATE1" << P::NoAt;
    QTest::newRow("A/ repeat") << "A/" << P::NoAt;
    QTest::newRow("tab") << "AT\tE1" << P::NotPrintable;
    QTest::newRow("CR") << "ATE1\rATA" << P::NotPrintable;
    QTest::newRow("not ASCII") << QString::fromUtf8("ATE1 \u00e9") << P::NotPrintable;
    QTest::newRow("semicolon") << "ATE1;" << P::Semicolon;
    QTest::newRow("chained extended") << "AT+GCI=B5;+VCID=1" << P::Semicolon;

    QTest::newRow("answer") << "ATA" << P::AnswersOrDials;
    QTest::newRow("answer after others") << "ATE1 V1 A" << P::AnswersOrDials;
    QTest::newRow("dial") << "ATDT5551234" << P::AnswersOrDials;
    QTest::newRow("dial after options") << "AT&D2D5551234" << P::AnswersOrDials;
    QTest::newRow("online") << "ATO" << P::AnswersOrDials;
    QTest::newRow("online 0") << "ATE1O0" << P::AnswersOrDials;
    QTest::newRow("auto-answer") << "ATS0=1" << P::AnswersOrDials;
    QTest::newRow("auto-answer spaced") << "AT S0 = 2" << P::AnswersOrDials;
    QTest::newRow("auto-answer zero-padded register") << "ATS00=3" << P::AnswersOrDials;
    QTest::newRow("auto-answer digit after a space") << "ATS0=0 1" << P::AnswersOrDials;
    QTest::newRow("auto-answer empty value") << "ATS0=" << P::AnswersOrDials;
    QTest::newRow("dial after extended") << "AT+GCI=B5 DT555" << P::AnswersOrDials;
    QTest::newRow("letters running on from a value") << "AT+GCI=B5DT555" << P::AnswersOrDials;
    QTest::newRow("unended string") << "AT+CSCS=\"IRA" << P::AnswersOrDials;
}

void TstModemSetupRule::rule() {
    QFETCH(QString, line);
    QFETCH(InitProblem, problem);
    QCOMPARE(initProblem(line), problem);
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
    holder.get().modemInit = QStringLiteral("ATS0=1");
    const OkOutcome outcome = setupOk(holder, line);
    QCOMPARE(outcome.result, OkOutcome::InitRefused);
    QCOMPARE(outcome.message.text, texts::initRefused(InitProblem::AnswersOrDials));
    QVERIFY(outcome.message.text.contains(QStringLiteral("S0=")));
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
