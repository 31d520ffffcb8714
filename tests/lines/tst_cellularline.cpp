// The modem line's cellular side over the simulated cellular modem on a
// real pseudo-terminal, time moved by the virtual clock: what the set-up
// finds and says, the PIN given once and never again when refused, and the
// network and signal as the line's health.
#include "lines/modem/cellularline.h"
#include "modem/modemport.h"
#include "simmodem.h"
#include "support/virtualclock.h"

#include <QtTest>

#include <optional>

using namespace klaxor;
using namespace klaxor::test;
using klaxor::sim::CellularConfig;
using klaxor::sim::SimModem;

namespace {

struct Bench {
    explicit Bench(std::optional<CellularConfig> config = CellularConfig{}) {
        if (config) sim.setCellular(*config);
        sim.setEcho(true);
        QObject::connect(&port, &ModemPort::opened, [this] {
            sim.setPeer({[this] { return port.totalWritten(); }, [this] { return port.totalRead(); }});
        });
        clock.setSettle([this] { sim::settleIo(sim); });
        QObject::connect(&cellular, &CellularLine::told, [this](const Phrase &p, const QString &word) {
            told.append(p.source().trimmed());
            words.append(word);
        });
    }
    bool settled() {
        return clock.advanceUntil(
            [this] {
                const CellularLine::State s = cellular.state();
                return s != CellularLine::State::Finding && channel.idle() &&
                       (s != CellularLine::State::Ready || cellular.health());
            },
            60'000);
    }
    bool open() {
        return channel.open() && clock.advanceUntil([this] { return !channel.idle(); }, 1'000) && settled();
    }
    int sent(const QByteArray &start) const {
        return int(std::count_if(sim.commands().begin(), sim.commands().end(),
                                 [&](const SimModem::Command &c) { return c.text.startsWith(start); }));
    }

    VirtualClock clock;
    SimModem sim{clock};
    ModemPort port{[this](int) { return sim.slavePath(); }};
    ModemChannel channel{clock, port};
    LineChoice choice;
    CellularLine cellular{clock, channel, [this] { return choice; }};
    QStringList told, words;
};

}  // namespace

class TstCellularLine : public QObject {
    Q_OBJECT
private slots:
    void setUp_data();
    void setUp();
    void wrongPinIsGivenOnce();
    void health_data();
    void health();
    void networkLostAndBack();
    void noLookWhileTheLineIsHeld();
};

void TstCellularLine::setUp_data() {
    QTest::addColumn<bool>("cellularModem");
    QTest::addColumn<QByteArray>("simPin");  // the SIM's; empty: it asks for none
    QTest::addColumn<QString>("mode");       // the "cellular" key
    QTest::addColumn<QByteArray>("pin");     // the "simpin" key
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("said");  // the set-up's line; empty: none
    QTest::addColumn<QString>("word");
    QTest::addColumn<int>("pinsSent");
    using S = CellularLine::State;
    QTest::newRow("found, ready") << true << QByteArray() << "auto" << QByteArray() << int(S::Ready)
                                  << "Cellular modem: Klaxor simulated cellular, SIM ready" << QString() << 0;
    QTest::newRow("found, its PIN given") << true << QByteArray("4321") << "auto" << QByteArray("4321") << int(S::Ready)
                                          << "Cellular modem: Klaxor simulated cellular, SIM ready" << QString() << 1;
    QTest::newRow("no PIN set") << true << QByteArray("4321") << "auto" << QByteArray() << int(S::Trouble)
                                << "Cellular modem: the SIM asks for a PIN and none is set"
                                << "setup-failed" << 0;
    QTest::newRow("no PIN at all") << true << QByteArray("4321") << "1" << QByteArray("12a4") << int(S::Trouble)
                                   << "Cellular modem: the SIM PIN set is no PIN (4 to 8 digits): not sent"
                                   << "setup-failed" << 0;
    QTest::newRow("a wrong PIN given before")
        << true << QByteArray("4321") << "auto" << QByteArray("4321") << int(S::Trouble)
        << "Cellular modem: the SIM has 2 PIN tries left after a wrong PIN: the PIN "
           "is not risked; enter it once in a phone to restore the count"
        << "setup-failed" << 0;
    QTest::newRow("a modem that does not count")
        << true << QByteArray("4321") << "auto" << QByteArray("4321") << int(S::Ready)
        << "Cellular modem: Klaxor simulated cellular, SIM ready" << QString() << 1;
    QTest::newRow("a landline modem, found out")
        << false << QByteArray() << "auto" << QByteArray() << int(S::Plain) << QString() << QString() << 0;
    QTest::newRow("a landline modem, said cellular")
        << false << QByteArray() << "1" << QByteArray() << int(S::Plain)
        << "Set as cellular, but no SIM answered: the modem is used as a landline one"
        << "setup-failed" << 0;
    QTest::newRow("said not cellular") << true << QByteArray("4321") << "0" << QByteArray("4321") << int(S::Off)
                                       << QString() << QString() << 0;
}

void TstCellularLine::setUp() {
    QFETCH(bool, cellularModem);
    QFETCH(QByteArray, simPin);
    QFETCH(QString, mode);
    QFETCH(QByteArray, pin);
    QFETCH(int, state);
    QFETCH(QString, said);
    QFETCH(QString, word);
    QFETCH(int, pinsSent);
    std::optional<CellularConfig> config;
    if (cellularModem) config = CellularConfig{simPin};
    const QByteArray row = QTest::currentDataTag();
    if (row == "a wrong PIN given before") config->pinTriesUsed = 1;
    if (row == "a modem that does not count") {
        config->pinTriesUsed = 1;
        config->knowsCpinr = false;
    }
    Bench b(config);
    b.choice.cellular = *cellularModeOf(mode);
    b.choice.simPin = pin;
    QVERIFY(b.channel.open());
    QVERIFY(b.settled());
    QCOMPARE(int(b.cellular.state()), state);
    QCOMPARE(b.told.value(0), said);
    QCOMPARE(b.words.value(0), word);
    QCOMPARE(b.sent("AT+CPIN="), pinsSent);
    // A landline modem's lines are judged as a landline modem's.
    const bool cellular = state == int(CellularLine::State::Ready) || state == int(CellularLine::State::Trouble);
    QCOMPARE(b.channel.personality(), cellular ? Personality::Cellular : Personality::Hayes);
    if (mode == "0") QCOMPARE(b.sim.commands().size(), 0);
}

void TstCellularLine::wrongPinIsGivenOnce() {
    Bench b(CellularConfig{"4321"});
    b.choice.simPin = "1111";
    QVERIFY(b.channel.open());
    QVERIFY(b.settled());
    QCOMPARE(b.cellular.state(), CellularLine::State::Trouble);
    QCOMPARE(b.told,
             QStringList{"Cellular modem: the SIM refused its PIN; it is not given again until another is set"});
    QCOMPARE(b.sim.pinFailures(), 1);
    // The port opened again, and the settings saved with the same PIN: never given again, nor said.
    b.channel.close();
    QVERIFY(b.channel.open());
    QVERIFY(b.settled());
    b.cellular.settingsSaved();
    QVERIFY(b.settled());
    QCOMPARE(b.sim.pinFailures(), 1);
    QCOMPARE(b.sent("AT+CPIN="), 1);
    QCOMPARE(b.told.size(), 1);
    // Another PIN: given at once.
    b.choice.simPin = "4321";
    b.cellular.settingsSaved();
    QVERIFY(b.clock.advanceUntil([&b] { return b.cellular.state() == CellularLine::State::Ready; }, 60'000));
    QCOMPARE(b.sent("AT+CPIN="), 2);
    QCOMPARE(b.sim.pinFailures(), 0);
}

void TstCellularLine::health_data() {
    QTest::addColumn<int>("registration");
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("home") << 1 << 20 << "Network: home, signal 4/4 (-73 dBm)"
                          << "home" << QString();
    QTest::newRow("roaming, weak") << 5 << 7 << "Network: roaming, signal 1/4 (-99 dBm)"
                                   << "roaming" << QString();
    QTest::newRow("home, signal unknown") << 1 << 99 << "Network: home, signal unknown"
                                          << "home" << QString();
    QTest::newRow("searching") << 2 << 20 << "No network: searching"
                               << "searching"
                               << "no network: searching";
    QTest::newRow("denied") << 3 << 20 << "No network: registration denied"
                            << "denied"
                            << "no network: registration denied";
}

void TstCellularLine::health() {
    QFETCH(int, registration);
    QFETCH(int, signal);
    QFETCH(QString, text);
    QFETCH(QString, word);
    QFETCH(QString, refusal);
    CellularConfig config;
    config.registration = registration;
    config.signal = signal;
    Bench b(config);
    QVERIFY(b.channel.open());
    QVERIFY(b.settled());
    QCOMPARE(b.cellular.healthText().source(), text);
    QCOMPARE(b.cellular.networkWord(), word);
    QCOMPARE(b.cellular.refusal().source(), refusal);
}

void TstCellularLine::networkLostAndBack() {
    Bench b;
    QSignalSpy changed(&b.cellular, &CellularLine::healthChanged);
    QVERIFY(b.channel.open());
    QVERIFY(b.settled());
    QCOMPARE(changed.size(), 1);
    const int looks = b.sent("AT+CSQ");
    CellularConfig searching;
    searching.registration = 2;
    b.sim.setCellular(searching);
    // The next look comes within its time, and says the loss once.
    QVERIFY(b.clock.advanceUntil([&b] { return b.cellular.networkWord() == "searching"; },
                                 CellularLine::kHealthMs + 10'000));
    QCOMPARE(b.told.last(), QString("No network: searching"));
    b.clock.advance(3 * CellularLine::kHealthMs);
    QCOMPARE(b.told.count("No network: searching"), 1);
    QVERIFY(b.sent("AT+CSQ") >= looks + 3);
    b.sim.setCellular(CellularConfig{});
    QVERIFY(
        b.clock.advanceUntil([&b] { return b.cellular.networkWord() == "home"; }, CellularLine::kHealthMs + 10'000));
    QCOMPARE(b.told.last(), QString("Network back: home"));
    QCOMPARE(changed.size(), 3);
}

void TstCellularLine::noLookWhileTheLineIsHeld() {
    Bench b;
    QVERIFY(b.channel.open());
    QVERIFY(b.settled());
    // A voice page's call up for minutes: no AT+CREG? in it.
    CellularScript::VoicePage page{"+447700900123", 600, "1", CellularScript::kAnswerMs, {}};
    b.cellular.script().voicePage(page, {});
    QVERIFY(b.clock.advanceUntil([&b] { return b.sim.callState() == sim::CallState::Active; }, 60'000));
    const int looks = b.sent("AT+CREG?");
    b.clock.advance(3 * CellularLine::kHealthMs);
    QCOMPARE(b.sent("AT+CREG?"), looks);
    QVERIFY(b.clock.advanceUntil([&b, looks] { return b.sent("AT+CREG?") > looks; }, 700'000));
}

QTEST_GUILESS_MAIN(TstCellularLine)
#include "tst_cellularline.moc"
