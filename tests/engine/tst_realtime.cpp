// The real clock: its timer's first time-out and interval, and the engine on
// a real pseudo-terminal through one whole call to the end of grace and one
// failure, with short delays from the store.
#include "simmodem.h"
#include "support/rig.h"

#include "engine/formats.h"

#include <QtTest>

#include <limits>

using namespace klaxor;
using namespace klaxor::test;

class TstRealTime : public QObject {
    Q_OBJECT
private slots:
    void timerFirstThenInterval();
    void longWaitWakeUps_data();
    void longWaitWakeUps();
    void wholeCycle();
    void failure();
    void floodOfEvents();

private:
    struct Live {
        QTemporaryDir dir;
        sim::SimModem modem{systemClock()};
        FakeMessages messages;
        Wiring wiring{systemClock(), messages, dir.filePath("Klaxor.conf")};
        SettingsStore &store = wiring.store;
        Engine &engine = wiring.engine;
        QStringList log;
        explicit Live(const QString &onEvent = {}) {
            writeDefaults(store);
            store.setPortDevice(1, modem.slavePath());
            store.write("callout", "1");
            store.write("pagesecs", "0.2");
            store.write("grace", "0.05");  // three seconds
            store.write("cellular", "0");  // a landline modem: each command it gets is counted
            if (!onEvent.isEmpty()) store.write("onevent", onEvent);
            QObject::connect(&engine, &Engine::logged, [this](const QString &l) { log.append(l); });
            engine.runStartup();
        }
    };
    static qint64 at(const Live &l, int n) { return l.modem.commands().at(n).atMs; }
    // Not before its time (a millisecond's rounding), nor far after.
    static bool onTime(qint64 took, qint64 due) {
        if (took >= due - 1 && took < due + 500) return true;
        qWarning("%lld ms where %lld were due", took, due);
        return false;
    }
};

// The real clock's timer and its wake-up timer, as it has set them.
struct Parts {
    QTimer *main = nullptr;
    QTimer *nudge = nullptr;
};
static Parts partsOf(Timer *timer) {
    const QList<QTimer *> timers = timer->findChildren<QTimer *>(Qt::FindDirectChildrenOnly);
    if (timers.size() != 2) return {};
    return {timers[0], timers[1]};
}

// Their timing is the benchmark's (bench/run.sh); here what they are set
// to, and bounds that only a fault crosses.
constexpr qint64 kLateMs = 500;

void TstRealTime::timerFirstThenInterval() {
    // What puts the clock in step with a pause: a first time-out of its own,
    // then the usual interval, counted from the first.
    std::unique_ptr<Timer> t(systemClock().createTimer(nullptr));
    const Parts parts = partsOf(t.get());
    QVERIFY(parts.main && parts.nudge);
    QList<qint64> at;
    QList<int> intervals;
    connect(t.get(), &Timer::timeout, this, [&] {
        at.append(systemClock().elapsedMs());
        intervals.append(parts.main->interval());
    });
    qint64 start = systemClock().elapsedMs();
    t->start(30, 100);
    QCOMPARE(parts.main->interval(), 30);
    QCOMPARE(parts.main->timerType(), Qt::PreciseTimer);
    QVERIFY(QTest::qWaitFor([&] { return at.size() >= 3; }, 10'000));
    t->stop();
    // Set again to the interval as the first time-out went off, so the rest
    // count from it; never early.
    QCOMPARE(intervals, (QList<int>{100, 100, 100}));
    QVERIFY2(at[0] - start >= 30 && at[0] - start < 30 + kLateMs, qPrintable(QString::number(at[0] - start)));
    // (A millisecond's rounding: the first is measured just after it is set again.)
    for (qsizetype i = 1; i < at.size(); ++i)
        QVERIFY2(at[i] - at[0] >= 100 * i - 1 && at[i] - at[0] < 100 * i + kLateMs,
                 qPrintable(QString::number(at[i] - at[0])));

    // Restarted with one interval, it is an ordinary timer again.
    at.clear();
    intervals.clear();
    start = systemClock().elapsedMs();
    t->start(50);
    QVERIFY(QTest::qWaitFor([&] { return at.size() >= 2; }, 10'000));
    t->stop();
    QCOMPARE(intervals, (QList<int>{50, 50}));
    // Each on its schedule from the start: one late does not move the next.
    QVERIFY2(at[0] - start >= 50 && at[1] - start >= 100 && at[1] - start < 100 + kLateMs,
             qPrintable(QStringLiteral("%1, %2").arg(at[0] - start).arg(at[1] - start)));
    QVERIFY(!parts.main->isActive());
    QVERIFY(!parts.nudge->isActive());
}

void TstRealTime::longWaitWakeUps_data() {
    QTest::addColumn<bool>("coarse");
    QTest::newRow("precise: woken a second before the end") << false;
    QTest::newRow("coarse: woken at the end only") << true;
}

void TstRealTime::longWaitWakeUps() {
    QFETCH(bool, coarse);
    Timer *timer = systemClock().createTimer(this);
    timer->setSingleShot(true);
    timer->setCoarse(coarse);
    const Parts parts = partsOf(timer);
    QVERIFY(parts.main && parts.nudge);
    QSignalSpy timeout(timer, &Timer::timeout);
    QElapsedTimer elapsed;
    elapsed.start();
    timer->start(1300);
    const int mainLeft = parts.main->remainingTime();
    const int nudgeLeft = parts.nudge->remainingTime();
    const qint64 since = elapsed.elapsed();
    // Precise: poll() may end a wait 0.1 % late, so a wait of more than a
    // second is woken a second before its end, and its last poll is short.
    // Coarse: 5 % late is good enough, and it wakes once.
    QCOMPARE(parts.main->timerType(), coarse ? Qt::CoarseTimer : Qt::PreciseTimer);
    // A coarse timer ends within 5 % of its time, either side.
    const int slack = coarse ? 1300 / 20 : 0;
    QVERIFY2(mainLeft <= 1300 + slack && mainLeft >= 1300 - slack - since - 1, qPrintable(QString::number(mainLeft)));
    if (coarse) {
        QVERIFY(!parts.nudge->isActive());
    } else {
        QCOMPARE(parts.nudge->timerType(), Qt::PreciseTimer);
        QVERIFY(parts.nudge->isSingleShot());
        QVERIFY2(nudgeLeft <= 300 && nudgeLeft >= 300 - since - 1, qPrintable(QString::number(nudgeLeft)));
    }
    QVERIFY(timeout.wait(10'000));
    QVERIFY2(elapsed.elapsed() >= 1300 - slack && elapsed.elapsed() < 1300 + kLateMs,
             qPrintable(QString::number(elapsed.elapsed())));
    QCOMPARE(timeout.size(), 1);
    QVERIFY(!parts.nudge->isActive());
    delete timer;
}

void TstRealTime::wholeCycle() {
    Live l;
    QList<qint64> oks;
    connect(&l.modem, &sim::SimModem::resultSent, this, [&](const QByteArray &code) {
        if (code == "OK") oks.append(systemClock().elapsedMs());
    });
    QTRY_VERIFY(l.engine.status() == "Waiting for Call.");
    const qint64 call = systemClock().elapsedMs();
    l.modem.ring();
    QTRY_COMPARE_WITH_TIMEOUT(l.modem.commands().size(), 3, 10'000);
    QCOMPARE(l.modem.commands().at(1).text, QByteArray("ATDT1#;"));
    QCOMPARE(l.modem.commands().at(2).text, QByteArray("ATH;"));
    // Each command leaves at its time, never before (how close after is
    // the benchmark's schedule error).
    QVERIFY(onTime(at(l, 0) - call, 1000));
    QVERIFY(onTime(at(l, 1) - oks.at(0), 201));
    QVERIFY(onTime(at(l, 2) - oks.at(1), 3001));
    QTRY_VERIFY_WITH_TIMEOUT(l.engine.status().startsWith("Grace Ends in...."), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(l.engine.status(), QString("Waiting for next call."), 5000);
    QCOMPARE(l.engine.phase(), Engine::Phase::Waiting);
    QCOMPARE(l.log.size(), 4);  // installed, call, paging out, hanging up
}

void TstRealTime::failure() {
    Live l;
    l.modem.queueResult("BUSY");
    l.modem.ring();
    QTRY_VERIFY_WITH_TIMEOUT(l.engine.status().startsWith("Page failed: BUSY."), 5000);
    QCOMPARE(l.modem.commands().size(), 2);
    QCOMPARE(l.modem.commands().at(1).text, QByteArray("ATH;"));
    QVERIFY(l.log.last().startsWith("Page failed (BUSY)"));
    QCOMPARE(l.engine.phase(), Engine::Phase::Paging);
}

void TstRealTime::floodOfEvents() {
    // A thousand events with a command for each, spread over a whole page:
    // the commands queue, start and end around the page, never in its way.
    Live l(QStandardPaths::findExecutable("true"));
    QList<qint64> oks;
    connect(&l.modem, &sim::SimModem::resultSent, this, [&](const QByteArray &code) {
        if (code == "OK") oks.append(systemClock().elapsedMs());
    });
    std::unique_ptr<Timer> flood(systemClock().createTimer(nullptr));
    int sent = 0;
    int sentAtDial = -1;
    connect(&l.modem, &sim::SimModem::resultSent, this, [&](const QByteArray &code) {
        if (code == "OK" && sentAtDial < 0) sentAtDial = sent;
    });
    connect(flood.get(), &Timer::timeout, this, [&] {
        l.engine.say(QStringLiteral("flood "), {QStringLiteral("test"), {}, QString::number(++sent)});
        if (sent == 1000) flood->stop();
    });
    QTRY_VERIFY(l.engine.status() == "Waiting for Call.");
    const qint64 call = systemClock().elapsedMs();
    flood->start(4);
    l.modem.ring();
    QTRY_COMPARE_WITH_TIMEOUT(l.modem.commands().size(), 3, 10'000);
    QVERIFY(onTime(at(l, 0) - call, 1000));
    QVERIFY(onTime(at(l, 1) - oks.at(0), 201));
    QVERIFY(onTime(at(l, 2) - oks.at(1), 3001));
    QVERIFY2(sentAtDial > 0 && sent > sentAtDial, "the flood ran alongside the page");
    QTRY_COMPARE_WITH_TIMEOUT(sent, 1000, 10'000);
    QTRY_COMPARE_WITH_TIMEOUT(l.wiring.command.running() + l.wiring.command.queued(), 0, 30'000);
}

QTEST_MAIN(TstRealTime)
#include "tst_realtime.moc"
