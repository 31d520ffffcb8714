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
            if (!onEvent.isEmpty()) store.write("onevent", onEvent);
            QObject::connect(&engine, &Engine::logged, [this](const QString &l) { log.append(l); });
            engine.runStartup();
        }
    };
    static qint64 at(const Live &l, int n) { return l.modem.commands().at(n).atMs; }
};

void TstRealTime::timerFirstThenInterval() {
    // What puts the clock in step with a pause: a first time-out of its own,
    // then the usual interval, counted from the first. A loaded machine
    // wakes a process late now and then, a wrong timer every time: the best
    // of a few tries is the timer's.
    std::unique_ptr<Timer> t(systemClock().createTimer(nullptr));
    QList<qint64> at;
    connect(t.get(), &Timer::timeout, this, [&] { at.append(systemClock().elapsedMs()); });
    const auto worstOff = [&](const QList<qint64> &expected, auto &&startTimer) {
        qint64 best = std::numeric_limits<qint64>::max();
        QString seen;
        for (int attempt = 0; attempt < 5 && best > 15; ++attempt) {
            at.clear();
            const qint64 start = systemClock().elapsedMs();
            startTimer();
            const bool all = QTest::qWaitFor([&] { return at.size() >= expected.size(); }, 2000);
            t->stop();
            if (!all) return std::numeric_limits<qint64>::max();
            qint64 worst = 0;
            QStringList offsets;
            for (qsizetype i = 0; i < expected.size(); ++i) {
                worst = qMax(worst, qAbs(at[i] - start - expected[i]));
                offsets << QString::number(at[i] - start);
            }
            if (worst < best) best = worst;
            seen += offsets.join(QLatin1Char(',')) + QLatin1Char(' ');
        }
        if (best > 15) qWarning("timer's time-outs: %s", qPrintable(seen));
        return best;
    };
    QCOMPARE_LE(worstOff({30, 130, 230}, [&] { t->start(30, 100); }), 15);
    // Restarted with one interval, it is an ordinary timer again.
    QCOMPARE_LE(worstOff({50, 100}, [&] { t->start(50); }), 15);
}

void TstRealTime::longWaitWakeUps_data() {
    QTest::addColumn<bool>("coarse");
    QTest::addColumn<int>("wakeUps");
    QTest::newRow("precise: woken a second before the end") << false << 2;
    QTest::newRow("coarse: woken at the end only") << true << 1;
}

void TstRealTime::longWaitWakeUps() {
    QFETCH(bool, coarse);
    QFETCH(int, wakeUps);
    Timer *timer = systemClock().createTimer(this);
    timer->setSingleShot(true);
    timer->setCoarse(coarse);
    QSignalSpy timeout(timer, &Timer::timeout);
    QCoreApplication::processEvents();
    int woken = 0;
    const QMetaObject::Connection counting =
        connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, this, [&] { ++woken; });
    QElapsedTimer elapsed;
    elapsed.start();
    timer->start(1300);
    QVERIFY(timeout.wait(5000));
    disconnect(counting);
    // A coarse timer ends within 5 % of its time.
    QVERIFY2(qAbs(elapsed.elapsed() - 1300) <= 80, qPrintable(QString::number(elapsed.elapsed())));
    QCOMPARE(woken, wakeUps);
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
    // Each command leaves within 20 ms of its schedule.
    QVERIFY2(qAbs(at(l, 0) - call - 1000) <= 20, qPrintable(QString::number(at(l, 0) - call)));
    QVERIFY2(qAbs(at(l, 1) - oks.at(0) - 201) <= 20, qPrintable(QString::number(at(l, 1) - oks.at(0))));
    QVERIFY2(qAbs(at(l, 2) - oks.at(1) - 3001) <= 20, qPrintable(QString::number(at(l, 2) - oks.at(1))));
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
    QVERIFY2(qAbs(at(l, 0) - call - 1000) <= 20, qPrintable(QString::number(at(l, 0) - call)));
    QVERIFY2(qAbs(at(l, 1) - oks.at(0) - 201) <= 20, qPrintable(QString::number(at(l, 1) - oks.at(0))));
    QVERIFY2(qAbs(at(l, 2) - oks.at(1) - 3001) <= 20, qPrintable(QString::number(at(l, 2) - oks.at(1))));
    QVERIFY2(sentAtDial > 0 && sent > sentAtDial, "the flood ran alongside the page");
    QTRY_COMPARE_WITH_TIMEOUT(sent, 1000, 10'000);
    QTRY_COMPARE_WITH_TIMEOUT(l.wiring.command.running() + l.wiring.command.queued(), 0, 30'000);
}

QTEST_MAIN(TstRealTime)
#include "tst_realtime.moc"
