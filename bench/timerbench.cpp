// klaxor-bench-timer: the real clock's timers as the machine keeps them,
// which the suite does not time (it checks what they are set to). Prints,
// over RUNS tries of each:
//   precise_wakeups N coarse_wakeups N  (the event loop's wake-ups for one
//       1.3 s wait, the fewest of the tries: 2 and 1 when nothing else wakes it)
//   precise_late_ms X coarse_off_ms X   (the worst end of that wait against its time)
//   first_then_interval_ms X            (the worst of a first time-out of 30 ms,
//       then 100 ms each, against its schedule)
//
// Usage: klaxor-bench-timer [RUNS]

#include "core/clock.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QtCore/qtestsupport_core.h>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>

using namespace klaxor;

namespace {

struct Wait {
    int wakeUps = 0;
    qint64 tookMs = 0;
};

Wait longWait(bool coarse) {
    std::unique_ptr<Timer> timer(systemClock().createTimer(nullptr));
    timer->setSingleShot(true);
    timer->setCoarse(coarse);
    bool done = false;
    QObject::connect(timer.get(), &Timer::timeout, [&] { done = true; });
    QCoreApplication::processEvents();
    Wait w;
    const QMetaObject::Connection counting =
        QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, [&] { ++w.wakeUps; });
    QElapsedTimer elapsed;
    elapsed.start();
    timer->start(1300);
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    w.tookMs = elapsed.elapsed();
    QObject::disconnect(counting);
    return w;
}

qint64 firstThenInterval() {
    std::unique_ptr<Timer> t(systemClock().createTimer(nullptr));
    QList<qint64> at;
    QObject::connect(t.get(), &Timer::timeout, [&] { at.append(systemClock().elapsedMs()); });
    const qint64 start = systemClock().elapsedMs();
    t->start(30, 100);
    (void)QTest::qWaitFor([&] { return at.size() >= 3; }, 5000);
    t->stop();
    if (at.size() < 3) return std::numeric_limits<qint64>::max();
    qint64 worst = 0;
    const qint64 due[] = {30, 130, 230};
    for (int i = 0; i < 3; ++i) worst = qMax(worst, qAbs(at[i] - start - due[i]));
    return worst;
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    int preciseWakeUps = std::numeric_limits<int>::max();
    int coarseWakeUps = std::numeric_limits<int>::max();
    qint64 preciseLate = 0;
    qint64 coarseOff = 0;
    qint64 interval = 0;
    for (int i = 0; i < runs; ++i) {
        const Wait precise = longWait(false);
        const Wait coarse = longWait(true);
        preciseWakeUps = qMin(preciseWakeUps, precise.wakeUps);
        coarseWakeUps = qMin(coarseWakeUps, coarse.wakeUps);
        preciseLate = qMax(preciseLate, precise.tookMs - 1300);
        coarseOff = qMax(coarseOff, qAbs(coarse.tookMs - 1300));
        interval = qMax(interval, firstThenInterval());
    }
    std::printf("precise_wakeups %d coarse_wakeups %d precise_late_ms %lld coarse_off_ms %lld "
                "first_then_interval_ms %lld\n",
                preciseWakeUps, coarseWakeUps, static_cast<long long>(preciseLate), static_cast<long long>(coarseOff),
                static_cast<long long>(interval));
    return 0;
}
