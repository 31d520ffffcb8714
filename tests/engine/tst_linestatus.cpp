// What the user is told of the lines when there are several: Klaxor
// listens while any line that is set hears; "Not listening" only when none
// does, and a line down beside one that hears leaves the status alone.
#include "engine/linehealth.h"
#include "lines/callsource.h"
#include "support/rig.h"

#include <QtTest>
#include <memory>
#include <vector>

using namespace klaxor;
using namespace klaxor::test;
using namespace Qt::StringLiterals;
using H = CallSource::Health;

namespace {

class FakeLine final : public CallSource {
public:
    explicit FakeLine(QString kind, QString name = {}) : kind_(std::move(kind)), name_(std::move(name)) {}
    QString kind() const override { return kind_; }
    Health health() const override { return health_; }
    Phrase why() const override { return why_; }
    Phrase name() const override { return Phrase(name_); }
    void set(Health health, const QString &why = {}) {
        health_ = health;
        why_ = Phrase(why);
        emit healthChanged(health);
    }

private:
    QString kind_;
    QString name_;
    Health health_ = Health::Off;
    Phrase why_;
};

// "kind:health:why", the modem named "COM1 (/dev/x)".
std::unique_ptr<FakeLine> lineFrom(const QString &text) {
    const QStringList parts = text.split(u':');
    const QString kind = parts.at(0);
    auto line = std::make_unique<FakeLine>(kind, kind == u"modem" ? u"COM1 (/dev/x)"_s : QString());
    static const QHash<QString, H> healths{{u"off"_s, H::Off},   {u"starting"_s, H::Starting}, {u"up"_s, H::Up},
                                           {u"down"_s, H::Down}, {u"silent"_s, H::Silent},     {u"lost"_s, H::Lost}};
    line->set(healths.value(parts.at(1)), parts.mid(2).join(u':'));
    return line;
}

QString modemDown() { return u"Not listening: COM1 (/dev/x) cannot be opened."_s; }

}  // namespace

class TstLineStatus : public QObject {
    Q_OBJECT
private slots:
    void health_data();
    void health();
    void withoutAModem_data();
    void withoutAModem();
    void modemLostBesideALineThatHears();
};

// The lines' health alone, the modem first where there is one.
void TstLineStatus::health_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("listening");
    QTest::addColumn<QString>("status");  // while not listening
    QTest::addColumn<QString>("title");   // the line the title names
    const QString mDown = u"modem:down:"_s + modemDown();
    QTest::newRow("no line") << QStringList{} << true << ""
                             << "";
    QTest::newRow("every line off") << QStringList{"modem:off", "sip:off"} << true << ""
                                    << "";
    QTest::newRow("the modem alone, down") << QStringList{mDown} << false << modemDown() << "COM1 (/dev/x)";
    QTest::newRow("the modem down, the SIP line off")
        << QStringList{mDown, "sip:off"} << false << modemDown() << "COM1 (/dev/x)";
    QTest::newRow("the modem down, the SIP line up") << QStringList{mDown, "sip:up"} << true << ""
                                                     << "";
    QTest::newRow("the modem down, the SIP line registering") << QStringList{mDown, "sip:starting"} << true << ""
                                                              << "";
    QTest::newRow("the modem lost, the call monitor up")
        << QStringList{"modem:lost:gone", "callmonitor:up"} << true << ""
        << "";
    QTest::newRow("the modem up, the NCID client down")
        << QStringList{"modem:up", "ncid:down:connection refused"} << true << ""
        << "";
    QTest::newRow("the modem silent, the SIP line down: the SIP line's")
        << QStringList{"modem:silent:Not listening: no modem answers on COM1 (/dev/x).", "sip:down:SIP auth"} << false
        << "Not listening: SIP line: SIP auth"
        << "SIP line";
    QTest::newRow("the modem down, the call monitor down") << QStringList{mDown, "callmonitor:down:connection refused"}
                                                           << false << "Not listening: Call monitor: connection refused"
                                                           << "Call monitor";
    QTest::newRow("no modem, the SIP line down")
        << QStringList{"modem:off", "sip:down:SIP registrar not reached (timeout); trying again"} << false
        << "Not listening: SIP line: SIP registrar not reached (timeout); trying again"
        << "SIP line";
    QTest::newRow("no modem, the call monitor down") << QStringList{"modem:off", "callmonitor:down:connection refused"}
                                                     << false << "Not listening: Call monitor: connection refused"
                                                     << "Call monitor";
    QTest::newRow("no modem, the call monitor down, NCID up")
        << QStringList{"modem:off", "callmonitor:down:connection refused", "ncid:up"} << true << ""
        << "";
    QTest::newRow("no modem, NCID and the call monitor down: the first")
        << QStringList{"modem:off", "ncid:down:host not found", "callmonitor:down:connection refused"} << false
        << "Not listening: NCID server: host not found"
        << "NCID server";
}

void TstLineStatus::health() {
    QFETCH(QStringList, lines);
    QFETCH(bool, listening);
    QFETCH(QString, status);
    QFETCH(QString, title);
    std::vector<std::unique_ptr<FakeLine>> made;
    LineHealth health;
    for (const QString &text : lines) {
        made.push_back(lineFrom(text));
        health.add(made.back().get());
    }
    QCOMPARE(health.listening(), listening);
    QCOMPARE(health.deafText().shown(), status);
    QCOMPARE(health.deafName().shown(), title);
}

// A Klaxor whose modem port opens on nothing, with a line beside it: the
// status is the cycle's while that line hears, whatever the cycle does.
void TstLineStatus::withoutAModem_data() {
    QTest::addColumn<QString>("cycle");  // waiting, suspended, counting, retrying
    QTest::addColumn<int>("health");     // the other line's, once the cycle is there
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("listening");
    QTest::addColumn<QString>("status");  // "*": the SIP line's not-listening text
    const int up = int(H::Up), starting = int(H::Starting), down = int(H::Down), lost = int(H::Lost);
    QTest::newRow("waiting, the line up") << "waiting" << up << "5551234" << true << "Waiting for Call.";
    QTest::newRow("waiting, the line registering") << "waiting" << starting << "5551234" << true << "Waiting for Call.";
    QTest::newRow("waiting, no pager number") << "waiting" << up << "0" << true << "No pager number set: File > Set-up";
    QTest::newRow("waiting, the line down") << "waiting" << down << "5551234" << false << "*";
    QTest::newRow("waiting, the line lost") << "waiting" << lost << "0" << false << "*";
    QTest::newRow("suspended, the line up") << "suspended" << up << "5551234" << true << "Klaxor! Suspended!";
    QTest::newRow("counting down, the line up")
        << "counting" << up << "5551234" << true << "Calling in.... 19 Seconds.";
    // A countdown keeps its text; a loss is news whatever is shown.
    QTest::newRow("counting down, the line down")
        << "counting" << down << "5551234" << false << "Calling in.... 19 Seconds.";
    QTest::newRow("counting down, the line lost") << "counting" << lost << "5551234" << false << "*";
    QTest::newRow("retrying, the line up")
        << "retrying" << up << "5551234" << true << "Page failed: port closed. Retrying in 30 Seconds.";
}

void TstLineStatus::withoutAModem() {
    QFETCH(QString, cycle);
    QFETCH(int, health);
    QFETCH(QString, number);
    QFETCH(bool, listening);
    QFETCH(QString, status);
    Rig rig(false);
    const QString nothing = rig.dir.filePath(u"no-modem"_s);
    rig.store.setPortDevice(1, nothing);
    rig.engine.setNumberRequired(true);
    FakeLine sip(u"sip"_s);
    sip.set(H::Up);
    rig.engine.addCallSource(&sip);
    QSignalSpy listened(&rig.engine, &Engine::listeningChanged);
    const auto told = [&listened] {
        QList<bool> out;
        for (const QList<QVariant> &args : std::as_const(listened)) out.append(args.at(0).toBool());
        return out;
    };
    rig.start({{"callout", "20"}, {"number", number}});
    // The modem that is not there gets no box, and no "Not listening".
    QVERIFY(rig.messages.shown.isEmpty());
    QVERIFY(rig.engine.isListening());
    const QString waiting = number == u"0" ? u"No pager number set: File > Set-up"_s : u"Waiting for Call."_s;
    QCOMPARE(rig.engine.status(), waiting);
    QVERIFY(!told().contains(false));
    if (cycle == u"suspended") rig.engine.suspend();
    if (cycle == u"counting" || cycle == u"retrying") {
        emit sip.callBegan(u"c1"_s);
        rig.seconds(cycle == u"counting" ? 1 : 21);
    }
    sip.set(H(health), u"SIP registrar not reached (timeout); trying again"_s);
    rig.clock.settle();
    QCOMPARE(rig.engine.isListening(), listening);
    // Not the modem's port, which a Klaxor without one leaves as it was.
    const QString sipText = u"Not listening: SIP line: SIP registrar not reached (timeout); trying again"_s;
    QCOMPARE(rig.engine.status(), status == u"*" ? sipText : status);
    QCOMPARE(rig.engine.deafName().shown(), listening ? QString() : u"SIP line"_s);
    if (!listening) {
        QVERIFY(!told().isEmpty());
        QCOMPARE(told().last(), false);
        // Back up: the status is the cycle's again.
        sip.set(H::Up);
        QVERIFY(rig.engine.isListening());
        QCOMPARE(told().last(), true);
        if (cycle == u"waiting")
            QCOMPARE(rig.engine.status(), waiting);
        else
            QVERIFY2(rig.engine.status().startsWith(u"Calling in.... "_s), qPrintable(rig.engine.status()));
    }
}

// The modem goes beside a line that hears: the status waits on, the log
// says the loss once, and Klaxor still listens.
void TstLineStatus::modemLostBesideALineThatHears() {
    auto rig = Rig::ready({{"number", "5551234"}});
    FakeLine sip(u"sip"_s);
    sip.set(H::Up);
    rig->engine.addCallSource(&sip);
    QSignalSpy changes(&rig->engine, &Engine::linesChanged);
    QSignalSpy listened(&rig->engine, &Engine::listeningChanged);
    const auto told = [&listened] {
        QList<bool> out;
        for (const QList<QVariant> &args : std::as_const(listened)) out.append(args.at(0).toBool());
        return out;
    };
    rig->modem.closeMaster();
    rig->seconds(12);  // two reconnects that fail
    QCOMPARE(rig->engine.status(), u"Waiting for Call."_s);
    QVERIFY(rig->engine.isListening());
    QVERIFY(!told().contains(false));
    QVERIFY(!changes.isEmpty());
    QCOMPARE(rig->eventsNamed(u"modem-lost").size(), 1);
    QCOMPARE(rig->log.filter(u"Modem lost: COM1"_s).size(), 1);
    // The other goes too: now nothing hears, said by the line beside the modem.
    sip.set(H::Down, u"SIP authentication failed (401)"_s);
    QVERIFY(!rig->engine.isListening());
    QCOMPARE(told().last(), false);
    QCOMPARE(rig->engine.status(), u"Not listening: SIP line: SIP authentication failed (401)"_s);
    // The SIP line back: it hears, and the status waits again.
    sip.set(H::Up);
    QCOMPARE(rig->engine.status(), u"Waiting for Call."_s);
}

QTEST_GUILESS_MAIN(TstLineStatus)
#include "tst_linestatus.moc"
