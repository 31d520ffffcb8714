// A cellular modem through the whole wiring over the simulated cellular
// modem: +CRING and RING are calls, a status report the modem sends by
// itself is none, and the caller comes from +CLIP with its CLI validity; the
// page on the line the settings choose, and on the fallback line when the
// first fails its last attempt.
#include "support/rig.h"

#include <QtTest>

using namespace klaxor;
using namespace klaxor::test;
using namespace Qt::StringLiterals;

class TstCellularCalls : public QObject {
    Q_OBJECT
private slots:
    void linesHeard_data();
    void linesHeard();
    void toldAndShown();
    void pagedOn_data();
    void pagedOn();
};

namespace {

// Set up as a cellular modem, waiting for a call.
std::unique_ptr<Rig> cellularRig(const sim::CellularConfig &config = {}, Settings more = {}) {
    auto rig = std::make_unique<Rig>();
    rig->modem.setCellular(config);
    more.append({{"cellular", "1"}, {"callerid", "1"}, {"probe", "0"}});
    rig->start(more);
    rig->clock.advanceUntil(
        [&r = *rig] { return r.wiring.cellular.state() == CellularLine::State::Ready && r.wiring.cellular.health(); },
        60'000);
    rig->seconds(5);
    return rig;
}

}  // namespace

void TstCellularCalls::linesHeard_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("call");
    QTest::addColumn<QString>("caller");  // the "caller" event's, when a call
    QTest::newRow("+CRING with a caller")
        << QByteArray("\r\n+CRING: VOICE\r\n\r\n+CLIP: \"07700900123\",129,,,\"Jane\",0\r\n") << true << "07700900123";
    QTest::newRow("withheld: validity 1, no number")
        << QByteArray("\r\n+CRING: VOICE\r\n\r\n+CLIP: \"\",128,,,,1\r\n") << true << "private";
    QTest::newRow("withheld though a number is sent")
        << QByteArray("\r\n+CRING: VOICE\r\n\r\n+CLIP: \"07700900123\",129,,,,1\r\n") << true << "private";
    QTest::newRow("not passed on: validity 2")
        << QByteArray("\r\n+CRING: VOICE\r\n\r\n+CLIP: \"\",128,,,,2\r\n") << true << "unavailable";
    QTest::newRow("a plain RING") << QByteArray("\r\nRING\r\n") << true << QString();
    QTest::newRow("registration report") << QByteArray("\r\n+CREG: 2\r\n") << false << QString();
    QTest::newRow("a text arrived") << QByteArray("\r\n+CMTI: \"SM\",1\r\n") << false << QString();
    QTest::newRow("the SIM came up") << QByteArray("\r\nSMS Ready\r\n") << false << QString();
    QTest::newRow("a vendor's report") << QByteArray("\r\n^RSSI: 14\r\n") << false << QString();
}

void TstCellularCalls::linesHeard() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, call);
    QFETCH(QString, caller);
    auto rig = cellularRig();
    QCOMPARE(rig->wiring.channel.personality(), Personality::Cellular);
    rig->events.clear();
    rig->modem.sendRaw(bytes);
    rig->seconds(10);
    QCOMPARE(rig->engine.state() == Engine::State::CountingDown, call);
    QCOMPARE(rig->eventsNamed(u"call").size(), call ? 1 : 0);
    if (!caller.isEmpty()) {
        QCOMPARE(rig->eventsNamed(u"caller").size(), 1);
        QCOMPARE(rig->eventsNamed(u"caller").front().caller, caller);
    }
    QVERIFY(rig->eventsNamed(u"not-a-call").isEmpty());
}

void TstCellularCalls::toldAndShown() {
    sim::CellularConfig config;
    config.signal = 14;
    auto rig = cellularRig(config);
    QCOMPARE(rig->wiring.cellular.healthText().source(), QString("Network: home, signal 2/4 (-85 dBm)"));
    QCOMPARE(rig->wiring.cellular.networkWord(), QString("home"));
}

void TstCellularCalls::pagedOn_data() {
    QTest::addColumn<bool>("voice");  // the modem's
    QTest::addColumn<QString>("pageline");
    QTest::addColumn<QString>("fallbackline");
    QTest::addColumn<int>("dials");  // voice dials the modem got
    QTest::addColumn<int>("texts");
    QTest::addColumn<QStringList>("words");  // the page's events, in order
    const QStringList voicePaged{"page", "paged", "hung-up"};
    QTest::newRow("a voice page") << true << "modem" << QString() << 1 << 0 << voicePaged;
    QTest::newRow("a text page") << true << "sms" << QString() << 0 << 1 << QStringList{"page", "paged"};
    QTest::newRow("a data-only stick, no fallback")
        << false << "modem" << QString() << 3 << 0
        << QStringList{"page-failed", "page-failed", "page-failed", "gave-up"};
    QTest::newRow("a data-only stick, falling back to a text")
        << false << "modem"
        << "sms" << 3 << 1 << QStringList{"page-failed", "page-failed", "page", "page", "paged"};
}

void TstCellularCalls::pagedOn() {
    QFETCH(bool, voice);
    QFETCH(QString, pageline);
    QFETCH(QString, fallbackline);
    QFETCH(int, dials);
    QFETCH(int, texts);
    QFETCH(QStringList, words);
    sim::CellularConfig config;
    config.voice = voice;
    config.answerMs = 2'000;
    auto rig = cellularRig(config, {{"callout", "5"},
                                    {"pagesecs", "1"},
                                    {"number", "+447700900111"},
                                    {"smsnumber", "+447700900123"},
                                    {"pageline", pageline},
                                    {"fallbackline", fallbackline}});
    rig->events.clear();
    rig->modem.sendRaw("\r\n+CRING: VOICE\r\n\r\n+CLIP: \"07700900999\",129,,,\"Jane\",0\r\n");
    rig->seconds(300);
    QStringList got;
    for (const Event &e : std::as_const(rig->events))
        if (e.word.startsWith(u"page") || e.word == u"gave-up" || e.word == u"hung-up") got.append(e.word);
    QStringList all;
    for (const Event &e : std::as_const(rig->events)) all.append(e.word + u' ' + e.text);
    QVERIFY2(got == words, qPrintable(all.join(u'\n')));
    int voiceDials = 0;
    for (const auto &c : rig->modem.commands())
        if (c.text.startsWith("ATD")) ++voiceDials;
    QCOMPARE(voiceDials, dials);
    QCOMPARE(rig->modem.smsSent().size(), texts);
    if (!fallbackline.isEmpty()) {
        const QList<Event> pages = rig->eventsNamed(u"page");
        QCOMPARE(pages.first().text, u"Page failed on modem (+CME ERROR: 4 (operation not supported)): paging on sms");
    }
    QCOMPARE(rig->engine.state(), words.contains("paged") ? Engine::State::Grace : Engine::State::Waiting);
    // The history says which line carried it.
    if (texts > 0) {
        QVERIFY(rig->eventsNamed(u"paged").front().text.startsWith(u"Text sent: "));
        // The caller and the message in the text, as the template puts them.
        QVERIFY2(QRegularExpression(u"^Klaxor: call from 07700900999 Jane at \\d\\d?:\\d\\d( [AP]M)? \\(page 1\\)$"_s)
                     .match(rig->wiring.sms.lastText())
                     .hasMatch(),
                 qPrintable(rig->wiring.sms.lastText()));
    }
}

QTEST_GUILESS_MAIN(TstCellularCalls)
#include "tst_cellularcalls.moc"
