// What the tray shows and says, on the virtual clock: the picture, the mark
// and the tooltip through a whole page cycle, and the notifications asked for.
#include "support/rig.h"

#include "lines/callsource.h"
#include "ui/traystate.h"

#include <QSignalSpy>
#include <QtTest>

using namespace klaxor;
using namespace klaxor::test;
using sim::CallerIdFormat;

namespace {

using Picture = TrayState::Picture;
using Notice = TrayState::Notice;

struct Noticed {
    Notice kind;
    QString title;
    QString text;
    qint64 atMs;
};

// The tray's model beside a rig, with what it showed and asked recorded.
struct Watch {
    explicit Watch(Rig &rig) : rig(rig), tray(rig.clock, rig.engine) {
        QObject::connect(&tray, &TrayState::changed, [this] {
            if (pictures.isEmpty() || pictures.last() != this->tray.picture()) pictures.append(this->tray.picture());
        });
        QObject::connect(&tray, &TrayState::notify, [this](Notice kind, const QString &title, const QString &text) {
            notices.append({kind, title, text, this->rig.clock.elapsedMs()});
        });
    }
    QList<Notice> kinds() const {
        QList<Notice> out;
        for (const Noticed &n : notices) out.append(n.kind);
        return out;
    }
    QString line(int n) const { return tray.toolTip().split('\n').value(n); }

    Rig &rig;
    TrayState tray;
    QList<Picture> pictures;
    QList<Noticed> notices;
};

// A line beside the modem whose health the test sets.
class FakeSource final : public CallSource {
public:
    QString kind() const override { return QStringLiteral("sip"); }
    Health health() const override { return health_; }
    Phrase why() const override { return why_; }
    void set(Health health, const QString &why = {}) {
        health_ = health;
        why_ = Phrase(why);
        emit healthChanged(health);
    }

private:
    Health health_ = Health::Off;
    Phrase why_;
};

}  // namespace

class TstTrayState : public QObject {
    Q_OBJECT
private slots:
    void pageCycle();
    void suspendedMarksWhateverHolds();
    void modemSilent();
    void modemLost();
    void modemBack();
    void gaveUp();
    void oneOfAKindInTenSeconds();
    void notificationsOff();
    void callWithCaller_data();
    void callWithCaller();
    void lineHealth_data();
    void lineHealth();
    void cellularHealth();
    void modemDownBesideALine();
};

void TstTrayState::pageCycle() {
    auto rig = Rig::ready({{"callout", "3"}, {"grace", "1"}});
    rig->modem.setDialDelayMs(1000);
    Watch w(*rig);
    QCOMPARE(w.tray.picture(), Picture::Listening);
    QVERIFY(!w.tray.suspended());
    QVERIFY(w.tray.toolTip().startsWith("Klaxor! "));
    QCOMPARE(w.line(1), QString("Listening"));

    rig->ring();
    QCOMPARE(w.tray.picture(), Picture::CountingDown);
    QCOMPARE(w.line(1), QString("Counting down: paging in 3 seconds"));
    // Without caller ID the call is announced 6 s after its first ring.
    const qint64 rang = rig->clock.elapsedMs();
    QCOMPARE(w.notices.size(), 0);
    rig->seconds(1);
    QCOMPARE(w.line(1), QString("Counting down: paging in 2 seconds"));
    // A further ring is the same call.
    rig->ring();
    QCOMPARE(w.notices.size(), 0);

    rig->seconds(2);  // the countdown ends and the number is dialled
    QCOMPARE(w.tray.picture(), Picture::Paging);
    QCOMPARE(w.line(1), QString("Paging"));
    rig->seconds(1);  // "OK": the page seconds
    QCOMPARE(w.tray.picture(), Picture::Paging);
    rig->seconds(10.001 + 1);  // the message is keyed
    QCOMPARE(w.kinds(), (QList<Notice>{Notice::Call, Notice::Paged}));
    QCOMPARE(w.notices[0].title, QString("Call received"));
    QCOMPARE(w.notices[0].text, QString());  // paging by then, and nobody named
    QVERIFY(qAbs(w.notices[0].atMs - rang - 6000) < 100);
    QCOMPARE(w.notices[1].title, QString("Page sent"));
    QCOMPARE(w.notices[1].text, QString("Message keyed: 1#"));
    QCOMPARE(w.tray.picture(), Picture::Paging);  // hanging up

    rig->seconds(3.001 + 3.001 + 1);  // hung up; grace's first second
    QCOMPARE(w.tray.picture(), Picture::Grace);
    QCOMPARE(w.line(1), QString("Grace: 59 seconds left"));
    rig->seconds(58);
    QCOMPARE(w.line(1), QString("Grace: 1 seconds left"));
    rig->seconds(1);
    QCOMPARE(w.tray.picture(), Picture::Listening);
    QCOMPARE(w.line(1), QString("Listening"));

    QCOMPARE(w.pictures, (QList<Picture>{Picture::CountingDown, Picture::Paging, Picture::Grace, Picture::Listening}));
    QCOMPARE(w.notices.size(), 2);
}

void TstTrayState::suspendedMarksWhateverHolds() {
    auto rig = Rig::ready();
    Watch w(*rig);
    rig->engine.suspend();
    rig->clock.settle();
    QCOMPARE(w.tray.picture(), Picture::Listening);
    QVERIFY(w.tray.suspended());
    QCOMPARE(w.tray.toolTip().split('\n').last(), QString("Suspended"));
    rig->ring();  // not heard
    QCOMPARE(w.tray.picture(), Picture::Listening);
    QVERIFY(w.notices.isEmpty());

    rig->engine.enable();
    rig->clock.settle();
    QVERIFY(!w.tray.suspended());
    QVERIFY(!w.tray.toolTip().contains("Suspended"));

    // Suspended while counting down: the countdown still runs, and shows so.
    rig->ring();
    rig->engine.suspend();
    rig->clock.settle();
    QCOMPARE(w.tray.picture(), Picture::CountingDown);
    QVERIFY(w.tray.suspended());
    // Suspend holds through the page and its grace, until Enable.
    rig->seconds(210 + 30);
    QVERIFY(w.tray.suspended());
    QCOMPARE(rig->engine.phase(), Engine::Phase::Grace);
    rig->seconds(600);
    QCOMPARE(rig->engine.status(), QString("Klaxor! Suspended!"));
    QVERIFY(w.tray.suspended());
    rig->engine.enable();
    rig->clock.settle();
    QVERIFY(!w.tray.suspended());
}

void TstTrayState::modemSilent() {
    Rig rig;
    rig.writeDefaults();
    rig.store.write("probe", "600");
    rig.modem.setSilent(true);
    Watch w(rig);
    rig.engine.runStartup();
    rig.seconds(6);
    QCOMPARE(w.tray.picture(), Picture::NotListening);
    QCOMPARE(w.kinds(), QList<Notice>{Notice::ModemLost});
    QCOMPARE(w.notices[0].text, "No modem answers: COM1 (" + rig.modem.slavePath() + ")");
}

void TstTrayState::modemLost() {
    auto rig = Rig::ready();
    Watch w(*rig);
    rig->modem.closeMaster();
    rig->clock.advance(1);
    const QString port = "COM1 (" + rig->modem.slavePath() + ")";
    QCOMPARE(w.tray.picture(), Picture::NotListening);
    QCOMPARE(w.line(1), "Not listening: " + port);
    QCOMPARE(w.kinds(), QList<Notice>{Notice::ModemLost});
    QCOMPARE(w.notices[0].title, QString("Not listening"));
    QCOMPARE(w.notices[0].text, "Modem lost: " + port);
}

// The all-clear follows the loss it ends, and only a loss that was told.
void TstTrayState::modemBack() {
    Rig rig;
    rig.writeDefaults();
    rig.store.write("probe", "30");
    rig.modem.setSilent(true);
    Watch w(rig);
    rig.engine.runStartup();
    rig.seconds(6);
    QCOMPARE(w.kinds(), QList<Notice>{Notice::ModemLost});
    rig.modem.setSilent(false);
    for (int i = 0; i < 80 && !rig.engine.isListening(); ++i) rig.seconds(0.5);
    QVERIFY(rig.engine.isListening());
    rig.seconds(1);
    QCOMPARE(w.kinds(), (QList<Notice>{Notice::ModemLost, Notice::ModemBack}));
    QCOMPARE(w.notices[1].title, QString("Klaxor is listening again"));
    QCOMPARE(w.notices[1].text, "Modem answers: COM1 (" + rig.modem.slavePath() + ")");
}

void TstTrayState::gaveUp() {
    auto rig = Rig::ready();
    Watch w(*rig);
    rig->modem.setSilent(true);
    rig->engine.page();
    rig->clock.settle();
    QCOMPARE(w.tray.picture(), Picture::Paging);
    rig->seconds(300);
    QCOMPARE(w.kinds(), QList<Notice>{Notice::GaveUp});
    QCOMPARE(w.notices[0].title, QString("Page failed"));
    QCOMPARE(w.notices[0].text, rig->statuses.filter("Page failed: ").last() + "\nGave up after 3 attempts.");
    QCOMPARE(w.tray.picture(), Picture::Listening);
}

void TstTrayState::oneOfAKindInTenSeconds() {
    // Pages of a few seconds each, one straight after the other.
    auto rig = Rig::ready({{"pagesecs", "1"}});
    Watch w(*rig);
    QList<qint64> paged;
    connect(&rig->engine, &Engine::happened, this, [&](const Event &e) {
        if (e.word == u"paged") paged.append(rig->clock.elapsedMs());
    });
    for (int i = 0; i < 3; ++i) {
        rig->engine.page();
        rig->clock.settle();
        rig->seconds(8);
    }
    QCOMPARE(paged.size(), 3);
    QVERIFY(paged[1] - paged[0] < TrayState::kNoticeGapMs);
    QVERIFY(paged[2] - paged[0] >= TrayState::kNoticeGapMs);
    QCOMPARE(w.kinds(), (QList<Notice>{Notice::Paged, Notice::Paged}));
    QCOMPARE(w.notices[0].atMs, paged[0]);
    QCOMPARE(w.notices[1].atMs, paged[2]);
}

void TstTrayState::notificationsOff() {
    auto rig = Rig::ready();
    Watch w(*rig);
    bool on = false;
    w.tray.setNotifying([&on] { return on; });
    rig->ring();
    QCOMPARE(w.tray.picture(), Picture::CountingDown);  // shown all the same
    QVERIFY(w.notices.isEmpty());
    on = true;
    rig->modem.closeMaster();
    rig->clock.advance(1);
    QCOMPARE(w.kinds(), QList<Notice>{Notice::ModemLost});
}

// One call, one notice naming its caller; a report after the call was
// announced comes as the caller notice that puts it right.
void TstTrayState::callWithCaller_data() {
    QTest::addColumn<int>("reportAtMs");
    QTest::addColumn<QStringList>("notices");  // kind:text, a final * for any end
    QTest::newRow("report with the first ring") << -1 << QStringList{"0:01632960123 JANE DOE"};
    QTest::newRow("report after 6 s") << 7000 << QStringList{"0:Paging in *", "1:01632960123 JANE DOE"};
}

void TstTrayState::callWithCaller() {
    QFETCH(int, reportAtMs);
    QFETCH(QStringList, notices);
    auto rig = std::make_unique<Rig>();
    rig->writeDefaults();
    rig->store.write("callerid", "1");
    rig->store.write("callout", "20");
    rig->engine.runStartup();
    for (int i = 0; i < 20; ++i) rig->clock.settle();
    Watch w(*rig);
    if (reportAtMs < 0) rig->modem.setCallerId(CallerIdFormat::Us, "01632960123", "JANE DOE");
    rig->modem.newCall();
    rig->ring();
    if (reportAtMs >= 0) {
        rig->clock.advance(reportAtMs);
        rig->modem.sendRaw("\r\nNMBR = 01632960123\r\nNAME = JANE DOE\r\n\r\n");
    }
    rig->seconds(12);
    QStringList got;
    for (const Noticed &n : w.notices) {
        QCOMPARE(n.title, QString("Call received"));
        got.append(QString::number(int(n.kind)) + ':' + n.text);
    }
    QCOMPARE(got.size(), notices.size());
    for (int i = 0; i < got.size(); ++i) {
        const QString &want = notices.at(i);
        if (want.endsWith('*'))
            QVERIFY2(got.at(i).startsWith(want.chopped(1)), qPrintable(got.at(i)));
        else
            QCOMPARE(got.at(i), want);
    }
}

void TstTrayState::lineHealth_data() {
    QTest::addColumn<int>("health");
    QTest::addColumn<QString>("shown");  // empty: no line of its own
    QTest::newRow("off") << int(CallSource::Health::Off) << QString();
    QTest::newRow("starting") << int(CallSource::Health::Starting) << "SIP line: starting";
    QTest::newRow("up") << int(CallSource::Health::Up) << "SIP line: taking calls";
    QTest::newRow("down") << int(CallSource::Health::Down)
                          << "SIP line down: SIP authentication failed (401 Unauthorized)";
}

// The tooltip says how a line beside the modem is, as it changes.
void TstTrayState::lineHealth() {
    QFETCH(int, health);
    QFETCH(QString, shown);
    auto rig = Rig::ready();
    Watch w(*rig);
    FakeSource source;
    rig->engine.addCallSource(&source);
    source.set(CallSource::Health::Up);
    rig->clock.settle();
    QVERIFY(w.tray.toolTip().contains("SIP line: taking calls"));
    source.set(CallSource::Health(health), QStringLiteral("SIP authentication failed (401 Unauthorized)"));
    rig->clock.settle();
    const QStringList lines = w.tray.toolTip().split('\n');
    QCOMPARE(lines.filter("SIP line").size(), shown.isEmpty() ? 0 : 1);
    if (!shown.isEmpty()) QVERIFY2(lines.contains(shown), qPrintable(w.tray.toolTip()));
}

// A cellular modem's network and signal in the tooltip, as its set-up
// finds them and as the minute's look sees them change.
void TstTrayState::cellularHealth() {
    auto rig = std::make_unique<Rig>();
    sim::CellularConfig config;
    config.signal = 14;
    rig->modem.setCellular(config);
    Watch w(*rig);
    w.tray.watch(&rig->wiring.cellular);
    rig->start({{"cellular", "1"}, {"probe", "0"}});
    QVERIFY(rig->clock.advanceUntil([&] { return rig->wiring.cellular.health().has_value(); }, 60'000));
    rig->clock.settle();
    QVERIFY2(w.tray.toolTip().split('\n').contains("Network: home, signal 2/4 (-85 dBm)"),
             qPrintable(w.tray.toolTip()));
    sim::CellularConfig roaming;
    roaming.registration = 5;
    roaming.signal = 7;
    rig->modem.setCellular(roaming);
    QVERIFY(rig->clock.advanceUntil([&] { return rig->wiring.cellular.networkWord() == "roaming"; },
                                    CellularLine::kHealthMs + 10'000));
    rig->clock.settle();
    const QStringList lines = w.tray.toolTip().split('\n');
    QVERIFY2(lines.contains("Network: roaming, signal 1/4 (-99 dBm)"), qPrintable(w.tray.toolTip()));
    QCOMPARE(lines.filter("Network").size(), 1);
}

// The modem gone beside a line that hears: Klaxor listens, and the tooltip
// says which line is down.
void TstTrayState::modemDownBesideALine() {
    auto rig = Rig::ready();
    Watch w(*rig);
    FakeSource source;
    rig->engine.addCallSource(&source);
    source.set(CallSource::Health::Up);
    rig->modem.closeMaster();
    rig->clock.advance(1);
    rig->clock.settle();
    const QString port = "COM1 (" + rig->modem.slavePath() + ")";
    QCOMPARE(w.tray.picture(), Picture::Listening);
    const QStringList lines = w.tray.toolTip().split('\n');
    QCOMPARE(w.line(1), QString("Listening"));
    QVERIFY2(lines.contains("Modem down: " + port), qPrintable(w.tray.toolTip()));
    QVERIFY2(lines.contains("SIP line: taking calls"), qPrintable(w.tray.toolTip()));
    // Nothing hears: the picture says so, naming the line beside the modem,
    // and the modem is still said.
    source.set(CallSource::Health::Down, QStringLiteral("SIP authentication failed (401)"));
    rig->clock.settle();
    QCOMPARE(w.tray.picture(), Picture::NotListening);
    QCOMPARE(w.line(1), QString("Not listening: SIP line"));
    QVERIFY2(w.tray.toolTip().split('\n').contains("Modem down: " + port), qPrintable(w.tray.toolTip()));
}

QTEST_MAIN(TstTrayState)
#include "tst_traystate.moc"
