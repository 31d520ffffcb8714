// Weeks of running in seconds: tens of thousands of calls in a row on the virtual
// clock, pages, failures and retries mixed, with the counter and memory checked.
#include "fastsettle.h"

#include <QFile>
#include <QtTest>
#include <random>

using namespace klaxor;
using namespace klaxor::test;

namespace {

// Resident memory in kB, from the kernel's view of this process.
qint64 residentKb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

bool underAsan() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#endif
#endif
    return false;
}

}  // namespace

class TstWeeks : public QObject {
    Q_OBJECT
private slots:
    void thousandsOfCalls();
};

void TstWeeks::thousandsOfCalls() {
    const int calls = qEnvironmentVariableIntValue("KLAXOR_WEEKS_CALLS") > 0
                          ? qEnvironmentVariableIntValue("KLAXOR_WEEKS_CALLS")
                          : 36'000;  // some 34,000 pages: the counter passes 32767
    Rig rig;
    rig.writeDefaults();
    // Short delays keep each call to a few timer firings; the paths are the same.
    rig.store.write("callout", "0");
    rig.store.write("pagesecs", "0");
    rig.store.write("grace", "0");
    rig.modem.setEcho(false);
    rig.engine.runStartup();
    FastSettle settle(rig);

    enum Plan { Pages, BusyOnce, KeyingFailsOnce, NumberFailsAll, KeyingFailsAll };
    std::mt19937 random(7);
    qint64 expected = 0;
    qint64 rssAfterWarmUp = 0;
    QElapsedTimer wall;
    wall.start();

    for (int call = 1; call <= calls; ++call) {
        const int roll = int(random() % 20);
        const Plan plan = roll < 14   ? Pages
                          : roll < 16 ? BusyOnce
                          : roll < 18 ? KeyingFailsOnce
                          : roll < 19 ? NumberFailsAll
                                      : KeyingFailsAll;
        QStringList want;
        const QString message = QStringLiteral("ATDT%1#;").arg(expected + 1);
        switch (plan) {
        case Pages: want = {"ATDT0;", message, "ATH;"}; break;
        case BusyOnce:
            rig.modem.queueResult("BUSY");
            want = {"ATDT0;", "ATH;", "ATDT0;", message, "ATH;"};
            break;
        case KeyingFailsOnce:
            rig.modem.queueResult("OK");
            rig.modem.queueResult("NO CARRIER");
            want = {"ATDT0;", message, "ATH;", "ATDT0;", message, "ATH;"};
            break;
        case NumberFailsAll:
            for (int i = 0; i < Engine::kAttempts; ++i) rig.modem.queueResult("ERROR");
            want = {"ATDT0;", "ATH;", "ATDT0;", "ATH;", "ATDT0;", "ATH;"};
            break;
        case KeyingFailsAll:
            for (int i = 0; i < Engine::kAttempts; ++i) {
                rig.modem.queueResult("OK");
                rig.modem.queueResult("BUSY");
            }
            want = {"ATDT0;", message, "ATH;", "ATDT0;", message, "ATH;", "ATDT0;", message, "ATH;"};
            break;
        }
        // Retries resend the same message: one count per call that keyed one.
        if (plan != NumberFailsAll) ++expected;

        rig.modem.clearCommands();
        rig.log.clear();
        rig.statuses.clear();
        rig.events.clear();
        rig.ring();
        for (int step = 0; step < 20; ++step) {
            rig.clock.advance(10'000);
            if (rig.engine.phase() == Engine::Phase::Waiting && !rig.lineBusy()) break;
        }
        QVERIFY2(rig.commands() == want,
                 qPrintable(QStringLiteral("call %1: %2").arg(call).arg(rig.commands().join(' '))));
        // The count's message, as keyed: one count per call that keyed one.
        if (plan != NumberFailsAll)
            QCOMPARE(rig.eventsNamed(u"paged").isEmpty() ? rig.events.last().message
                                                         : rig.eventsNamed(u"paged").last().message,
                     QStringLiteral("%1#").arg(expected));
        QCOMPARE(rig.engine.phase(), Engine::Phase::Waiting);
        QVERIFY(rig.comm.bytesWaiting() <= ModemPort::kInBufferSize);
        QVERIFY(rig.engine.watchesCalls());
        if (call == qMin(calls, 500)) rssAfterWarmUp = residentKb();
    }
    const qint64 grown = residentKb() - rssAfterWarmUp;
    qInfo("%d calls in %lld ms, %lld pages counted, resident memory grew by %lld kB", calls, qint64(wall.elapsed()),
          expected, grown);
    if (calls >= 36'000) QVERIFY(expected > 32767);
    // The sanitizer keeps freed memory in quarantine, so only a plain build can tell.
    if (!underAsan()) QVERIFY2(grown < 2048, qPrintable(QString::number(grown)));
}

QTEST_MAIN(TstWeeks)
#include "tst_weeks.moc"
