// What the engine says as events, and what the wiring does with them: the
// history file, the countdown marks, and the service's "no number, no page".
#include "settings/keys.h"
#include "support/rig.h"
#include "ui/traystate.h"

#include <QtTest>

using namespace klaxor;
using namespace klaxor::test;

namespace {

QStringList historyWords(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList words;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (!line.isEmpty()) words << QString::fromUtf8(line.split(' ').value(1));
    return words;
}

}  // namespace

class TstEvents : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void init();
    void cleanup() { rig.reset(); }

    void pageCycle();
    void failuresAndGivingUp();
    void modemTest_data();
    void modemTest();
    void countdownsMarkFirstAndLast();
    void noNumberPagesNobody_data();
    void noNumberPagesNobody();
    void replyIsNotACall();
    void historyOff();
    void unwritableHistorySaidOnce();

private:
    QString historyPath() const { return rig->dir.filePath("history.log"); }
    void start(const std::function<void(Rig &)> &before = {});
    QStringList words() const {
        QStringList out;
        for (const Event &e : events) out << e.word;
        return out;
    }

    std::unique_ptr<Rig> rig;
    QList<Event> events;
};

void TstEvents::init() { start(); }

void TstEvents::start(const std::function<void(Rig &)> &before) {
    rig = std::make_unique<Rig>();
    rig->writeDefaults();
    if (before) before(*rig);
    events.clear();
    connect(&rig->engine, &Engine::happened, this, [this](const Event &e) { events << e; });
    rig->engine.runStartup();
}

void TstEvents::pageCycle() {
    rig->ring();
    rig->seconds(210);
    rig->seconds(11);
    rig->seconds(7);
    rig->seconds(600);
    // Without caller ID the call is announced 6 s after its ring.
    QCOMPARE(words(), (QStringList{"started", "call", "incoming", "page", "paged", "hung-up"}));
    QCOMPARE(events[1].time.msecsTo(events[2].time), 6000);
    QCOMPARE(events[2].text, QStringLiteral("Call recieved"));
    QCOMPARE(events[3].attempt, 1);
    QCOMPARE(events[4].message, QStringLiteral("1#"));
    QCOMPARE(events[4].text, QStringLiteral("Message keyed: 1#"));
    QCOMPARE(events[5].text, QStringLiteral("Klaxor hanging up"));
    QCOMPARE(events[1].time, rig->clock.now().addSecs(-828));  // the clock's time, not the system's
    QCOMPARE(historyWords(historyPath()), words());

    rig->wiring.stopped();
    QCOMPARE(historyWords(historyPath()).last(), QStringLiteral("stopped"));
}

void TstEvents::failuresAndGivingUp() {
    for (int i = 0; i < Engine::kAttempts; ++i) rig->modem.queueResult("BUSY");
    rig->ring();
    rig->seconds(210);
    for (int i = 0; i < Engine::kAttempts; ++i) rig->seconds(31);
    rig->seconds(5);
    QCOMPARE(words(),
             (QStringList{"started", "call", "incoming", "page-failed", "page-failed", "page-failed", "gave-up"}));
    for (int attempt = 1; attempt <= Engine::kAttempts; ++attempt) {
        QCOMPARE(events[2 + attempt].attempt, attempt);
        QCOMPARE(events[2 + attempt].text, QStringLiteral("Page failed (BUSY)"));
    }
    QCOMPARE(events.last().attempt, Engine::kAttempts);
    QCOMPARE(historyWords(historyPath()), words());
}

void TstEvents::modemTest_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("passed") << QByteArray() << QStringList{"started", "test"};
    QTest::newRow("failed") << QByteArray("ERROR") << QStringList{"started", "test", "test-failed"};
}

void TstEvents::modemTest() {
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, expected);
    if (!reply.isEmpty()) rig->modem.queueResult(reply);
    rig->engine.test();
    rig->clock.settle();
    rig->seconds(30);
    QCOMPARE(words(), expected);
}

void TstEvents::countdownsMarkFirstAndLast() {
    QList<QPair<bool, bool>> marks;
    QStringList marked;
    bool pending = false;
    connect(&rig->engine, &Engine::countdownTicked, this, [&](bool first, bool last) {
        marks << qMakePair(first, last);
        pending = true;
    });
    // Each mark comes just before its status text.
    connect(&rig->engine, &Engine::statusChanged, this, [&](const QString &text) {
        if (pending) marked << text;
        pending = false;
    });
    rig->ring();
    rig->seconds(210);
    rig->seconds(18);
    rig->seconds(600);

    QCOMPARE(marks.size(), 210 + 600);
    QCOMPARE(marks.first(), qMakePair(true, false));
    QCOMPARE(marks[209], qMakePair(false, true));
    QCOMPARE(marks[210], qMakePair(true, false));
    QCOMPARE(marks.last(), qMakePair(false, true));
    QCOMPARE(marks.count(qMakePair(false, false)), 210 + 600 - 4);
    QCOMPARE(marked.first(), QStringLiteral("Calling in.... 209 Seconds."));
    QCOMPARE(marked[209], QStringLiteral("Calling in.... 0 Seconds."));
    QCOMPARE(marked[210], QStringLiteral("Grace Ends in.... 599 Seconds."));
    QCOMPARE(marked.last(), QStringLiteral("Grace Ends in.... 0 Seconds."));
}

void TstEvents::noNumberPagesNobody_data() {
    QTest::addColumn<QString>("number");
    QTest::newRow("default") << "0";
    QTest::newRow("empty") << "";
    QTest::newRow("blank") << "  ";
}

void TstEvents::noNumberPagesNobody() {
    QFETCH(QString, number);
    const QString noNumber = QStringLiteral("No pager number set: File > Set-up");
    start([&number](Rig &r) {
        r.engine.setNumberRequired(true);
        r.store.write(keys::number.key(), number);
    });
    TrayState tray(rig->clock, rig->engine);
    const auto tip = [&tray] {
        QCoreApplication::processEvents();  // the tray refreshes from the loop
        return tray.toolTip();
    };
    QCOMPARE(rig->engine.status(), noNumber);
    QVERIFY2(tip().endsWith(u'\n' + noNumber), qPrintable(tip()));

    rig->ring();
    rig->seconds(210);
    QCOMPARE(words(), (QStringList{"started", "call", "incoming", "not-paged"}));
    QVERIFY(rig->log.last().startsWith("not paged: no pager number set  "));
    QCOMPARE(rig->commands(), QStringList());
    QCOMPARE(rig->engine.status(), noNumber);
    QVERIFY(tip().endsWith(u'\n' + noNumber));

    // The hidden Page! command, and the test, which would dial the number too.
    rig->engine.page();
    QCOMPARE(words().mid(4), QStringList{"not-paged"});
    QCOMPARE(rig->engine.status(), noNumber);
    rig->engine.test();
    QCOMPARE(rig->messages.shown.size(), 1);
    QCOMPARE(rig->messages.shown.last().text, QStringLiteral("Test not run: no pager number set"));
    rig->seconds(30);
    QCOMPARE(rig->commands(), QStringList());
    QCOMPARE(words().size(), 5);

    // Not listening takes precedence, and gives way to it again.
    rig->modem.closeMaster();
    rig->seconds(1);
    QVERIFY2(rig->engine.status().startsWith("Not listening: "), qPrintable(rig->engine.status()));
    rig->addModem(1);
    rig->clock.advance(ModemSource::kReconnectMs);
    QCOMPARE(rig->engine.status(), noNumber);
    sim::SimModem &modem = *rig->moreModems.back();

    // The next call is seen, and a number set during its countdown is paged.
    modem.ring();
    rig->clock.settle();
    rig->seconds(100);
    rig->live.edit([&](LiveSettings &l) { l.number = "5551234"; });
    rig->seconds(110);
    QCOMPARE(words().mid(7), (QStringList{"call", "incoming", "page"}));
    QCOMPARE(modem.commands().first().text, QByteArray("ATDT5551234;"));
    rig->seconds(20);
    rig->seconds(600);
    QCOMPARE(rig->engine.status(), QStringLiteral("Waiting for next call."));
    QVERIFY(tip().endsWith("\nListening"));

    // Cleared in the settings: said again once they are closed.
    rig->live.edit([&](LiveSettings &l) { l.number = number; });
    rig->engine.settingsChanged();
    QCOMPARE(rig->engine.status(), noNumber);
    rig->live.edit([&](LiveSettings &l) { l.number = "5551234"; });
    rig->engine.settingsChanged();
    QCOMPARE(rig->engine.status(), QStringLiteral("Waiting for next call."));
}

void TstEvents::replyIsNotACall() {
    rig->modem.sendRaw("\r\nOK\r\n");  // an answer nobody asked for
    rig->clock.settle();
    rig->seconds(1);
    QCOMPARE(words(), (QStringList{"started", "not-a-call"}));
    QCOMPARE(events.last().text, QStringLiteral("Not a call (OK)"));
    QCOMPARE(historyWords(historyPath()), words());
}

void TstEvents::historyOff() {
    start([](Rig &r) {
        r.store.write(keys::history.key(), "0");
        r.wiring.loadEventSettings();  // as the service does once the store is read
    });
    rig->ring();
    QCOMPARE(words(), (QStringList{"started", "call"}));
    QVERIFY(!QFile::exists(historyPath()));
}

void TstEvents::unwritableHistorySaidOnce() {
    // A folder where the file should be: every write fails, paging goes on.
    start([](Rig &r) { QDir().mkdir(r.dir.filePath("history.log")); });
    rig->ring();
    rig->seconds(210);
    rig->seconds(30);
    const QStringList said = rig->log.filter("cannot be written");
    QCOMPARE(said.size(), 1);
    QVERIFY2(said.first().startsWith("History " + historyPath() + " cannot be written: "), qPrintable(said.first()));
    QCOMPARE(words(), (QStringList{"started", "call", "incoming", "page", "paged", "hung-up"}));
    QCOMPARE(rig->commands(), (QStringList{"ATDT0;", "ATDT1#;", "ATH;"}));
}

QTEST_GUILESS_MAIN(TstEvents)
#include "tst_events.moc"
