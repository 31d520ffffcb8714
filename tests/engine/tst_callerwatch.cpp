// Grouping what the modem sends into calls, on the virtual clock alone.
#include "engine/numbers.h"
#include "lines/modem/callerwatch.h"
#include "modem/linereader.h"
#include "support/virtualclock.h"

#include <QSignalSpy>
#include <QtTest>

using namespace klaxor;

class TstCallerWatch : public QObject {
    Q_OBJECT
private slots:
    void oneCallerPerCall();
    void reportSplitAcrossReads();
    void messageOnly();
    void numberRules_data();
    void numberRules();
};

namespace {
struct Watch {
    test::VirtualClock clock;
    CallerWatch watch{clock, [](QByteArrayView line) { return line == "RING"; }};
    QSignalSpy known{&watch, &CallerWatch::callerKnown};
    QSignalSpy ended{&watch, &CallerWatch::callEnded};
    QSignalSpy notACall{&watch, &CallerWatch::notACall};
    // Lines as the modem channel cuts them.
    LineReader lines{&clock};
    Watch() {
        QObject::connect(&lines, &LineReader::lineTimedOut, [this] { take(true); });
    }
    void take(bool unended) {
        while (lines.hasLine()) watch.feedLine(lines.takeLine(), unended);
    }
    void at(qint64 ms, QByteArrayView bytes) {
        clock.advance(ms - clock.elapsedMs());
        lines.append(bytes);
        take(false);
    }
    QString lastCaller() const { return known.last().at(0).value<CallerId>().describe(); }
};
}  // namespace

void TstCallerWatch::oneCallerPerCall() {
    Watch w;
    const qint64 t0 = w.clock.elapsedMs();
    // +CLIP after every ring: one caller for the call.
    for (int i = 0; i < 4; ++i) w.at(t0 + i * 6000, "\r\nRING\r\n\r\n+CLIP: \"5551234\",129,,,\"JOHN\",0\r\n");
    QCOMPARE(w.known.size(), 1);
    QCOMPARE(w.lastCaller(), QStringLiteral("5551234 JOHN"));
    QVERIFY(w.watch.inCall());
    // Eight seconds with neither ring nor report end it.
    w.clock.advance(CallerWatch::kCallGapMs - 1);
    QVERIFY(w.watch.inCall());
    QCOMPARE(w.ended.size(), 0);
    w.clock.advance(1);
    QCOMPARE(w.ended.size(), 1);
    QVERIFY(!w.watch.inCall() && !w.watch.caller());
    // The next call has a caller of its own.
    w.at(w.clock.elapsedMs() + 1000, "\r\nRING\r\n\r\n+CLIP: \"5559876\",129,,,,0\r\n");
    QCOMPARE(w.known.size(), 2);
    QCOMPARE(w.lastCaller(), QStringLiteral("5559876"));
}

void TstCallerWatch::reportSplitAcrossReads() {
    Watch w;
    const qint64 t0 = w.clock.elapsedMs();
    w.at(t0, "\r\nRING\r\n\r\nDATE = 0321\r\nTIME = 14");
    w.at(t0 + 50, "05\r\nNMBR = 555");
    w.at(t0 + 100, "1234\r\nNAME = JOHN SMITH");  // no line end before the quiet
    QCOMPARE(w.known.size(), 0);
    w.clock.advance(CallerWatch::kReportQuietMs - 1);
    QCOMPARE(w.known.size(), 0);
    w.clock.advance(1);
    QCOMPARE(w.known.size(), 1);
    QCOMPARE(w.lastCaller(), QStringLiteral("5551234 JOHN SMITH"));
    // The second ring adds nothing.
    w.at(t0 + 6000, "\r\nRING\r\n");
    QCOMPARE(w.known.size(), 1);
}

void TstCallerWatch::messageOnly() {
    Watch w;
    const qint64 t0 = w.clock.elapsedMs();
    w.at(t0, "\r\nDATE = 0321\r\nTIME = 1405\r\nMESG = 0B01FF\r\n\r\n");
    w.clock.advance(CallerWatch::kReportQuietMs + CallerWatch::kMessageOnlyMs - 1);
    QCOMPARE(w.notACall.size(), 0);
    w.clock.advance(1);
    QCOMPARE(w.notACall.size(), 1);
    QCOMPARE(w.known.size(), 0);
    QVERIFY(!w.watch.inCall());
    // Followed by a ring in time, it is a call like any other.
    w.at(w.clock.elapsedMs() + 10'000, "\r\nDATE = 0321\r\nTIME = 1405\r\nMESG = 0B01FF\r\n\r\n");
    w.at(w.clock.elapsedMs() + 1000, "\r\nRING\r\n");
    w.clock.advance(CallerWatch::kMessageOnlyMs);
    QCOMPARE(w.notACall.size(), 1);
    QVERIFY(w.watch.inCall());
}

void TstCallerWatch::numberRules_data() {
    QTest::addColumn<QString>("rules");
    QTest::addColumn<QString>("digits");
    QTest::addColumn<bool>("matches");
    QTest::newRow("empty") << ""
                           << "5551234" << false;
    QTest::newRow("same") << "5551234"
                          << "5551234" << true;
    QTest::newRow("written out") << " +1 (555) 123-4 "
                                 << "15551234" << true;
    QTest::newRow("longer") << "555123"
                            << "5551234" << false;
    QTest::newRow("second entry") << "1,,5551234"
                                  << "5551234" << true;
    QTest::newRow("prefix") << "+44*"
                            << "447700900123" << true;
    QTest::newRow("prefix too long") << "4477009001234*"
                                     << "447700900123" << false;
    QTest::newRow("star alone") << "*"
                                << "5551234" << true;
    QTest::newRow("nothing to compare") << "*"
                                        << "" << false;
    QTest::newRow("no digits") << "+ - ,"
                               << "5551234" << false;
}

void TstCallerWatch::numberRules() {
    QFETCH(QString, rules);
    QFETCH(QString, digits);
    QFETCH(bool, matches);
    QCOMPARE(ruleMatches(DigitsMatcher(), rules, digits), matches);
}

QTEST_GUILESS_MAIN(TstCallerWatch)
#include "tst_callerwatch.moc"
