// The text page line over the simulated cellular modem on a real
// pseudo-terminal, time moved by the virtual clock: the text as the
// template makes it, sent in PDU mode and read back from what the modem
// got by gammu's own decoder (python3-gammu), never the program's code.
#include "lines/modem/cellularline.h"
#include "lines/sms/smspageline.h"
#include "lines/sms/smstext.h"
#include "modem/modemport.h"
#include "simmodem.h"
#include "support/virtualclock.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#include <optional>

using namespace klaxor;
using namespace klaxor::test;
using klaxor::sim::CellularConfig;
using klaxor::sim::SimModem;

namespace {

struct Decoded {
    QString number, coding, text;
    int part = -1, all = -1;
};

QList<Decoded> gammu(const QByteArrayList &pdus) {
    QStringList args{QStringLiteral(KLAXOR_GAMMU_DECODE)};
    for (const QByteArray &p : pdus) args.append(QString::fromLatin1(p));
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), args);
    if (!python.waitForFinished(60'000) || python.exitCode() != 0) {
        qWarning().noquote() << "gammu's decoder failed:" << python.readAllStandardError();
        return {};
    }
    QList<Decoded> out;
    for (const QByteArray &line : python.readAllStandardOutput().split('\n')) {
        if (line.isEmpty()) continue;
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        out.append({o[u"number"].toString(), o[u"coding"].toString(), o[u"text"].toString(), o[u"part"].toInt(-1),
                    o[u"all"].toInt(-1)});
    }
    return out;
}

struct Bench {
    explicit Bench(std::optional<CellularConfig> config = CellularConfig{}) {
        if (config) sim.setCellular(*config);
        sim.setEcho(true);
        QObject::connect(&port, &ModemPort::opened, [this] {
            sim.setPeer({[this] { return port.totalWritten(); }, [this] { return port.totalRead(); }});
        });
        clock.setSettle([this] { sim::settleIo(sim); });
        QObject::connect(&line, &PageLine::finished, [this](const PageResult &r) { results.append(r); });
        QObject::connect(&line, &PageLine::told,
                         [this](const Phrase &p, const QString &) { told.append(p.source().trimmed()); });
        QObject::connect(&cellular, &CellularLine::told,
                         [this](const Phrase &p, const QString &) { told.append(p.source().trimmed()); });
    }
    // Open, and let the cellular set-up and the first look at the network end.
    bool ready() {
        return channel.open() && clock.advanceUntil(
                                     [this] {
                                         const CellularLine::State s = cellular.state();
                                         return s != CellularLine::State::Finding && s != CellularLine::State::Off &&
                                                channel.idle() &&
                                                (s != CellularLine::State::Ready || cellular.health());
                                     },
                                     60'000);
    }
    std::optional<PageResult> send(const PageOrder &order, qint64 limitMs = 200'000) {
        results.clear();
        line.start(order);
        if (!clock.advanceUntil([this] { return !results.isEmpty(); }, limitMs)) return std::nullopt;
        clock.advanceUntil([this] { return channel.idle(); }, 10'000);
        return results.front();
    }

    VirtualClock clock;
    SimModem sim{clock};
    ModemPort port{[this](int) { return sim.slavePath(); }};
    ModemChannel channel{clock, port};
    LineChoice choice;
    CellularLine cellular{clock, channel, [this] { return choice; }};
    SmsPageLine::Settings settings{QStringLiteral("+447700900123"), {}, 3};
    SmsPageLine line{clock, channel, cellular, [this] { return settings; }};
    QList<PageResult> results;
    QStringList told;
};

PageOrder textOrder(const QString &message = QStringLiteral("12#")) {
    PageOrder o;
    o.kind = PageOrder::Kind::Text;
    o.number = QStringLiteral("0");
    o.message = message;
    o.caller = QStringLiteral("07700 900123");
    o.callerName = QStringLiteral("Jane Doe");
    return o;
}

}  // namespace

class TstSmsPageLine : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom)); }
    void composed_data();
    void composed();
    void sentAsDecoded_data();
    void sentAsDecoded();
    void refused_data();
    void refused();
    void notSent_data();
    void notSent();
    void releaseGivesTheMessageUp();
    void number_data();
    void number();
};

void TstSmsPageLine::composed_data() {
    QTest::addColumn<QString>("templ");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("caller");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("the program's own") << QString() << "12#"
                                       << "07700 900123"
                                       << "Jane Doe"
                                       << "Klaxor: call from 07700 900123 Jane Doe at 14:05 (page 12)";
    QTest::newRow("no name") << QString() << "12"
                             << "07700 900123" << QString() << "Klaxor: call from 07700 900123 at 14:05 (page 12)";
    QTest::newRow("no message, no caller")
        << QString() << QString() << QString() << QString() << "Klaxor: call from unknown at 14:05";
    QTest::newRow("the user's") << "{name} rang at {time}: {caller}"
                                << "7"
                                << "private" << QString() << "rang at 14:05: private";
    QTest::newRow("a field's text is not read again") << "{name}/{caller}"
                                                      << "1"
                                                      << "{time}"
                                                      << "{message}"
                                                      << "{message}/{time}";
    QTest::newRow("line breaks kept") << "Call\n{name} {caller}"
                                      << "1"
                                      << "0123" << QString() << "Call\n0123";
}

void TstSmsPageLine::composed() {
    QFETCH(QString, templ);
    QFETCH(QString, message);
    QFETCH(QString, caller);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(composeSmsText(templ, {message, caller, name, QStringLiteral("14:05")}), expected);
}

void TstSmsPageLine::sentAsDecoded_data() {
    QTest::addColumn<QString>("templ");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("maxParts");
    QTest::addColumn<QString>("coding");
    QTest::addColumn<int>("parts");
    QTest::addColumn<QString>("expected");  // as decoded, all parts joined
    QTest::addColumn<bool>("cut");
    const QString gsm = QStringLiteral("Default_No_Compression");
    const QString ucs = QStringLiteral("Unicode_No_Compression");
    QTest::newRow("escapes") << "€5 [ok] ^{name}^ @home"
                             << "Jo" << 3 << gsm << 1 << "€5 [ok] ^Jo^ @home" << false;
    QTest::newRow("160") << QString(160, u'x') << QString() << 3 << gsm << 1 << QString(160, u'x') << false;
    QTest::newRow("161") << QString(161, u'y') << QString() << 3 << gsm << 2 << QString(161, u'y') << false;
    QTest::newRow("a Cyrillic name") << "{name} rang"
                                     << "Жанна" << 3 << ucs << 1 << "Жанна rang" << false;
    QTest::newRow("an emoji") << "Call {name} \U0001F4DE"
                              << "Jo" << 3 << ucs << 1 << "Call Jo \U0001F4DE" << false;
    QTest::newRow("three parts") << QString(3 * 153, u'z') << QString() << 3 << gsm << 3 << QString(3 * 153, u'z')
                                 << false;
    QTest::newRow("a part too many") << QString(3 * 153 + 1, u'q') << QString() << 3 << gsm << 3
                                     << QString(3 * 153 - 3, u'q') + "..." << true;
    QTest::newRow("the user allows one") << QString(200, u'w') << QString() << 1 << gsm << 1
                                         << QString(157, u'w') + "..." << true;
}

void TstSmsPageLine::sentAsDecoded() {
    QFETCH(QString, templ);
    QFETCH(QString, name);
    QFETCH(int, maxParts);
    QFETCH(QString, coding);
    QFETCH(int, parts);
    QFETCH(QString, expected);
    QFETCH(bool, cut);
    Bench b;
    b.settings.templ = templ;
    b.settings.parts = maxParts;
    QVERIFY(b.ready());
    QCOMPARE(b.cellular.state(), CellularLine::State::Ready);
    PageOrder order = textOrder();
    order.callerName = name;
    const auto r = b.send(order);
    QVERIFY(r);
    QVERIFY2(r->ok() && r->made, qPrintable(r->said.source()));
    QCOMPARE(b.sim.smsSent().size(), parts);
    const QList<Decoded> decoded = gammu(b.sim.smsSent());
    QCOMPARE(decoded.size(), parts);
    QString whole;
    for (qsizetype i = 0; i < decoded.size(); ++i) {
        QCOMPARE(decoded[i].number, QStringLiteral("+447700900123"));
        QCOMPARE(decoded[i].coding, coding);
        if (parts > 1) {
            QCOMPARE(decoded[i].part, int(i + 1));
            QCOMPARE(decoded[i].all, parts);
        }
        whole += decoded[i].text;
    }
    // gammu may leave bytes of an earlier call after an escaped character.
    QCOMPARE(whole.left(expected.size()), expected);
    QCOMPARE(b.told.contains(QStringLiteral("Text cut to %1 part(s)").arg(parts)), cut);
    // PDU mode, every time.
    QVERIFY(std::any_of(b.sim.commands().begin(), b.sim.commands().end(),
                        [](const SimModem::Command &c) { return c.text == "AT+CMGF=0"; }));
}

void TstSmsPageLine::refused_data() {
    QTest::addColumn<int>("cms");
    QTest::addColumn<QString>("said");
    QTest::newRow("network out of order") << 38 << "+CMS ERROR: 38 (network out of order)";
    QTest::newRow("centre unknown") << 330 << "+CMS ERROR: 330 (message centre address unknown)";
    QTest::newRow("a code not known") << 999 << "+CMS ERROR: 999";
}

void TstSmsPageLine::refused() {
    QFETCH(int, cms);
    QFETCH(QString, said);
    Bench b;
    QVERIFY(b.ready());
    b.sim.queueSmsError(cms);
    const auto r = b.send(textOrder());
    QVERIFY(r);
    QCOMPARE(r->reason, PageResult::Reason::Refused);
    QCOMPARE(r->code, cms);
    QCOMPARE(r->said.source(), said);
    QVERIFY(!r->made);
    QVERIFY(b.sim.smsSent().isEmpty());
    // The line takes the next text.
    const auto again = b.send(textOrder());
    QVERIFY(again && again->ok());
    QCOMPARE(b.sim.smsSent().size(), 1);
}

void TstSmsPageLine::notSent_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("reason");
    QTest::addColumn<QString>("said");
    QTest::newRow("a landline modem") << "plain" << int(PageResult::Reason::Refused) << "the modem is no cellular one";
    QTest::newRow("no PIN set") << "pin" << int(PageResult::Reason::Refused)
                                << "the SIM asks for a PIN and none is set";
    QTest::newRow("no network") << "searching" << int(PageResult::Reason::Refused) << "no network: searching";
    QTest::newRow("a pager's dial string")
        << "dialstring" << int(PageResult::Reason::InvalidNumber) << "no number a text can go to";
    QTest::newRow("the port closed") << "closed" << int(PageResult::Reason::Closed) << "the modem's port is not open";
}

void TstSmsPageLine::notSent() {
    QFETCH(QString, setup);
    QFETCH(int, reason);
    QFETCH(QString, said);
    std::optional<CellularConfig> config = CellularConfig{};
    if (setup == "plain") config.reset();
    if (setup == "pin") config->pin = "1234";
    if (setup == "searching") config->registration = 2;
    Bench b(config);
    if (setup == "dialstring") b.settings.number = QStringLiteral("9,5551234");
    if (setup != "closed") QVERIFY(b.ready());
    const qsizetype commands = b.sim.commands().size();
    const auto r = b.send(textOrder());
    QVERIFY(r);
    QCOMPARE(int(r->reason), reason);
    QCOMPARE(r->said.source(), said);
    // Nothing went to the modem for it.
    QCOMPARE(b.sim.commands().size(), commands);
    QVERIFY(!b.line.holdsLine());
}

void TstSmsPageLine::releaseGivesTheMessageUp() {
    Bench b;
    QVERIFY(b.ready());
    // A modem that has stopped answering: the text waits on the line.
    b.sim.setSilent(true);
    b.results.clear();
    b.line.start(textOrder());
    QVERIFY(b.line.holdsLine());
    QVERIFY(b.clock.advanceUntil([&b] { return b.channel.running() == ModemJob::Kind::Page; }, 10'000));
    b.line.release();
    QVERIFY(b.clock.advanceUntil([&b] { return !b.results.isEmpty(); }, 10'000));
    QCOMPARE(b.results.front().reason, PageResult::Reason::Cancelled);
    QCOMPARE(b.results.size(), 1);
    QVERIFY(!b.line.holdsLine());
    QVERIFY(b.clock.advanceUntil([&b] { return b.channel.idle(); }, 10'000));
    // Answering again, the modem takes the next text.
    b.sim.setSilent(false);
    const auto again = b.send(textOrder());
    QVERIFY(again && again->ok());
}

void TstSmsPageLine::number_data() {
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("expected");
    QTest::newRow("international, spaced") << "+44 7700 900123"
                                           << "+447700900123";
    QTest::newRow("national, dashed") << "07700-900-123"
                                      << "07700900123";
    QTest::newRow("a pause") << "9,5551234" << QString();
    QTest::newRow("a second plus") << "+44+7700" << QString();
    QTest::newRow("a plus alone") << "+" << QString();
    QTest::newRow("letters") << "07700 KLAXOR" << QString();
}

void TstSmsPageLine::number() {
    QFETCH(QString, given);
    QFETCH(QString, expected);
    QCOMPARE(SmsPageLine::smsNumber(given), expected);
}

QTEST_GUILESS_MAIN(TstSmsPageLine)
#include "tst_smspageline.moc"
