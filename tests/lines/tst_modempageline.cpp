// The modem as a page line, over a port with no device: what each order
// dials and keys, the steps it tells, how it ends (the reason as a code, a
// page made before what failed), the hang-up after a failure, and a release
// that frees the line at once.
#include "core/messages.h"
#include "lines/modem/modempageline.h"
#include "support/fakeport.h"
#include "support/virtualclock.h"

#include <QtTest>

using namespace klaxor;
using namespace klaxor::test;
using namespace Qt::StringLiterals;

using Kind = PageOrder::Kind;
using Reason = PageResult::Reason;
using Step = PageLine::Step;

// Lets PageOrder travel in a QVariant, which the test table's column and QFETCH need. The macro
// specialises a Qt template, so it has to stand outside any namespace.
Q_DECLARE_METATYPE(PageOrder)

class TstModemPageLine : public QObject {
    Q_OBJECT
private slots:
    void orders_data();
    void orders();
    void refusedWhileBusy();
};

namespace {

// The pause is fixed at 2 s, which the rows released at 1000 ms rely on. Ringing defaults to 0 as
// only the phone row needs it.
PageOrder order(Kind kind, const QString &number, const QString &message = {}, double ringSeconds = 0) {
    PageOrder o;
    o.kind = kind;
    o.number = number;
    o.message = message;
    o.pauseSeconds = 2;
    o.ringSeconds = ringSeconds;
    return o;
}

QString stepName(Step step) {
    switch (step) {
    case Step::Dialling: return u"dial"_s;
    case Step::Answered: return u"answered"_s;
    case Step::Made: return u"made"_s;
    case Step::HangingUp: return u"hang-up"_s;
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
    // when a step is added and not named here.
    return {};
}

}  // namespace

void TstModemPageLine::orders_data() {
    QTest::addColumn<PageOrder>("order");
    QTest::addColumn<QString>("maker");        // what the message maker gives; empty: none set
    // Matched by position: the first text answers the first command, and so on. An empty text, or
    // running past the end of the list, leaves the command unanswered.
    QTest::addColumn<QStringList>("replies");  // the modem's answer to each command in turn; "": none
    QTest::addColumn<qint64>("releaseAtMs");   // release() then; -1: never
    QTest::addColumn<QStringList>("sent");     // the commands, "" for a lone carriage return
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("reason");  // PageResult::Reason
    // False in each row, even where the steps hold "made"; whether the page succeeded is read from
    // the reason, None.
    QTest::addColumn<bool>("made");

    const QString n = u"5551234"_s;
    const PageOrder message = order(Kind::Message, n, u"42#"_s);
    // Dialling, keying and hanging up are three commands with one OK each. Answered is told after
    // the first, made after the second.
    QTest::newRow("message") << message << QString() << QStringList{"OK", "OK", "OK"} << qint64(-1)
                             << QStringList{"ATDT5551234;", "ATDT42#;", "ATH;"}
                             << QStringList{"dial", "answered", "made", "hang-up"} << int(Reason::None) << false;
    // The order's own message is empty and the maker's 0930 is what gets keyed after the dial.
    QTest::newRow("message made as it is keyed")
        << order(Kind::Message, n) << u"0930"_s << QStringList{"OK", "OK", "OK"} << qint64(-1)
        << QStringList{"ATDT5551234;", "ATDT0930;", "ATH;"} << QStringList{"dial", "answered", "made", "hang-up"}
        << int(Reason::None) << false;
    // One second of ringing and no keying, hence two commands; the page is still told as answered
    // and made.
    QTest::newRow("phone") << order(Kind::Phone, n, {}, 1) << QString() << QStringList{"OK", "OK"} << qint64(-1)
                           << QStringList{"ATDT5551234;", "ATH;"} << QStringList{"dial", "answered", "made", "hang-up"}
                           << int(Reason::None) << false;
    // A maker is set, but a test keys the message it was given: 123# goes out and the maker's text
    // must not.
    QTest::newRow("test") << order(Kind::Test, n, u"123#"_s) << u"never keyed"_s << QStringList{"OK", "OK", "OK"}
                          << qint64(-1) << QStringList{"ATDT5551234;", "ATDT123#;", "ATH;"}
                          << QStringList{"dial", "answered", "made", "hang-up"} << int(Reason::None) << false;
    // Neither answered nor made is told, as this order only dials and hangs up.
    QTest::newRow("phone test") << order(Kind::PhoneTest, n) << QString() << QStringList{"OK", "OK"} << qint64(-1)
                                << QStringList{"ATDT5551234;", "ATH;"} << QStringList{"dial", "hang-up"}
                                << int(Reason::None) << false;
    // A failure hangs up at once, and the line is freed after it.
    QTest::newRow("busy") << message << QString() << QStringList{"BUSY", "OK"} << qint64(-1)
                          << QStringList{"ATDT5551234;", "ATH;"} << QStringList{"dial"} << int(Reason::Busy) << false;
    QTest::newRow("no dial tone") << message << QString() << QStringList{"NO DIALTONE", "OK"} << qint64(-1)
                                  << QStringList{"ATDT5551234;", "ATH;"} << QStringList{"dial"}
                                  << int(Reason::NoDialTone) << false;
    QTest::newRow("refused") << message << QString() << QStringList{"ERROR", "OK"} << qint64(-1)
                             << QStringList{"ATDT5551234;", "ATH;"} << QStringList{"dial"} << int(Reason::Refused)
                             << false;
    // The dial gets no reply at all, so the line's own time limit has to end it within the 120 s
    // the test runs.
    QTest::newRow("no answer in time") << message << QString() << QStringList{"", "OK"} << qint64(-1)
                                       << QStringList{"ATDT5551234;", "ATH;"} << QStringList{"dial"}
                                       << int(Reason::NoReply) << false;
    // The second reply belongs to the keying command, so the call was answered but made is never
    // told. The modem is still told to hang up.
    QTest::newRow("dropped on keying") << message << QString() << QStringList{"OK", "NO CARRIER", "OK"} << qint64(-1)
                                       << QStringList{"ATDT5551234;", "ATDT42#;", "ATH;"}
                                       << QStringList{"dial", "answered"} << int(Reason::NoCarrier) << false;
    // A semicolon ends the dial string and what follows would be read as another command, so
    // nothing of this number is sent. The dial step has been told by then, and the hang-up still
    // goes out.
    QTest::newRow("number not dialled") << order(Kind::Message, u"0;ATZ"_s, u"1"_s) << QString() << QStringList{"OK"}
                                        << qint64(-1) << QStringList{"ATH;"} << QStringList{"dial"}
                                        << int(Reason::InvalidNumber) << false;
    // The same check on the message comes after the dial, with the call already up; the ATH; is
    // what ends that call.
    QTest::newRow("message not keyed") << order(Kind::Message, n, u"1;ATH"_s) << QString() << QStringList{"OK", "OK"}
                                       << qint64(-1) << QStringList{"ATDT5551234;", "ATH;"}
                                       << QStringList{"dial", "answered"} << int(Reason::InvalidNumber) << false;
    // Made, then the hang-up unconfirmed: the page counts as made.
    QTest::newRow("hang-up unanswered") << message << QString() << QStringList{"OK", "OK", "ERROR", "ERROR"}
                                        << qint64(-1) << QStringList{"ATDT5551234;", "ATDT42#;", "ATH;", "ATH;"}
                                        << QStringList{"dial", "answered", "made", "hang-up"} << int(Reason::None)
                                        << false;
    // Released: a dial still unanswered is ended by a carriage return first.
    QTest::newRow("released while dialling")
        << message << QString() << QStringList{"", "OK", "OK"} << qint64(1000)
        << QStringList{"ATDT5551234;", "", "ATH;"} << QStringList{"dial"} << int(Reason::Cancelled) << false;
    // The dial was answered with OK at once, and 1000 ms falls within the 2 s pause before keying.
    // No command is open, so no carriage return is needed before the hang-up.
    QTest::newRow("released in the pause")
        << message << QString() << QStringList{"OK", "OK"} << qint64(1000) << QStringList{"ATDT5551234;", "ATH;"}
        << QStringList{"dial", "answered"} << int(Reason::Cancelled) << false;
}

void TstModemPageLine::orders() {
    QFETCH(PageOrder, order);
    QFETCH(QString, maker);
    QFETCH(QStringList, replies);
    QFETCH(qint64, releaseAtMs);
    QFETCH(QStringList, sent);
    QFETCH(QStringList, steps);
    QFETCH(int, reason);
    QFETCH(bool, made);

    VirtualClock clock;
    FakePort port;
    ModemChannel channel(clock, port);
    ModemPageLine line(channel);
    // An empty text means no maker is set at all, which is a different case from a maker that
    // gives an empty message.
    if (!maker.isEmpty()) line.setMessageMaker([maker] { return maker; });
    QVERIFY(channel.open());

    // The modem answers each command as the row says, from the loop.
    qsizetype answered = 0;
    // Queued, so a reply never arrives inside the write that caused it, as with a real modem. The
    // count of replies given is kept between calls and catches up with the carriage returns sent:
    // with one answered and two sent, the reply at index 1 goes out next. A lone return counts as
    // a command too.
    QObject::connect(
        &port, &ModemPort::written, &channel,
        [&] {
            const qsizetype commands = port.sent.count('\r');
            for (; answered < commands; ++answered)
                if (answered < replies.size() && !replies.at(answered).isEmpty())
                    port.reply("\r\n" + replies.at(answered).toLatin1() + "\r\n");
        },
        Qt::QueuedConnection);
    QStringList told;
    QList<PageResult> results;
    int freed = 0;
    connect(&line, &PageLine::stepped, this, [&](Step step) { told.append(stepName(step)); });
    connect(&line, &PageLine::finished, this, [&](const PageResult &r) { results.append(r); });
    connect(&line, &PageLine::freed, this, [&] { ++freed; });

    QVERIFY(line.refusal().isEmpty());
    line.start(order);
    // A number with a semicolon may fail within start() itself and free the line there, so only
    // the other rows must hold it.
    QVERIFY(line.holdsLine() || order.number.contains(';'));
    // Two minutes of virtual time in steps of 100 ms. A release time has to be a multiple of 100
    // to be met, and -1 never is. The loop does not stop at the end of the page, so a late command
    // or a second result would be caught.
    for (qint64 at = 0; at < 120'000; at += 100) {
        if (at == releaseAtMs) line.release();
        clock.advance(100);
    }

    QStringList commands = QString::fromLatin1(port.sent).split('\r');
    // Each command ends in a carriage return, so the split leaves an empty last piece; anything
    // else there would be a command cut short. For a dial, a lone return and a hang-up the rest is
    // the dial, "" and ATH;.
    QCOMPARE(commands.takeLast(), QString());
    QCOMPARE(commands, sent);
    QCOMPARE(told, steps);
    QCOMPARE(results.size(), 1);  // once, whatever happened
    QCOMPARE(int(results.first().reason), reason);
    QCOMPARE(results.first().made, made);
    QCOMPARE(results.first().ok(), reason == int(Reason::None));
    // A failure must say something; a cancelled page may stay silent.
    if (!results.first().ok()) QVERIFY(!results.first().said.isEmpty() || reason == int(Reason::Cancelled));
    QCOMPARE(freed, 1);
    QVERIFY(!line.holdsLine());
    // A command left in the channel would hold up the next user of the modem even with the line
    // itself free.
    QVERIFY(channel.idle());
}

void TstModemPageLine::refusedWhileBusy() {
    VirtualClock clock;
    FakePort port;
    ModemChannel channel(clock, port);
    ModemPageLine line(channel);
    // Checked before open(): a closed port is refused with a reason of its own, not as busy.
    QCOMPARE(line.refusal(), texts::notRespondingText());  // no port yet
    QVERIFY(channel.open());
    QVERIFY(line.refusal().isEmpty());
    line.start(order(Kind::Message, u"1"_s, u"2"_s));
    QCOMPARE(line.refusal(), texts::busyText());
    line.release();
    // Nothing answers on this port, so the release has to run through its own time limits; 10 s
    // must be enough for the line to take orders again.
    clock.advance(10'000);
    QVERIFY(line.refusal().isEmpty());
}

QTEST_GUILESS_MAIN(TstModemPageLine)
#include "tst_modempageline.moc"
