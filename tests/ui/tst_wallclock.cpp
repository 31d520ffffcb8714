// The clock box's wall clock: on the wall clock's whole seconds, and asleep
// while nobody shows it; on the virtual clock, then on the real one.
#include "engine/formats.h"
#include "support/virtualclock.h"
#include "ui/wallclock.h"

#include <QtTest>

using namespace klaxor;
using namespace klaxor::test;

class TstWallClock : public QObject {
    Q_OBJECT
private slots:
    void ticksEverySecond();
    void onTheWholeSecondFromMidSecond();
    void sleepsWithNobodyShowingIt();
    void onTheRealClocksSeconds();
};

void TstWallClock::ticksEverySecond() {
    VirtualClock clock(QDateTime(QDate(2026, 3, 7), QTime(23, 59, 58)));
    WallClock wall(clock);
    QStringList shown;
    connect(&wall, &WallClock::changed, this, [&](const QString &t) { shown.append(t); });
    clock.advance(3000);
    QCOMPARE(shown.size(), 3);
    QVERIFY(shown[0].startsWith("11:59:59"));
    QVERIFY(shown[1].startsWith("12:00:00"));
    QVERIFY(shown[2].startsWith("12:00:01"));
}

// Set mid-second, the clock finds its step again by itself: each second
// once, on the wall clock's second.
void TstWallClock::onTheWholeSecondFromMidSecond() {
    VirtualClock clock(QDateTime(QDate(2026, 12, 22), QTime(9, 3, 41, 700)));
    WallClock wall(clock);
    struct Tick {
        qint64 at;
        QDateTime wall;
        QString shown;
    };
    QList<Tick> ticks;
    connect(&wall, &WallClock::changed, this, [&](const QString &shown) {
        ticks.append({clock.elapsedMs(), clock.now(), shown});
    });
    clock.advance(100'000);
    QVERIFY(ticks.size() >= 100);
    const QTime first = ticks[0].wall.time();
    for (int i = 0; i < ticks.size(); ++i) {
        const QString where = QStringLiteral("tick %1 at %2 ms").arg(i).arg(ticks[i].at);
        QCOMPARE(ticks[i].shown, timeText(QLocale(), QTime(first.hour(), first.minute(), first.second()).addSecs(i)));
        if (i == 0) continue;
        QVERIFY2(ticks[i].at - ticks[i - 1].at <= 1000, qPrintable(where));
        QVERIFY2(ticks[i].wall.time().msec() == 0, qPrintable(where));
    }
}

void TstWallClock::sleepsWithNobodyShowingIt() {
    VirtualClock clock;
    WallClock wall(clock);
    int wakes = 0;
    clock.setWatch([&](const Timer *t) { wakes += t->parent() == &wall; });
    clock.advance(3000);
    QCOMPARE(wakes, 0);
    QStringList shown;
    const auto first = connect(&wall, &WallClock::changed, this, [&](const QString &t) { shown.append(t); });
    const auto second = connect(&wall, &WallClock::changed, this, [](const QString &) {});
    clock.advance(2000);
    QCOMPARE(shown.size(), 2);
    // It goes on while anyone still shows it, and stops at its first tick
    // after the last has gone.
    disconnect(first);
    clock.advance(1000);
    disconnect(second);
    clock.advance(1000);
    const int asleep = wakes;
    clock.advance(10'000);
    QCOMPARE(wakes, asleep);
    // A new listener starts it again.
    connect(&wall, &WallClock::changed, this, [&](const QString &t) { shown.append(t); });
    clock.advance(1000);
    QCOMPARE(shown.size(), 3);
}

// On the real clock: the wall clock's seconds, one each time, each shown in
// its own second (half a second late at most: a busy machine is late, a
// timer of the wrong kind or a deadline off by one is later still).
void TstWallClock::onTheRealClocksSeconds() {
    WallClock wall(systemClock());
    QList<QDateTime> ticks;
    QStringList shown;
    connect(&wall, &WallClock::changed, this, [&](const QString &text) {
        ticks.append(QDateTime::currentDateTime());
        shown.append(text);
    });
    QTRY_VERIFY_WITH_TIMEOUT(ticks.size() > 5, 10'000);
    const QTime first = ticks[0].time().addMSecs(WallClock::kSlackMs);
    for (int i = 0; i < ticks.size(); ++i) {
        QCOMPARE(shown[i], timeText(QLocale(), QTime(first.hour(), first.minute(), first.second()).addSecs(i)));
        const int off = ticks[i].time().addMSecs(WallClock::kSlackMs).msec();
        QVERIFY2(off < 500 + WallClock::kSlackMs, qPrintable(QString::number(off)));
    }
}

QTEST_MAIN(TstWallClock)
#include "tst_wallclock.moc"
