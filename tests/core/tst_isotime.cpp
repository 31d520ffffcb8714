// An event's time as every outlet writes it: ISO 8601 to the second, with
// the offset of the time's own zone, "+00:00" for UTC.
#include "core/event.h"

#include <QTimeZone>
#include <QtTest>

using namespace klaxor;
using namespace Qt::StringLiterals;

class TstIsoTime : public QObject {
    Q_OBJECT
private slots:
    void shape_data();
    void shape();
};

void TstIsoTime::shape_data() {
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("text");
    const QDate day(2027, 1, 3);
    const QTime at(7, 5, 9, 987);
    QTest::newRow("UTC") << QDateTime(day, at, Qt::UTC) << "2027-01-03T07:05:09+00:00";
    QTest::newRow("east, half hours") << QDateTime(day, at, Qt::OffsetFromUTC, 5 * 3600 + 1800)
                                      << "2027-01-03T07:05:09+05:30";
    QTest::newRow("west, half hours") << QDateTime(day, at, Qt::OffsetFromUTC, -(3 * 3600 + 1800))
                                      << "2027-01-03T07:05:09-03:30";
    QTest::newRow("west, under an hour") << QDateTime(day, at, Qt::OffsetFromUTC, -45 * 60)
                                         << "2027-01-03T07:05:09-00:45";
    const QTimeZone berlin("Europe/Berlin");
    if (berlin.isValid()) {
        QTest::newRow("zone, winter") << QDateTime(day, at, berlin) << "2027-01-03T07:05:09+01:00";
        QTest::newRow("zone, summer") << QDateTime(QDate(2027, 7, 3), at, berlin) << "2027-07-03T07:05:09+02:00";
    }
    QTest::newRow("year 1") << QDateTime(QDate(1, 2, 3), QTime(4, 5, 6), Qt::UTC) << "0001-02-03T04:05:06+00:00";
    QTest::newRow("invalid") << QDateTime() << QString();
}

void TstIsoTime::shape() {
    QFETCH(QDateTime, time);
    QFETCH(QString, text);
    QCOMPARE(isoTime(time), text);
    // Local time, whatever this machine's zone is, as Qt writes it.
    if (time.isValid()) {
        const QDateTime local = time.toLocalTime();
        QString qt = local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate);
        if (qt.endsWith(u'Z')) qt.replace(qt.size() - 1, 1, u"+00:00"_s);
        QCOMPARE(isoTime(local), qt);
    }
}

QTEST_GUILESS_MAIN(TstIsoTime)
#include "tst_isotime.moc"
