// Caller ID in the call watch: the caller's log line, the "Caller" page
// message and reports that are no call, with the simulated modem sending
// caller ID in the formats modems use.
#include "support/rig.h"

#include <QSignalSpy>
#include <QtTest>

using namespace klaxor;
using namespace klaxor::test;
using sim::CallerIdFormat;

Q_DECLARE_METATYPE(klaxor::sim::CallerIdFormat)

class TstCaller : public QObject {
    Q_OBJECT
private slots:
    void callerLogged_data();
    void callerLogged();
    void switchedOff();
    void callerPage_data();
    void callerPage();
    void messageOnly_data();
    void messageOnly();
    void reportInGrace();
};

namespace {

// Ready with caller ID on and a short call-out delay.
std::unique_ptr<Rig> callerIdRig(const QString &callout = QStringLiteral("20")) {
    auto rig = std::make_unique<Rig>();
    rig->writeDefaults();
    rig->store.write(QStringLiteral("callerid"), QStringLiteral("1"));
    rig->store.write(QStringLiteral("callout"), callout);
    rig->engine.runStartup();
    rig->clock.settle();
    for (int i = 0; i < 20 && EngineProbe(rig->engine).sequenceRunning(); ++i) rig->clock.settle();
    rig->log.clear();
    rig->modem.clearCommands();
    return rig;
}

// A call of several rings, six seconds apart, as a line rings.
void call(Rig &rig, int rings) {
    rig.modem.newCall();
    for (int i = 0; i < rings; ++i) {
        if (i) rig.seconds(6);
        rig.ring();
    }
    rig.seconds(1);  // the last report is whole
}

}  // namespace

void TstCaller::callerLogged_data() {
    QTest::addColumn<CallerIdFormat>("format");
    QTest::addColumn<QByteArray>("number");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("signalled");  // number|name
    QTest::newRow("us") << CallerIdFormat::Us << QByteArray("5551234") << QByteArray("JOHN SMITH")
                        << "Caller 5551234 JOHN SMITH"
                        << "5551234|JOHN SMITH";
    QTest::newRow("uk, before the ring") << CallerIdFormat::Uk << QByteArray("01632960123") << QByteArray()
                                         << "Caller 01632960123"
                                         << "01632960123|";
    QTest::newRow("clip on every ring") << CallerIdFormat::Clip << QByteArray("+447700900123") << QByteArray("ANN")
                                        << "Caller +447700900123 ANN"
                                        << "+447700900123|ANN";
    QTest::newRow("private") << CallerIdFormat::Private << QByteArray() << QByteArray() << "Caller private"
                             << "|";
    QTest::newRow("name only") << CallerIdFormat::Us << QByteArray() << QByteArray("ACME LTD") << "Caller ACME LTD"
                               << "|ACME LTD";
    QTest::newRow("name cleaned") << CallerIdFormat::Us << QByteArray("5551234") << QByteArray("JO\x1b[2JHN\xff")
                                  << QString::fromUtf8("Caller 5551234 JO[2JHN\xef\xbf\xbd")
                                  << QString::fromUtf8("5551234|JO[2JHN\xef\xbf\xbd");
}

void TstCaller::callerLogged() {
    QFETCH(CallerIdFormat, format);
    QFETCH(QByteArray, number);
    QFETCH(QByteArray, name);
    QFETCH(QString, line);
    QFETCH(QString, signalled);
    auto rig = callerIdRig();
    QSignalSpy identified(&rig->engine, &Engine::callerIdentified);
    rig->modem.setCallerId(format, number, name);
    call(*rig, 3);
    // One call, logged as today, and its caller once.
    QCOMPARE(rig->log.filter("Call recieved").size(), 1);
    QCOMPARE(rig->log.size(), 2);
    QVERIFY2(rig->log.at(1).startsWith(line + "      "), qPrintable(rig->log.at(1)));
    QCOMPARE(identified.size(), 1);
    QCOMPARE(identified.at(0).at(0).toString() + '|' + identified.at(0).at(1).toString(), signalled);
    QVERIFY(EngineProbe(rig->engine).callOutTimer()->isActive());
    // The page goes out as it always has.
    rig->seconds(20);
    QCOMPARE(rig->commands().value(0), QStringLiteral("ATDT0;"));
}

void TstCaller::switchedOff() {
    // Caller ID on the line, but not asked for: not a byte of it is read.
    auto rig = Rig::ready();
    QSignalSpy identified(&rig->engine, &Engine::callerIdentified);
    rig->modem.setCallerId(CallerIdFormat::Clip, "5551234", "JOHN");
    call(*rig, 3);
    QCOMPARE(rig->log.size(), 1);
    QVERIFY(rig->log.at(0).startsWith("Call recieved"));
    QCOMPARE(identified.size(), 0);
    QVERIFY(rig->comm.bytesWaiting() > 0);  // left for the dial's flush, as ever
}

void TstCaller::callerPage_data() {
    QTest::addColumn<CallerIdFormat>("format");
    QTest::addColumn<QByteArray>("number");
    QTest::addColumn<QString>("message");  // keyed, before "#"
    QTest::newRow("digits only") << CallerIdFormat::Clip << QByteArray("+44 7700-900123") << "447700900123";
    QTest::newRow("last sixteen") << CallerIdFormat::Us << QByteArray("0012345678901234567890") << "5678901234567890";
    QTest::newRow("private: the counter") << CallerIdFormat::Private << QByteArray() << "1";
    QTest::newRow("no caller ID: the counter") << CallerIdFormat::Us << QByteArray() << "1";
}

void TstCaller::callerPage() {
    QFETCH(CallerIdFormat, format);
    QFETCH(QByteArray, number);
    QFETCH(QString, message);
    auto rig = callerIdRig();
    rig->store.write(QStringLiteral("method"), QStringLiteral("3"));
    rig->live.discard();
    rig->modem.setCallerId(format, number);
    call(*rig, 2);
    rig->seconds(40);
    const QStringList dials = rig->commands().filter("ATDT");
    QCOMPARE(dials.size(), 2);
    QCOMPARE(dials.at(1), QStringLiteral("ATDT%1#;").arg(message));
}

void TstCaller::messageOnly_data() {
    QTest::addColumn<int>("ringAfterMs");  // < 0: no ring
    QTest::addColumn<bool>("isCall");
    QTest::newRow("no ring") << -1 << false;
    QTest::newRow("ring within 2 s") << 1500 << true;
    // The ring then is a call of its own.
    QTest::newRow("ring too late") << 2500 << false;
}

void TstCaller::messageOnly() {
    QFETCH(int, ringAfterMs);
    QFETCH(bool, isCall);
    auto rig = callerIdRig();
    rig->modem.sendMessageWaiting();
    rig->clock.settle();
    QVERIFY(EngineProbe(rig->engine).callOutTimer()->isActive());  // the first byte starts it, as ever
    if (ringAfterMs >= 0) {
        rig->clock.advance(ringAfterMs);
        rig->ring();
    }
    rig->seconds(3);
    QCOMPARE(rig->log.filter("Not a call (message only)").size(), isCall ? 0 : 1);
    QCOMPARE(rig->log.filter("Call recieved").size(), ringAfterMs > 2000 ? 2 : 1);
    QCOMPARE(EngineProbe(rig->engine).callOutTimer()->isActive(), ringAfterMs >= 0);
    if (ringAfterMs >= 0) return;
    QCOMPARE(rig->engine.status(), QStringLiteral("Waiting for Call."));
    rig->seconds(60);
    QVERIFY(rig->commands().isEmpty());
    // Listening again: the next ring is a call.
    rig->seconds(10);
    rig->ring();
    QCOMPARE(rig->log.filter("Call recieved").size(), 2);
    QVERIFY(EngineProbe(rig->engine).callOutTimer()->isActive());
}

void TstCaller::reportInGrace() {
    // After a page, calls are ignored in the grace period, and so are their callers.
    auto rig = callerIdRig(QStringLiteral("5"));
    rig->modem.setCallerId(CallerIdFormat::Us, "5551234", "JOHN");
    call(*rig, 1);
    rig->seconds(30);
    QVERIFY(EngineProbe(rig->engine).inGrace());
    const qsizetype logged = rig->log.size();
    rig->seconds(10);
    call(*rig, 2);
    QCOMPARE(rig->log.size(), logged);
}

QTEST_MAIN(TstCaller)
#include "tst_caller.moc"
