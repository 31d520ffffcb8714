// The cellular set-up, health, voice and text pages, over the simulated
// cellular modem on a real pseudo-terminal, time moved by the virtual clock.
#include "modem/cellularscript.h"
#include "modem/modemport.h"
#include "modem/smspdu.h"
#include "simmodem.h"
#include "support/virtualclock.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QtTest>

#include <memory>
#include <optional>

using namespace klaxor;
using namespace klaxor::test;
using klaxor::sim::CallState;
using klaxor::sim::CellularConfig;
using klaxor::sim::SimModem;

namespace {

QStringList traced;
void keepTrace(QtMsgType type, const QMessageLogContext &context, const QString &text) {
    if (type == QtDebugMsg && QLatin1StringView(context.category) == QLatin1StringView("klaxor.modem"))
        traced.append(text);
}

// The modem, the port on its pty, the channel and the script over it.
struct Bench {
    explicit Bench(std::optional<CellularConfig> config = CellularConfig{}) {
        if (config) sim.setCellular(*config);
        sim.setEcho(true);
        QObject::connect(&port, &ModemPort::opened, [this] {
            sim.setPeer({[this] { return port.totalWritten(); }, [this] { return port.totalRead(); }});
        });
        clock.setSettle([this] { sim::settleIo(sim); });
    }
    bool open() { return channel.open(); }

    template <typename T>
    bool wait(const std::optional<T> &got, qint64 limitMs) {
        return clock.advanceUntil([&] { return got.has_value(); }, limitMs);
    }
    // Set up as the line would: true when the SIM is ready.
    bool setUp(const QByteArray &pin = {}) {
        std::optional<CellularOutcome> got;
        script.setUp(pin, [&](const CellularModem &, const CellularOutcome &o) { got = o; });
        return wait(got, 60'000) && got->ok();
    }
    CellularOutcome page(const CellularScript::VoicePage &p, qint64 limitMs = 200'000) {
        std::optional<CellularOutcome> got;
        script.voicePage(p, [&](const CellularOutcome &o) { got = o; });
        if (!wait(got, limitMs)) {
            CellularOutcome none;
            none.end = CellularEnd::Channel;
            none.channel = Outcome::failed(Outcome::End::NoReply);
            return none;
        }
        // The hang-up a failure asks for.
        clock.advanceUntil([this] { return channel.idle(); }, 10'000);
        return *got;
    }
    QList<SimModem::Command> commandsLike(const QByteArray &start) const {
        QList<SimModem::Command> out;
        for (const auto &c : sim.commands())
            if (c.text.startsWith(start)) out.append(c);
        return out;
    }

    VirtualClock clock;
    SimModem sim{clock};
    ModemPort port{[this](int) { return sim.slavePath(); }};
    ModemChannel channel{clock, port};
    CellularScript script{clock, channel};
};

SmsMessage encoded(const QString &text) { return SmsEncoder::encode(u"+447700900123", text, 3, 7); }

}  // namespace

class TstCellularScript : public QObject {
    Q_OBJECT
private slots:
    void setUpFindsACellularModem();
    void plainModemIsNoCellular();
    void pin_data();
    void pin();
    void wrongPinIsNeverTriedAgain();
    void pinIsNeverTraced();
    void health_data();
    void health();
    void voicePageAnsweredLate_data();
    void voicePageAnsweredLate();
    void voicePageFailures_data();
    void voicePageFailures();
    void textPage_data();
    void textPage();
    void textRefused();
    void promptNeverComes_data();
    void promptNeverComes();
    void cancelGivesTheMessageUp();
};

void TstCellularScript::setUpFindsACellularModem() {
    Bench b;
    QVERIFY(b.open());
    std::optional<CellularOutcome> got;
    CellularModem found;
    b.script.setUp({}, [&](const CellularModem &m, const CellularOutcome &o) {
        found = m;
        got = o;
    });
    QVERIFY(b.wait(got, 60'000));
    QVERIFY(got->ok());
    QVERIFY(found.cellular);
    QCOMPARE(found.manufacturer, QStringLiteral("Klaxor simulated cellular"));
    QCOMPARE(found.sim, SimState::Ready);
    QVERIFY(found.clip && found.crc && found.colp);
    QCOMPARE(b.channel.personality(), Personality::Cellular);
    QStringList sent;
    for (const auto &c : b.sim.commands()) sent.append(QString::fromLatin1(c.text));
    QCOMPARE(sent, (QStringList{"AT+CMEE=1", "AT+CGMI", "AT+CPIN?", "AT+CLIP=1", "AT+CRC=1", "AT+COLP=1"}));
    // A modem without +COLP: set up all the same, and said so.
    Bench c;
    c.sim.refuse("AT+COLP=1");
    QVERIFY(c.open());
    QVERIFY(c.setUp());
    QVERIFY(!c.script.modem().colp);
    QVERIFY(c.script.modem().clip);
}

void TstCellularScript::plainModemIsNoCellular() {
    Bench b(std::nullopt);
    QVERIFY(b.open());
    std::optional<CellularOutcome> got;
    b.script.setUp("1234", [&](const CellularModem &, const CellularOutcome &o) { got = o; });
    QVERIFY(b.wait(got, 60'000));
    QCOMPARE(got->end, CellularEnd::NotCellular);
    QVERIFY(!b.script.modem().cellular);
    // Its lines mean what they always meant; no PIN went to it.
    QCOMPARE(b.channel.personality(), Personality::Hayes);
    QVERIFY(b.commandsLike("AT+CPIN=").isEmpty());
    QVERIFY(b.commandsLike("AT+CLIP").isEmpty());
}

void TstCellularScript::pin_data() {
    QTest::addColumn<QByteArray>("simPin");
    QTest::addColumn<QByteArray>("given");
    QTest::addColumn<CellularEnd>("end");
    QTest::addColumn<int>("sent");  // AT+CPIN= commands
    QTest::addColumn<int>("error");
    QTest::newRow("none asked") << QByteArray() << QByteArray("1234") << CellularEnd::Done << 0 << -1;
    QTest::newRow("right") << QByteArray("1234") << QByteArray("1234") << CellularEnd::Done << 1 << -1;
    QTest::newRow("wrong") << QByteArray("1234") << QByteArray("4321") << CellularEnd::PinWrong << 1 << 16;
    QTest::newRow("none set") << QByteArray("1234") << QByteArray() << CellularEnd::PinNeeded << 0 << -1;
    QTest::newRow("no PIN: letters") << QByteArray("1234") << QByteArray("12a4") << CellularEnd::PinInvalid << 0 << -1;
    QTest::newRow("no PIN: a command in it")
        << QByteArray("1234") << QByteArray("1234\";D1") << CellularEnd::PinInvalid << 0 << -1;
    QTest::newRow("no PIN: too short") << QByteArray("1234") << QByteArray("123") << CellularEnd::PinInvalid << 0 << -1;
}

void TstCellularScript::pin() {
    QFETCH(QByteArray, simPin);
    QFETCH(QByteArray, given);
    QFETCH(CellularEnd, end);
    QFETCH(int, sent);
    QFETCH(int, error);
    CellularConfig config;
    config.pin = simPin;
    Bench b(config);
    QVERIFY(b.open());
    std::optional<CellularOutcome> got;
    b.script.setUp(given, [&](const CellularModem &, const CellularOutcome &o) { got = o; });
    QVERIFY(b.wait(got, 60'000));
    QCOMPARE(got->end, end);
    QCOMPARE(got->error(), error);
    QCOMPARE(b.commandsLike("AT+CPIN=").size(), sent);
    QVERIFY(!got->saidBefore);
    QCOMPARE(b.sim.pinFailures(), end == CellularEnd::PinWrong ? 1 : 0);
    if (end == CellularEnd::PinWrong) QCOMPARE(got->meaning().source(), QStringLiteral("incorrect password"));
    // Reports are set only on a SIM that is open.
    QCOMPARE(b.commandsLike("AT+CLIP=1").size(), end == CellularEnd::Done ? 1 : 0);
}

void TstCellularScript::wrongPinIsNeverTriedAgain() {
    CellularConfig config;
    config.pin = "1234";
    Bench b(config);
    QVERIFY(b.open());
    QList<CellularOutcome> got;
    for (int i = 0; i < 4; ++i) {
        b.script.setUp("4321", [&](const CellularModem &, const CellularOutcome &o) { got.append(o); });
        QVERIFY(b.clock.advanceUntil([&] { return got.size() == i + 1; }, 60'000));
    }
    // Said once; the SIM saw it once, far from the three tries that lock it.
    QVERIFY(!got[0].saidBefore);
    for (const CellularOutcome &o : got) QCOMPARE(o.end, CellularEnd::PinWrong);
    for (qsizetype i = 1; i < got.size(); ++i) QVERIFY(got[i].saidBefore);
    QCOMPARE(b.commandsLike("AT+CPIN=").size(), 1);
    QCOMPARE(b.sim.pinFailures(), 1);
    // Another PIN set by the user is tried, once.
    b.script.forgetRefusedPin();
    QVERIFY(b.setUp("1234"));
    QCOMPARE(b.commandsLike("AT+CPIN=").size(), 2);
    QCOMPARE(b.sim.pinFailures(), 0);
}

void TstCellularScript::pinIsNeverTraced() {
    CellularConfig config;
    config.pin = "86420";
    Bench b(config);
    QVERIFY(b.open());
    QLoggingCategory::setFilterRules(QStringLiteral("klaxor.modem.debug=true"));
    traced.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepTrace);
    const bool ready = b.setUp("86420");
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    QVERIFY(ready);
    // Both ways: the command and the modem's echo of it.
    const QString all = traced.join(u'|');
    QVERIFY2(!all.contains(QStringLiteral("86420")), qPrintable(all));
    QVERIFY2(all.contains(QStringLiteral("--> AT+CPIN=\"********\"\\r")), qPrintable(all));
    QVERIFY2(all.contains(QStringLiteral("<-- AT+CPIN=\"********\"")), qPrintable(all));
}

void TstCellularScript::health_data() {
    QTest::addColumn<int>("stat");
    QTest::addColumn<int>("rssi");
    QTest::addColumn<CellularEnd>("end");
    QTest::addColumn<Registration>("registration");
    QTest::addColumn<int>("dBm");
    QTest::addColumn<int>("bars");
    QTest::newRow("home") << 1 << 20 << CellularEnd::Done << Registration::Home << -73 << 4;
    QTest::newRow("roaming") << 5 << 9 << CellularEnd::Done << Registration::Roaming << -95 << 1;
    QTest::newRow("no network") << 0 << 99 << CellularEnd::NoNetwork << Registration::None << 0 << 0;
    QTest::newRow("searching") << 2 << 3 << CellularEnd::NoNetwork << Registration::Searching << -107 << 1;
    QTest::newRow("denied") << 3 << 12 << CellularEnd::NoNetwork << Registration::Denied << -89 << 2;
}

void TstCellularScript::health() {
    QFETCH(int, stat);
    QFETCH(int, rssi);
    QFETCH(CellularEnd, end);
    QFETCH(Registration, registration);
    QFETCH(int, dBm);
    QFETCH(int, bars);
    CellularConfig config;
    config.registration = stat;
    config.signal = rssi;
    Bench b(config);
    QVERIFY(b.open());
    QVERIFY(b.setUp());
    std::optional<CellularOutcome> got;
    CellularHealth health;
    b.script.checkHealth([&](const CellularHealth &h, const CellularOutcome &o) {
        health = h;
        got = o;
    });
    QVERIFY(b.wait(got, 60'000));
    QCOMPARE(got->end, end);
    QCOMPARE(health.registration, registration);
    QCOMPARE(health.signal.dBm(), dBm);
    QCOMPARE(health.signal.bars(), bars);
}

void TstCellularScript::voicePageAnsweredLate_data() {
    QTest::addColumn<bool>("colp");
    QTest::newRow("+COLP") << true;
    QTest::newRow("AT+CLCC, no +COLP") << false;
}

void TstCellularScript::voicePageAnsweredLate() {
    QFETCH(bool, colp);
    CellularConfig config;
    config.answerMs = 9'500;
    Bench b(config);
    if (!colp) b.sim.refuse("AT+COLP=1");
    QVERIFY(b.open());
    QVERIFY(b.setUp());
    QCOMPARE(b.script.modem().colp, colp);
    QByteArray keyed;
    QObject::connect(&b.sim, &SimModem::toneKeyed, [&](char d) { keyed += d; });
    b.sim.clearCommands();
    const qint64 start = b.clock.elapsedMs();
    const CellularOutcome got = b.page({"+447700900123", 3.0, "12,#", CellularScript::kAnswerMs, {}});
    QVERIFY2(got.ok(), qPrintable(got.channel.reason().source()));
    QCOMPARE(keyed, QByteArray("12#"));
    QVERIFY(got.hangUpConfirmed);
    QCOMPARE(b.sim.callState(), CallState::None);
    QVERIFY(!b.channel.holdsLine());
    const auto dial = b.commandsLike("ATD");
    QCOMPARE(dial.size(), 1);
    QCOMPARE(dial[0].text, QByteArray("ATD+447700900123;"));
    // The tones only once answered and the page seconds past.
    const auto tones = b.commandsLike("AT+VTS=");
    QCOMPARE(tones.size(), 3);
    const qint64 answeredAt = start + config.answerMs;
    QVERIFY2(tones[0].atMs > answeredAt + 3000, qPrintable(QString::number(tones[0].atMs - answeredAt)));
    QVERIFY(tones[2].atMs >= tones[1].atMs + 2000);  // the comma
    QCOMPARE(b.commandsLike("AT+CHUP").size(), 1);
    QVERIFY(b.commandsLike("AT+CHUP")[0].atMs >= tones[2].atMs);
    QVERIFY(b.commandsLike("ATH").isEmpty());
    // AT+CLCC only while it rang, and never twice within a second.
    const auto polls = b.commandsLike("AT+CLCC");
    if (!colp) QVERIFY(!polls.isEmpty());
    for (qsizetype i = 0; i < polls.size(); ++i) {
        QVERIFY(polls[i].atMs <= answeredAt + CellularScript::kPollMs + ModemChannel::kCommandReplyMs);
        QVERIFY(polls[i].atMs < tones[0].atMs);
        if (i > 0) QVERIFY(polls[i].atMs - polls[i - 1].atMs >= CellularScript::kPollMs);
    }
    if (colp) QVERIFY(tones[0].atMs < answeredAt + 3000 + 1000);  // +COLP, not a poll, told of the answer
}

void TstCellularScript::voicePageFailures_data() {
    QTest::addColumn<QByteArray>("scripted");  // what the dial gets instead of the answer
    QTest::addColumn<bool>("voice");
    QTest::addColumn<int>("registration");
    QTest::addColumn<QString>("number");
    QTest::addColumn<CellularEnd>("end");
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("hungUp");  // AT+CHUP after the failure
    QTest::newRow("busy") << QByteArray("BUSY") << true << 1 << "07700900123" << CellularEnd::Busy << -1 << true;
    QTest::newRow("no carrier") << QByteArray("NO CARRIER") << true << 1 << "07700900123" << CellularEnd::NoAnswer << -1
                                << true;
    QTest::newRow("never answered") << QByteArray("") << true << 1 << "07700900123" << CellularEnd::NoAnswer << -1
                                    << true;
    QTest::newRow("data-only stick") << QByteArray("OK") << false << 1 << "07700900123" << CellularEnd::DialRefused << 4
                                     << true;
    QTest::newRow("no network") << QByteArray("OK") << true << 0 << "07700900123" << CellularEnd::NoNetwork << 30
                                << true;
    QTest::newRow("roaming dials") << QByteArray("OK") << true << 5 << "07700900123" << CellularEnd::Done << -1 << true;
    QTest::newRow("not a number") << QByteArray("OK") << true << 1 << "0770;ATH" << CellularEnd::InvalidNumber << -1
                                  << false;
}

void TstCellularScript::voicePageFailures() {
    QFETCH(QByteArray, scripted);
    QFETCH(bool, voice);
    QFETCH(int, registration);
    QFETCH(QString, number);
    QFETCH(CellularEnd, end);
    QFETCH(int, error);
    QFETCH(bool, hungUp);
    CellularConfig config;
    config.voice = voice;
    config.registration = registration;
    config.answerMs = 5'000;
    Bench b(config);
    QVERIFY(b.open());
    QVERIFY(b.setUp());
    b.sim.clearCommands();
    if (scripted != "OK") b.sim.queueResult(scripted);
    CellularScript::VoicePage page{number, 1.0, "5", CellularScript::kAnswerMs, {}};
    page.answerMs = 20'000;
    const qint64 start = b.clock.elapsedMs();
    const CellularOutcome got = b.page(page);
    QCOMPARE(got.end, end);
    QCOMPARE(got.error(), error);
    QCOMPARE(b.commandsLike("AT+CHUP").size(), hungUp ? 1 : 0);
    QVERIFY(!b.channel.holdsLine());
    QCOMPARE(b.sim.callState(), CallState::None);
    if (end == CellularEnd::InvalidNumber) QVERIFY(b.commandsLike("ATD").isEmpty());
    if (end != CellularEnd::Done) QVERIFY(b.commandsLike("AT+VTS").isEmpty());
    // Unanswered: given up once its time has passed, not before.
    if (scripted.isEmpty()) QVERIFY(b.commandsLike("AT+CHUP")[0].atMs >= start + page.answerMs);
}

void TstCellularScript::textPage_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("parts");
    QTest::newRow("one part") << QStringLiteral("Klaxor: call from 07700 900123 Jane Doe at 14:05") << 1;
    QTest::newRow("three parts") << QString(400, u'x') << 3;
    QTest::newRow("three parts, UCS-2") << QString(150, QChar(0x0416)) << 3;
}

void TstCellularScript::textPage() {
    QFETCH(QString, text);
    QFETCH(int, parts);
    const SmsMessage message = encoded(text);
    QVERIFY(message.ok());
    QCOMPARE(message.parts.size(), parts);
    Bench b;
    QVERIFY(b.open());
    QVERIFY(b.setUp());
    b.sim.clearCommands();
    std::optional<CellularOutcome> got;
    b.script.smsPage(message.parts, [&](const CellularOutcome &o) { got = o; });
    QVERIFY(b.wait(got, 200'000));
    QVERIFY2(got->ok(), qPrintable(got->channel.reason().source()));
    QCOMPARE(got->references.size(), parts);
    for (int r : got->references) QVERIFY(r >= 0);
    QByteArrayList hex;
    QByteArrayList lengths;
    for (const SmsPart &p : message.parts) {
        hex.append(p.hex);
        lengths.append("AT+CMGS=" + QByteArray::number(p.submitLength));
    }
    QCOMPARE(b.sim.smsSent(), hex);
    QByteArrayList sent;
    for (const auto &c : b.sim.commands()) sent.append(c.text);
    QCOMPARE(sent, QByteArrayList{"AT+CMGF=0"} + lengths);
    QVERIFY(b.channel.idle());
}

void TstCellularScript::textRefused() {
    Bench b;
    QVERIFY(b.open());
    QVERIFY(b.setUp());
    const SmsMessage message = encoded(QString(300, u'y'));
    QCOMPARE(message.parts.size(), 2);
    b.sim.queueSmsError(330);
    std::optional<CellularOutcome> got;
    b.script.smsPage(message.parts, [&](const CellularOutcome &o) { got = o; });
    QVERIFY(b.wait(got, 200'000));
    QCOMPARE(got->end, CellularEnd::SmsRefused);
    QCOMPARE(got->error(), 330);
    QCOMPARE(got->meaning().source(), QStringLiteral("message centre address unknown"));
    QCOMPARE(got->channel.reason().source(), QStringLiteral("+CMS ERROR: 330"));
    // The first part refused, the second never tried.
    QVERIFY(got->references.isEmpty());
    QCOMPARE(b.commandsLike("AT+CMGS=").size(), 1);
}

void TstCellularScript::promptNeverComes_data() {
    QTest::addColumn<bool>("prompt");  // else the answer to the message
    QTest::newRow("the prompt") << true;
    QTest::newRow("the answer") << false;
}

void TstCellularScript::promptNeverComes() {
    QFETCH(bool, prompt);
    Bench b;
    QVERIFY(b.open());
    QVERIFY(b.setUp());
    qint64 askedAt = -1;
    QObject::connect(&b.sim, &SimModem::commandReceived, [&](const SimModem::Command &c) {
        if (!c.text.startsWith("AT+CMGS=")) return;
        askedAt = c.atMs;
        if (prompt) b.sim.setSilent(true);
    });
    QObject::connect(&b.sim, &SimModem::smsSubmitted, [&] {
        if (!prompt) b.sim.setSilent(true);
    });
    const SmsMessage message = encoded(u"hello"_qs);
    std::optional<CellularOutcome> got;
    b.script.smsPage(message.parts, [&](const CellularOutcome &o) { got = o; });
    QVERIFY(b.wait(got, 200'000));
    QCOMPARE(got->end, CellularEnd::Channel);
    QCOMPARE(got->channel.end, Outcome::End::NoReply);
    QVERIFY(askedAt >= 0);
    QVERIFY(b.clock.elapsedMs() > askedAt + (prompt ? CellularScript::kPromptMs : CellularScript::kSmsReplyMs));
    QVERIFY(got->references.isEmpty());
    // ESC gave the message up: the modem takes the next one as ever.
    QObject::disconnect(&b.sim, &SimModem::commandReceived, nullptr, nullptr);
    QObject::disconnect(&b.sim, &SimModem::smsSubmitted, nullptr, nullptr);
    b.sim.setSilent(false);
    got.reset();
    b.script.smsPage(message.parts, [&](const CellularOutcome &o) { got = o; });
    QVERIFY(b.wait(got, 200'000));
    QVERIFY2(got->ok(), qPrintable(got->channel.reason().source()));
    QCOMPARE(b.sim.smsSent().size(), prompt ? 1 : 2);
}

void TstCellularScript::cancelGivesTheMessageUp() {
    Bench b;
    QVERIFY(b.open());
    QVERIFY(b.setUp());
    ModemJobHandle handle;
    QObject::connect(&b.sim, &SimModem::commandReceived, [&](const SimModem::Command &c) {
        if (c.text.startsWith("AT+CMGS=")) b.sim.setSilent(true);
    });
    const SmsMessage message = encoded(u"hello"_qs);
    std::optional<CellularOutcome> got;
    handle = b.script.smsPage(message.parts, [&](const CellularOutcome &o) { got = o; });
    QVERIFY(b.clock.advanceUntil([&] { return !b.commandsLike("AT+CMGS=").isEmpty(); }, 10'000));
    QVERIFY(!got);
    handle.cancel();
    QVERIFY(got);
    QCOMPARE(got->channel.end, Outcome::End::Cancelled);
    QObject::disconnect(&b.sim, &SimModem::commandReceived, nullptr, nullptr);
    b.sim.setSilent(false);
    b.clock.settle();
    got.reset();
    b.script.smsPage(message.parts, [&](const CellularOutcome &o) { got = o; });
    QVERIFY(b.wait(got, 200'000));
    QVERIFY2(got->ok(), qPrintable(got->channel.reason().source()));
    QCOMPARE(b.sim.smsSent().size(), 1);
}

QTEST_MAIN(TstCellularScript)
#include "tst_cellularscript.moc"
