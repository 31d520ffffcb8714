// The page sequence (and the modem test's beside it): commands, timings,
// messages, log and failures.
#include "support/rig.h"

#include "engine/formats.h"

#include <QSignalSpy>
#include <QtTest>

using namespace klaxor;
using namespace klaxor::test;
using namespace Qt::StringLiterals;

namespace {
const QStringList kDefaultPage{"ATDT0;", "ATDT1#;", "ATH;"};
}

class TstPage : public QObject {
    Q_OBJECT
private slots:
    void schedule_data();
    void schedule();
    void engineWakesOncePerSecondAtMost_data();
    void engineWakesOncePerSecondAtMost();
    void messages_data();
    void messages();
    void failures_data();
    void failures();
    void retrySucceedsWithSameMessage();
    void lateOkAfterTimeoutIsIgnored();
    void splitReply();
    void staleTextAtSecondWait_data();
    void staleTextAtSecondWait();
    void invalidDialStrings_data();
    void invalidDialStrings();
    void hangUpConfirmed_data();
    void hangUpConfirmed();
    void statusFollowsTheCycle_data();
    void statusFollowsTheCycle();
    void pageDuringAPageGoesOn_data();
    void pageDuringAPageGoesOn();
};

void TstPage::schedule_data() {
    QTest::addColumn<bool>("isTest");  // the File menu's Test, else a page
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("pound");
    QTest::addColumn<QString>("pageSeconds");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<qint64>("pauseMs");   // from the number's "OK" to the message, or to hanging up
    QTest::addColumn<qint64>("listenMs");  // from "ATH;" until calls are heard again
    QTest::addColumn<QStringList>("logged");

    const QStringList paged{u"Klaxor paging out"_s + QString(7, u' '), u"Klaxor hanging up"_s + QString(6, u' ')};
    const QStringList tested{u"Klaxor tested"_s + QString(16, u' ')};
    const QStringList phoneCall{u"ATDT0;"_s, u"ATH;"_s};
    QTest::newRow("page, pager") << false << u"0"_s << u"1"_s << u"10"_s << kDefaultPage << 10'001ll << 3001ll << paged;
    // The hang-up seconds after "ATH;" in phone mode.
    QTest::newRow("page, phone") << false << u"1"_s << u"1"_s << u"10"_s << phoneCall << 10'001ll << 5001ll << paged;
    // The test waits ten seconds whatever the page seconds say.
    QTest::newRow("test, pager") << true << u"0"_s << u"1"_s << u"40"_s
                                 << QStringList{u"ATDT0;"_s, u"ATDT123#;"_s, u"ATH;"_s} << 10'001ll << 3001ll << tested;
    QTest::newRow("test, pager, without #")
        << true << u"0"_s << u"0"_s << u"40"_s << QStringList{u"ATDT0;"_s, u"ATDT123;"_s, u"ATH;"_s} << 10'001ll
        << 3001ll << tested;
    QTest::newRow("test, phone") << true << u"1"_s << u"1"_s << u"40"_s << phoneCall << 0ll << 5001ll << tested;
}

void TstPage::schedule() {
    QFETCH(bool, isTest);
    QFETCH(QString, phone);
    QFETCH(QString, pound);
    QFETCH(QString, pageSeconds);
    QFETCH(QStringList, sent);
    QFETCH(qint64, pauseMs);
    QFETCH(qint64, listenMs);
    QFETCH(QStringList, logged);
    const bool phoneMode = phone == u"1";
    auto rig = Rig::ready({{"phone", phone}, {"pound", pound}, {"pagesecs", pageSeconds}});
    rig->modem.setDialDelayMs(1500);
    if (isTest)
        rig->engine.test();
    else
        rig->engine.page();
    rig->clock.settle();
    QVERIFY(!rig->engine.watchesCalls());
    QCOMPARE(rig->engine.phase(), isTest ? Engine::Phase::Waiting : Engine::Phase::Paging);
    QCOMPARE(rig->commands(), QStringList{u"ATDT0;"_s});
    if (isTest) QCOMPARE(rig->statuses.first(), u"Testing...."_s);
    QCOMPARE(rig->log.size(), isTest ? 1 : 0);

    rig->seconds(1.5);  // the modem's "OK" to the number
    const qint64 firstOk = rig->clock.elapsedMs();
    if (isTest && phoneMode) {
        QCOMPARE(rig->engine.status(), u"Hanging Up...."_s);
        QVERIFY(!rig->statuses.contains(u"About to Page...."_s));
    } else {
        QCOMPARE(rig->engine.status(), u"About to Page...."_s);
    }
    QCOMPARE(rig->log.size(), 1);
    QVERIFY(rig->log[0].startsWith(logged[0]));

    // Strictly more than the pause: the message, or hanging up.
    if (pauseMs > 0) {
        rig->clock.advance(pauseMs - 1);
        QCOMPARE(rig->commands().size(), 1);
        QCOMPARE(rig->engine.status(), u"About to Page...."_s);
        rig->clock.advance(1);
    }
    if (phoneMode) {
        QCOMPARE(rig->commands().size(), 1);
    } else {
        QCOMPARE(rig->commands(), sent.mid(0, 2));
        QCOMPARE(rig->commandAt(1) - firstOk, pauseMs);
        rig->seconds(1.5);  // the message's "OK"
    }
    const qint64 hangingUp = rig->clock.elapsedMs();
    QCOMPARE(rig->engine.status(), u"Hanging Up...."_s);
    QCOMPARE(rig->log.size(), logged.size());  // hanging up is logged before the pause
    QVERIFY(rig->log.last().startsWith(logged.last()));

    rig->clock.advance(3000);
    QCOMPARE(rig->commands().size(), sent.size() - 1);
    rig->clock.advance(1);
    QCOMPARE(rig->commands(), sent);
    QCOMPARE(rig->commandAt(int(sent.size()) - 1) - hangingUp, 3001);
    // The test holds the line until its hang-up is done: it says so.
    QCOMPARE(rig->engine.status(), u"Hanging Up...."_s);

    // Deaf until the hang-up's answer has been dropped; then grace after a page.
    rig->clock.advance(listenMs - 1);
    QVERIFY(!rig->engine.watchesCalls());
    QCOMPARE(rig->engine.status(), u"Hanging Up...."_s);
    QCOMPARE(rig->engine.phase(), isTest ? Engine::Phase::Waiting : Engine::Phase::Paging);
    rig->clock.advance(1);
    QCOMPARE(rig->engine.watchesCalls(), isTest);
    QCOMPARE(rig->engine.phase(), isTest ? Engine::Phase::Waiting : Engine::Phase::Grace);
    QCOMPARE(rig->engine.status(), isTest ? u"Waiting for next call."_s : u"Hanging Up...."_s);
    QVERIFY(!rig->lineBusy());
    // A page keys the count's first message; a test or a phone keys none.
    const QList<Event> paged = rig->eventsNamed(u"paged");
    QCOMPARE(paged.size(), isTest ? 0 : 1);
    if (!isTest) QCOMPARE(paged[0].message, phoneMode ? QString() : pound == u"1" ? u"1#"_s : u"1"_s);
    QCOMPARE(rig->log.size(), logged.size());
    QCOMPARE(rig->commands(), sent);
}

void TstPage::engineWakesOncePerSecondAtMost_data() {
    QTest::addColumn<QString>("pageSeconds");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QStringList>("sent");
    QTest::newRow("defaults") << "10"
                              << "0" << kDefaultPage;
    QTest::newRow("fractional page seconds") << "2.3"
                                             << "0" << kDefaultPage;
    QTest::newRow("phone mode") << "2.3"
                                << "1" << QStringList{"ATDT0;", "ATH;"};
}

void TstPage::engineWakesOncePerSecondAtMost() {
    // From before the call to the end of grace the countdowns and pauses
    // keep their own step: the engine wakes once a second at most (the
    // clock box's wall clock is the windows').
    QFETCH(QString, pageSeconds);
    QFETCH(QString, phone);
    QFETCH(QStringList, sent);
    auto rig = Rig::ready({{"callout", "3"}, {"grace", "1"}, {"pagesecs", pageSeconds}, {"phone", phone}});
    rig->modem.setDialDelayMs(1300);
    rig->clock.setWallClock(QDateTime(QDate(2026, 12, 22), QTime(9, 3, 41, 700)));
    QList<qint64> wakes;
    rig->clock.setWatch([&](const Timer *t) {
        for (const QObject *o = t; o; o = o->parent())
            if (o == &rig->engine || o == &rig->wiring.modem) {
                const qint64 now = rig->clock.elapsedMs();
                if (wakes.isEmpty() || wakes.last() != now) wakes.append(now);
                return;
            }
    });
    rig->seconds(2.45);
    rig->ring();
    rig->seconds(100);  // the page and the minute of grace
    QCOMPARE(rig->commands(), sent);
    QCOMPARE(rig->engine.status(), QString("Waiting for next call."));

    for (int i = 1; i < wakes.size(); ++i)
        QVERIFY2(wakes[i] - wakes[i - 1] >= 1000,
                 qPrintable(QStringLiteral("%1 ms after %2").arg(wakes[i] - wakes[i - 1]).arg(wakes[i - 1])));
}

void TstPage::messages_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QTime>("at");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("pound");
    QTest::addColumn<QString>("transnum");
    QTest::addColumn<QStringList>("keyed");  // first and second page of a run

    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale de(QLocale::German, QLocale::Germany);
    const QTime nine(9, 5, 7);
    QTest::newRow("counter") << us << nine << "0"
                             << "1"
                             << "0" << QStringList{"1#", "2#"};
    QTest::newRow("counter without #") << us << nine << "0"
                                       << "0"
                                       << "0" << QStringList{"1", "2"};
    QTest::newRow("time 12-hour") << us << nine << "1"
                                  << "1"
                                  << "0" << QStringList{"0905#", "0905#"};
    QTest::newRow("time 12-hour noon") << us << QTime(12, 34, 56) << "1"
                                       << "0"
                                       << "0" << QStringList{"1234", "1234"};
    // What goes to the modem is ASCII digits, whatever digits the clock shows.
    QTest::newRow("time Persian digits") << QLocale(QLocale::Persian, QLocale::Iran) << nine << "1"
                                         << "1"
                                         << "0" << QStringList{"0905#", "0905#"};
    QTest::newRow("time 12-hour, hour first") << QLocale(QLocale::Korean, QLocale::SouthKorea) << QTime(21, 5, 7) << "1"
                                              << "0"
                                              << "0" << QStringList{"0905", "0905"};
    QTest::newRow("time 24-hour") << de << QTime(13, 5, 7) << "1"
                                  << "1"
                                  << "0" << QStringList{"1305#", "1305#"};
    QTest::newRow("number") << us << nine << "2"
                            << "0"
                            << "0" << QStringList{"0", "0"};
    QTest::newRow("number with #") << us << nine << "2"
                                   << "1"
                                   << "4711" << QStringList{"4711#", "4711#"};
    QTest::newRow("empty number with #") << us << nine << "2"
                                         << "1"
                                         << "" << QStringList{"#", "#"};
    QTest::newRow("none selected") << us << nine << "-1"
                                   << "1"
                                   << "0" << QStringList{"", ""};
}

void TstPage::messages() {
    QFETCH(QLocale, locale);
    QFETCH(QTime, at);
    QFETCH(QString, method);
    QFETCH(QString, pound);
    QFETCH(QString, transnum);
    QFETCH(QStringList, keyed);
    auto rig = Rig::ready({{"method", method}, {"pound", pound}, {"transnum", transnum}}, locale);
    // Each page starts a second after the clock reads `at`.
    for (const QString &message : keyed) {
        rig->clock.setWallClock(QDateTime(QDate(2026, 12, 22), at).addSecs(-10));
        rig->modem.clearCommands();
        rig->engine.page();
        rig->clock.settle();
        rig->seconds(20);
        QCOMPARE(rig->commands(), (QStringList{"ATDT0;", "ATDT" + message + ";", "ATH;"}));
        rig->seconds(1200);  // through the grace period
        QCOMPARE(rig->engine.phase(), Engine::Phase::Waiting);
    }
}

void TstPage::failures_data() {
    QTest::addColumn<QByteArray>("code");  // empty: the modem says nothing
    QTest::addColumn<bool>("onKeying");
    QTest::addColumn<QString>("reason");
    for (const char *code : {"ERROR", "BUSY", "NO CARRIER", "NO DIALTONE", "NO ANSWER"})
        QTest::addRow("%s", code) << QByteArray(code) << false << QString(code);
    QTest::newRow("silence") << QByteArray() << false << "no reply";
    QTest::newRow("error on keying") << QByteArray("ERROR") << true << "ERROR";
}

void TstPage::failures() {
    QFETCH(QByteArray, code);
    QFETCH(bool, onKeying);
    QFETCH(QString, reason);
    auto rig = Rig::ready();
    for (int i = 0; i < Engine::kAttempts; ++i) {
        if (onKeying) rig->modem.queueResult("OK");
        rig->modem.queueResult(code);
    }
    rig->ring();
    rig->seconds(210);
    const qint64 replyWait = code.isEmpty() ? 60'000 : 0;
    const qint64 before = onKeying ? 10'001 : 0;

    for (int attempt = 1; attempt <= Engine::kAttempts; ++attempt) {
        const int first = int(rig->commands().lastIndexOf("ATDT0;"));
        QCOMPARE(rig->commands().at(first), QString("ATDT0;"));
        rig->clock.advance(before + replyWait);
        const QStringList sent = rig->commands().mid(first);
        QCOMPARE(sent.last(), QString("ATH;"));  // hung up at once
        QCOMPARE(rig->modem.commands().last().atMs - rig->commandAt(first), before + replyWait);
        QVERIFY2(rig->log.last().startsWith("Page failed (" + reason + ")"),
                 qPrintable(rig->log.join("\n") + rig->commands().join(",") + QString::number(rig->clock.elapsedMs())));
        // The last attempt gives up at once; the status waits for the hang-up.
        QCOMPARE(rig->engine.phase(), attempt < Engine::kAttempts ? Engine::Phase::Paging : Engine::Phase::Waiting);
        if (attempt < Engine::kAttempts) {
            QCOMPARE(rig->engine.status(), "Page failed: " + reason + ". Retrying in 30 Seconds.");
            rig->clock.advance(Engine::kRetryMs);
        }
    }
    QCOMPARE(rig->engine.status(), "Page failed: " + reason + ".");
    // Ready again once the modem's answer to the hang-up has been dropped,
    // so that answer is not taken for a call.
    rig->clock.advance(3001);
    QCOMPARE(rig->engine.status(), QString("Waiting for Call."));
    QVERIFY(rig->log.last().startsWith("Page failed"));
    QCOMPARE(rig->engine.phase(), Engine::Phase::Waiting);
    QVERIFY(rig->engine.watchesCalls());
    const int sent = rig->modem.commands().size();
    rig->seconds(60);
    QCOMPARE(rig->modem.commands().size(), sent);  // no fourth attempt

    // The next call is acted on.
    rig->ring();
    QVERIFY(rig->log.last().startsWith("Call recieved"));
    rig->seconds(210);
    QCOMPARE(rig->modem.commands().size(), sent + 1);
}

void TstPage::retrySucceedsWithSameMessage() {
    auto rig = Rig::ready();
    rig->modem.queueResult("OK");
    rig->modem.queueResult("NO CARRIER");  // the keying fails once
    rig->engine.page();
    rig->clock.settle();
    rig->seconds(11);
    QCOMPARE(rig->commands(), (QStringList{"ATDT0;", "ATDT1#;", "ATH;"}));
    rig->seconds(30);
    rig->seconds(20);
    QCOMPARE(rig->commands(), (QStringList{"ATDT0;", "ATDT1#;", "ATH;", "ATDT0;", "ATDT1#;", "ATH;"}));
    // The retry keys the same message: the count went up once.
    QCOMPARE(rig->eventsNamed(u"paged").last().message, u"1#"_s);
    QCOMPARE(rig->engine.phase(), Engine::Phase::Grace);
}

void TstPage::lateOkAfterTimeoutIsIgnored() {
    auto rig = Rig::ready();
    rig->modem.queueResult("");
    rig->engine.page();
    rig->clock.settle();
    rig->seconds(60);
    QVERIFY(rig->log.last().startsWith("Page failed (no reply)"));
    const int lines = rig->log.size();
    rig->modem.sendRaw("\r\nOK\r\n");  // the modem wakes up too late
    rig->clock.settle();
    rig->seconds(20);
    QCOMPARE(rig->log.size(), lines);
    QCOMPARE(rig->commands(), (QStringList{"ATDT0;", "ATH;"}));
    // The retry flushes what came late and waits for an answer of its own.
    rig->seconds(10);
    QCOMPARE(rig->commands().size(), 3);
}

void TstPage::splitReply() {
    auto rig = Rig::ready();
    rig->modem.setSplitReplies(100);
    rig->modem.setEcho(false);
    rig->engine.page();
    rig->clock.settle();
    // "\r\nOK\r\n" one byte at a time: the O and the K arrive apart.
    bool sawOAlone = false;
    for (int step = 0; step < 10 && rig->log.isEmpty(); ++step) {
        if (rig->modem.scheduledBytes() == 3) {  // "K\r\n" still to come
            sawOAlone = true;
            QVERIFY(rig->log.isEmpty());
        }
        rig->clock.advance(100);
    }
    QVERIFY(sawOAlone);
    QCOMPARE(rig->log.size(), 1);
    QCOMPARE(rig->modem.scheduledBytes(), 2);
}

void TstPage::staleTextAtSecondWait_data() {
    QTest::addColumn<QByteArray>("stale");
    QTest::addColumn<bool>("endsWait");
    QTest::newRow("line end") << QByteArray("\r\n") << false;
    QTest::newRow("an OK") << QByteArray("OK\r\n") << true;
}

void TstPage::staleTextAtSecondWait() {
    QFETCH(QByteArray, stale);
    QFETCH(bool, endsWait);
    auto rig = Rig::ready();
    rig->modem.queueResult("OK");
    rig->modem.queueResult("");  // the message dial gets no answer
    rig->engine.page();
    rig->clock.settle();
    rig->seconds(5);
    rig->modem.sendRaw(stale);
    rig->seconds(5.001);
    QCOMPARE(rig->commands().size(), 2);
    rig->clock.advance(10);
    QCOMPARE(rig->engine.status(), endsWait ? QString("Hanging Up....") : QString("About to Page...."));
}

void TstPage::invalidDialStrings_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QString>("retry");  // what the retry keys once the number is mended
    QTest::newRow("number with ;") << "number"
                                   << "0;ATZ" << QStringList{"ATH;"} << "ATDT7#;";
    QTest::newRow("number with carriage return") << "number"
                                                 << "0\rATZ" << QStringList{"ATH;"} << "ATDT7#;";
    QTest::newRow("number with letters") << "number"
                                         << "call me" << QStringList{"ATH;"} << "ATDT7#;";
    // The retry keeps its call's message, so it fails the same way.
    QTest::newRow("message with ;") << "transnum"
                                    << "1;ATH" << QStringList{"ATDT0;", "ATH;"} << "";
}

void TstPage::invalidDialStrings() {
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QStringList, sent);
    QFETCH(QString, retry);
    auto rig = Rig::ready({{"method", "2"}, {key, value}});
    rig->engine.page();
    rig->clock.settle();
    rig->seconds(11);
    QCOMPARE(rig->commands(), sent);
    QVERIFY(rig->log.last().startsWith("Page failed (invalid number)"));
    QCOMPARE(rig->engine.status(), QString("Page failed: invalid number. Retrying in 30 Seconds."));
    // Mended in the open dialog before the retry: the retry pages.
    rig->live.edit([&](LiveSettings &l) { l.number = "0"; });
    rig->live.edit([&](LiveSettings &l) { l.transmitNumber = "7"; });
    rig->seconds(30);
    rig->seconds(11);
    if (retry.isEmpty())
        QCOMPARE(rig->commands().count("ATDT0;"), 2);
    else
        QVERIFY(rig->commands().contains(retry));
}

void TstPage::hangUpConfirmed_data() {
    QTest::addColumn<QStringList>("answers");  // to each "ATH;": OK, ERROR or nothing
    QTest::addColumn<int>("unconfirmed");
    QTest::newRow("OK") << QStringList{"OK"} << 0;
    QTest::newRow("ERROR, then OK") << QStringList{"ERROR", "OK"} << 1;
    QTest::newRow("nothing, then OK") << QStringList{"", "OK"} << 1;
    QTest::newRow("ERROR twice") << QStringList{"ERROR", "ERROR"} << 2;
    QTest::newRow("nothing twice") << QStringList{"", ""} << 2;
}

void TstPage::hangUpConfirmed() {
    QFETCH(QStringList, answers);
    QFETCH(int, unconfirmed);
    auto rig = Rig::ready();
    int hangUps = 0;
    QObject::connect(&rig->modem, &sim::SimModem::commandReceived, [&](const sim::SimModem::Command &c) {
        if (c.text != "ATH;") return;
        const QString answer = answers.value(hangUps++, u"OK"_s);
        rig->modem.setSilent(answer != u"OK");
        if (answer == u"ERROR") rig->modem.sendRaw("\r\nERROR\r\n");
    });
    QSignalSpy reopened(&rig->comm, &ModemPort::opened);
    rig->engine.page();
    rig->seconds(20);
    rig->modem.setSilent(false);
    QCOMPARE(rig->log.filter("Hang-up not confirmed").size(), unconfirmed);
    QCOMPARE(rig->commands().count("ATH;"), qMin(unconfirmed + 1, 2));
    // Twice unconfirmed: the port is closed and opened again, which drops DTR.
    QCOMPARE(reopened.size(), unconfirmed == 2 ? 1 : 0);
    QVERIFY(rig->comm.isOpen());
    QVERIFY(rig->engine.isListening());
    // The cycle goes on.
    QCOMPARE(rig->engine.phase(), Engine::Phase::Grace);
    QVERIFY(rig->log.filter("Page failed").isEmpty());
}

void TstPage::statusFollowsTheCycle_data() {
    QTest::addColumn<QString>("command");  // given during the cycle
    QTest::addColumn<double>("at");        // seconds after the page began
    QTest::addColumn<QString>("shown");    // the status when grace has ended
    QTest::newRow("enable while the dial is on the line") << "enable" << 2.0 << "Waiting for next call.";
    QTest::newRow("suspend in grace") << "suspend" << 30.0 << "Klaxor! Suspended!";
}

void TstPage::statusFollowsTheCycle() {
    QFETCH(QString, command);
    QFETCH(double, at);
    QFETCH(QString, shown);
    auto rig = Rig::ready({{"grace", "1"}});
    rig->engine.page();
    rig->seconds(at);
    if (command == u"enable")
        rig->engine.enable();
    else
        rig->engine.suspend();
    rig->seconds(100);
    QCOMPARE(rig->engine.phase(), Engine::Phase::Waiting);
    QCOMPARE(rig->engine.status(), shown);
    QCOMPARE(rig->engine.isSuspended(), command == u"suspend");
    // Never "Waiting for Call." while the cycle ran.
    QVERIFY(!rig->statuses.contains(u"Waiting for Call."_s));
}

void TstPage::pageDuringAPageGoesOn_data() {
    QTest::addColumn<qint64>("againAtMs");  // from the first page
    QTest::newRow("dialling") << 500ll;
    QTest::newRow("page seconds") << 5'000ll;
    QTest::newRow("hanging up") << 13'000ll;
}

// A page asked for while one holds the line neither begins it again nor
// counts its attempt anew.
void TstPage::pageDuringAPageGoesOn() {
    QFETCH(qint64, againAtMs);
    auto rig = Rig::ready();
    rig->engine.page();
    rig->clock.settle();
    rig->clock.advance(againAtMs);
    rig->engine.page();
    rig->clock.settle();
    rig->seconds(60);
    QCOMPARE(rig->commands(), (QStringList{"ATDT0;", "ATDT1#;", "ATH;"}));
    QCOMPARE(rig->engine.phase(), Engine::Phase::Grace);
    const QList<Event> paged = rig->eventsNamed(u"paged");
    QCOMPARE(paged.size(), 1);
    QCOMPARE(paged[0].attempt, 1);
    QCOMPARE(rig->eventsNamed(u"page").size(), 1);
}

QTEST_MAIN(TstPage)
#include "tst_page.moc"
