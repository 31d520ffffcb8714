// Cutting the modem's bytes into lines, with the wait for an unended one.
#include "modem/linereader.h"
#include "support/virtualclock.h"

#include <QSignalSpy>
#include <QtTest>

using namespace klaxor;

// Feeds a LineReader bytes in chosen pieces and checks which lines come out, when an unended line
// is handed out anyway, and what becomes of the bytes after it. Time comes from a VirtualClock
// that moves only when a test advances it, so long waits cost no real time. Each slot builds its
// own clock and then its reader, so the clock outlives the reader that was given its address.
// Finished lines queue in the reader until drain() takes them.
class TstLineReader : public QObject {
    Q_OBJECT
private slots:
    void lines_data();
    void lines();
    void unendedLineWaits();
    void waitCountsFromFirstCharacter();
    void restOfTimedOutLineDropped();
    void overlongLine();
    void withoutClock();
    void clear();

private:
    static QList<QByteArray> drain(LineReader &reader);
};

// Takes lines oldest first and asks hasLine() before each takeLine(); with nothing finished the
// result is an empty list.
QList<QByteArray> TstLineReader::drain(LineReader &reader) {
    QList<QByteArray> out;
    while (reader.hasLine()) out.append(reader.takeLine());
    return out;
}

void TstLineReader::lines_data() {
    // A list of pieces and not one array, so that a row can say where the reads break.
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<QList<QByteArray>>("lines");
    using L = QList<QByteArray>;
    QTest::newRow("framed reply") << L{"\r\nOK\r\n"} << L{"OK"};
    // Empty lines are never reported, so the LF after a CR brings no extra line.
    QTest::newRow("line ends only") << L{"\r\n\r\n\n\r"} << L{};
    QTest::newRow("two in one read") << L{"\r\nOK\r\n\r\nRING\r\n"} << L{"OK", "RING"};
    QTest::newRow("split across reads") << L{"\r\nRI", "N", "G\r\n"} << L{"RING"};
    QTest::newRow("bare CR") << L{"\rRING\rRING\r"} << L{"RING", "RING"};
    QTest::newRow("bare LF") << L{"\nOK\n"} << L{"OK"};
    QTest::newRow("echo then reply") << L{"ATDT0;\r", "\r\nOK\r\n"} << L{"ATDT0;", "OK"};
    QTest::newRow("a NUL is a character") << L{QByteArray("\0\r", 2)} << L{QByteArray(1, '\0')};
}

void TstLineReader::lines() {
    QFETCH(QList<QByteArray>, reads);
    QFETCH(QList<QByteArray>, lines);
    test::VirtualClock clock;
    LineReader reader(&clock);
    QList<QByteArray> got;
    for (const QByteArray &r : reads) {
        reader.append(r);
        // Lines from all reads are gathered in one list: a row fixes their order and number, not
        // which read completed them.
        got += drain(reader);
    }
    QCOMPARE(got, lines);
}

void TstLineReader::unendedLineWaits() {
    test::VirtualClock clock;
    LineReader reader(&clock);
    QSignalSpy timedOut(&reader, &LineReader::lineTimedOut);
    reader.append("\r\nRI");
    // One millisecond short of the wait. "NG" must not restart it: the single millisecond further
    // down then completes kLineWaitMs counted from the "R", and a restarted wait would still be
    // running.
    clock.advance(LineReader::kLineWaitMs - 1);
    QVERIFY(!reader.hasLine());
    reader.append("NG");  // still the same line
    QVERIFY(!reader.hasLine());
    clock.advance(1);
    QCOMPARE(timedOut.size(), 1);
    QCOMPARE(drain(reader), QList<QByteArray>{"RING"});
    clock.advance(10'000);
    QCOMPARE(timedOut.size(), 1);  // a wait that is over never acts again
}

void TstLineReader::waitCountsFromFirstCharacter() {
    test::VirtualClock clock;
    LineReader reader(&clock);
    reader.append("\r\n");  // line ends start no wait
    clock.advance(150);
    reader.append("N");
    // Counted from the line ends, 300 ms would have passed by now; counted from "N" it is 150,
    // which has to be less than kLineWaitMs.
    clock.advance(150);
    QVERIFY(!reader.hasLine());
    reader.append("O CARRIER\r\n");
    QCOMPARE(drain(reader), QList<QByteArray>{"NO CARRIER"});
    // The line end stopped the wait.
    QSignalSpy timedOut(&reader, &LineReader::lineTimedOut);
    // The spy counts only from its creation, so a signal here could come only from a wait that
    // outlived the line end.
    clock.advance(1000);
    QCOMPARE(timedOut.size(), 0);
}

void TstLineReader::restOfTimedOutLineDropped() {
    test::VirtualClock clock;
    LineReader reader(&clock);
    reader.append("CONNECT");
    // At the time-out the line is handed out as it stands, here without its rate.
    clock.advance(LineReader::kLineWaitMs);
    QCOMPARE(drain(reader), QList<QByteArray>{"CONNECT"});
    // Its tail is not a line of its own; the next line is.
    reader.append(" 9600\r\nRING\r\n");
    QCOMPARE(drain(reader), QList<QByteArray>{"RING"});
}

void TstLineReader::overlongLine() {
    test::VirtualClock clock;
    LineReader reader(&clock);
    reader.append(QByteArray(LineReader::kMaxLine - 1, 'x'));
    QVERIFY(!reader.hasLine());
    // The line is cut at exactly kMaxLine characters. The surplus up to the line end is dropped
    // and does not become further lines, and "OK" comes through whole.
    reader.append(QByteArray(10'000, 'x') + "\r\nOK\r\n");
    QCOMPARE(drain(reader), (QList<QByteArray>{QByteArray(LineReader::kMaxLine, 'x'), "OK"}));
}

void TstLineReader::withoutClock() {
    test::VirtualClock clock;
    // With a null clock no wait runs, so an unended line stays until endLine() or a line end
    // closes it. The clock above is not tied to this reader.
    LineReader reader(nullptr);
    reader.append("\r\nRI");
    clock.advance(60'000);
    QVERIFY(!reader.hasLine());
    reader.endLine();
    QCOMPARE(drain(reader), QList<QByteArray>{"RI"});
    reader.endLine();  // nothing unended
    QVERIFY(!reader.hasLine());
}

void TstLineReader::clear() {
    test::VirtualClock clock;
    LineReader reader(&clock);
    QSignalSpy timedOut(&reader, &LineReader::lineTimedOut);
    reader.append("OK\r\nRI");
    // Drops the finished "OK" nobody took, the unended "RI" and its wait. Unlike a time-out, it
    // leaves nothing to skip, so the "NG" below is kept.
    reader.clear();
    clock.advance(1000);
    QCOMPARE(timedOut.size(), 0);
    QVERIFY(!reader.hasLine());
    reader.append("NG\r\n");  // a fresh line, not the rest of one
    QCOMPARE(drain(reader), QList<QByteArray>{"NG"});
}

QTEST_MAIN(TstLineReader)
#include "tst_linereader.moc"
