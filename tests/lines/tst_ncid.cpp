// An NCID server as a call source, against a peer the test plays: the
// start-up and its log, CID lines in any order of fields, the lines taken,
// rings and ends, and the server going away.
#include "lines/network/ncidsource.h"

#include "support/fakenet.h"
#include "support/sourcelog.h"
#include "support/virtualclock.h"

#include <QtTest>

using namespace klaxor;
using namespace klaxor::test;
using namespace Qt::StringLiterals;

namespace {

// Turns each signal into one line of text in a single list, so a test checks the content and the
// order across different signals with one comparison.
struct Heard {
    QStringList lines;
    void listen(NcidSource &s) {
        QObject::connect(&s, &NcidSource::callHeard, [this](const NetworkCall &c) {
            // All the values go into one arg() call, which fills the places in a single pass: a
            // percent sign in a caller's name is not taken for a place to fill. A withheld number
            // adds a word after the brackets, so it can be told from one that is merely empty.
            lines << u"began %1 [%2]%3 [%4] on [%5] at %6"_s.arg(c.id, c.number,
                                                                 c.withheld ? u" withheld"_s : QString(), c.name,
                                                                 c.line, c.when.toString(u"yyyy-MM-dd HH:mm"_s));
        });
        QObject::connect(&s, &NcidSource::rang,
                         [this](const QString &id, int n) { lines << u"rang %1 %2"_s.arg(id).arg(n); });
        QObject::connect(&s, &NcidSource::callEnded, [this](const QString &id) { lines << u"ended "_s + id; });
        QObject::connect(&s, &NcidSource::strayLine, [this](const QString &l) { lines << u"not a call "_s + l; });
        QObject::connect(&s, &NcidSource::lost, [this](NetProblem, const QString &) { lines << u"lost"_s; });
        QObject::connect(&s, &NcidSource::back, [this] { lines << u"back"_s; });
    }
};

// What the server sends on connecting: a greeting, an old call log between 254 and 250, options,
// and 300 as the end. The log entries have the same fields as live calls and differ in their
// label, CIDLOG or HUPLOG, so a loose match on the label would report them as calls.
const QByteArray kStartUp = "200 NCID Server: ncidd (NCID) 1.17\n"
                            "210 API: 1.11 Feature Set 1 2 3 4\n"
                            "254 Start of call log\n"
                            "CIDLOG: *DATE*12212026*TIME*0930*LINE*POTS*NMBR*5550001*MESG*NONE*NAME*OLD CALL*\n"
                            "HUPLOG: *DATE*12212026*TIME*0931*LINE*POTS*NMBR*5550002*MESG*NONE*NAME*SPAM*\n"
                            "250 End of call log\n"
                            "OPT: hangup-1\n"
                            "OPT: LineIDS: POTS\n"
                            "300 End of connection startup\n";

}  // namespace

class TstNcid : public QObject {
    Q_OBJECT
private slots:
    void startUpIsHistory();
    void lines_data();
    void lines();
    void asCallSource_data();
    void asCallSource();
    void linesTaken();
    void serverGoesAndComesBack();
};

// The virtual clock's day is 22 December 2026, 09:00.
void TstNcid::startUpIsHistory() {
    VirtualClock clock;
    FakeNet net;
    // The source gets a function and not a socket, as it needs a new connection each time the
    // server has gone; net.last() is the newest one.
    NcidSource source(clock, [&] { return net.make(); });
    Heard out;
    out.listen(source);
    source.start(u"ncid.lan"_s, NcidSource::kDefaultPort);
    QTRY_COMPARE(source.link().health(), LineLink::Health::Up);
    QCOMPARE(net.last()->port, quint16(3333));
    // Being connected is not yet being live: the phase stays at Greeting until the server has said
    // something.
    QCOMPARE(source.phase(), NcidSource::Phase::Greeting);
    // Sent in two parts, cut just before the 254, to see the phase in between. The greeting alone
    // moves it to StartUp, and the 300 at the end of the second part moves it to Live.
    net.last()->send(kStartUp.left(kStartUp.indexOf("254")));
    QTRY_COMPARE(source.phase(), NcidSource::Phase::StartUp);
    net.last()->send(kStartUp.mid(kStartUp.indexOf("254")));
    QTRY_COMPARE(source.phase(), NcidSource::Phase::Live);
    // Gives signals still on their way a turn, as a list checked too early would be empty for the
    // wrong reason.
    QCoreApplication::processEvents();
    QCOMPARE(out.lines, QStringList{});
    // The client sends nothing: the server needs no word from it.
    QCOMPARE(net.last()->out, QByteArray());
}

// Each input follows the whole start-up on a new source, so ids count from 1 in each row and the
// logged calls must not have used one up.
void TstNcid::lines_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("said");
    QTest::newRow("call") << QByteArray(
                                 "CID: *DATE*12222026*TIME*0859*LINE*POTS*NMBR*5551212*MESG*NONE*NAME*JOHN DOE*\n")
                          << QStringList{"began 1 [5551212] [JOHN DOE] on [POTS] at 2026-12-22 08:59"};
    // Fields are found by their names, not their places; FOO and XTRA are passed over without
    // shifting those after them.
    QTest::newRow("fields in another order, unknown ones among them")
        << QByteArray("CID: *NAME*JANE ROE*FOO*bar*NMBR*07700900123*LINE*SIP1*TIME*0858*XTRA*1*DATE*12222026*\n")
        << QStringList{"began 1 [07700900123] [JANE ROE] on [SIP1] at 2026-12-22 08:58"};
    // The star is also the separator, so splitting at each one would give the name as A. The name
    // runs on to the closing star of the line and comes out as A*B CORP.
    QTest::newRow("a name holding a star")
        << QByteArray("CID: *DATE*12222026*TIME*0859*LINE*POTS*NMBR*5551212*MESG*NONE*NAME*A*B CORP*\n")
        << QStringList{"began 1 [5551212] [A*B CORP] on [POTS] at 2026-12-22 08:59"};
    // There is no month 22, so 22122026 can only be read as day first, and gives the same date as
    // 12222026 in the rows above.
    QTest::newRow("day first, as a server may be set")
        << QByteArray("CID: *DATE*22122026*TIME*0859*LINE*POTS*NMBR*5551212*NAME*X*\n")
        << QStringList{"began 1 [5551212] [X] on [POTS] at 2026-12-22 08:59"};
    // Both the words and a dash stand for an absent value and come out empty. The two calls are on
    // different lines, so the second does not end the first.
    QTest::newRow("no number, no name")
        << QByteArray("CID: *DATE*12222026*TIME*0859*LINE*POTS*NMBR*NO-NUMBER*MESG*NONE*NAME*NO NAME*\n"
                      "CID: *DATE*12222026*TIME*0859*LINE*SIP0*NMBR*-*MESG*NONE*NAME*-*\n")
        << QStringList{"began 1 [] [] on [POTS] at 2026-12-22 08:59", "began 2 [] [] on [SIP0] at 2026-12-22 08:59"};
    // PRIVATE as the number becomes an empty number with the withheld mark, while the same word as
    // the name is passed on here as it is.
    QTest::newRow("withheld") << QByteArray("CID: *DATE*12222026*TIME*0859*LINE*POTS*NMBR*PRIVATE*NAME*PRIVATE*\n")
                              << QStringList{"began 1 [] withheld [PRIVATE] on [POTS] at 2026-12-22 08:59"};
    // Counts 1 and 2 are rings of the call that is up on that line. A count of 0 is not a ring but
    // the end of the call.
    QTest::newRow("rings, then the ringing stops")
        << QByteArray("CID: *DATE*12222026*TIME*0859*LINE*POTS*NMBR*5551212*NAME*X*\n"
                      "CIDINFO: *LINE*POTS*RING*1*TIME*08:59:10*\nCIDINFO: *LINE*POTS*RING*2*TIME*08:59:16*\n"
                      "CIDINFO: *LINE*POTS*RING*0*TIME*08:59:30*\n")
        << QStringList{"began 1 [5551212] [X] on [POTS] at 2026-12-22 08:59", "rang 1 1", "rang 1 2", "ended 1"};
    // The 0 is for SIP0 while the call is on POTS, so it ends nothing: a count is matched to its
    // call by the line's name.
    QTest::newRow("a ring count of another line")
        << QByteArray("CID: *DATE*12222026*TIME*0859*LINE*POTS*NMBR*5551212*NAME*X*\n"
                      "CIDINFO: *LINE*SIP0*RING*0*TIME*08:59:30*\n")
        << QStringList{"began 1 [5551212] [X] on [POTS] at 2026-12-22 08:59"};
    // END repeats neither number nor name, so LINE is what leads it to the call.
    QTest::newRow("an END line")
        << QByteArray("CID: *DATE*12222026*TIME*0859*LINE*SIP0*NMBR*5551212*NAME*X*\n"
                      "END: *HTYPE*BYE*DATE*12222026*TIME*0901*SCALL*12/22/2026 08:59:00*LINE*SIP0*\n")
        << QStringList{"began 1 [5551212] [X] on [SIP0] at 2026-12-22 08:59", "ended 1"};
    QTest::newRow("a phone app's call is one")
        << QByteArray("PID: *DATE*12222026*TIME*0859*LINE*CELL*NMBR*07700900123*MESG*NONE*NAME*MUM*\n")
        << QStringList{"began 1 [07700900123] [MUM] on [CELL] at 2026-12-22 08:59"};
    // These have the same fields as a CID line, number and name included, so the label alone
    // decides that no call begins.
    QTest::newRow("waiting, hung up, blocked: none")
        << QByteArray("WID: *DATE*12222026*TIME*0859*LINE*POTS*NMBR*5551212*MESG*NONE*NAME*X*\n"
                      "HUP: *DATE*12222026*TIME*0859*LINE*POTS*NMBR*5550000*MESG*NONE*NAME*SPAM*\n"
                      "BLK: *DATE*12222026*TIME*0859*LINE*POTS*NMBR*5550000*MESG*NONE*NAME*SPAM*\n")
        << QStringList{};
    // Silently passed over, the blank line too. They are not even told as stray lines, which is
    // kept for a CID line that cannot be read.
    QTest::newRow("unknown lines, messages, options")
        << QByteArray("XYZ: *A*B*\nMSG: hello\nOPT: x\n\n301 ok\n") << QStringList{};
    QTest::newRow("a CID line with no caller fields")
        << QByteArray("CID: junk\n") << QStringList{"not a call CID: junk"};
    // A line carries one call at a time. The end of call 1 comes before call 2 begins, so a
    // listener never has two open on POTS.
    QTest::newRow("a new call on a line ends the one before")
        << QByteArray("CID: *DATE*12222026*TIME*0858*LINE*POTS*NMBR*5551212*NAME*X*\n"
                      "CID: *DATE*12222026*TIME*0859*LINE*POTS*NMBR*5551213*NAME*Y*\n")
        << QStringList{"began 1 [5551212] [X] on [POTS] at 2026-12-22 08:58", "ended 1",
                       "began 2 [5551213] [Y] on [POTS] at 2026-12-22 08:59"};
}

void TstNcid::lines() {
    QFETCH(QByteArray, input);
    QFETCH(QStringList, said);
    VirtualClock clock;
    FakeNet net;
    NcidSource source(clock, [&] { return net.make(); });
    Heard out;
    out.listen(source);
    source.start(u"ncid.lan"_s, NcidSource::kDefaultPort);
    QTRY_COMPARE(source.link().health(), LineLink::Health::Up);
    // Start-up and input go out in one send, so the source has to turn live in the middle of the
    // data and take the lines that follow.
    net.last()->send(kStartUp + input);
    // Waits until the source has read everything. The row's expected list cannot be waited for, as
    // several rows expect nothing at all.
    QTRY_COMPARE(net.last()->waiting(), 0);
    QCoreApplication::processEvents();
    QCOMPARE(out.lines, said);
}

void TstNcid::asCallSource_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("said");
    // The ring adds no line of its own to this log: what shows is the beginning, the caller and
    // the end.
    QTest::newRow("a caller with a name, rung and ended")
        << QByteArray("CID: *DATE*12222026*TIME*0859*LINE*POTS*NMBR*5551212*MESG*NONE*NAME*JOHN DOE*\n"
                      "CIDINFO: *LINE*POTS*RING*1*\nCIDINFO: *LINE*POTS*RING*0*\n")
        << QStringList{"began 1", "caller 1 5551212 JOHN DOE at 1222 0859", "ended 1"};
    // The name PRIVATE is dropped here, where the signal checked in lines() still carries it: the
    // caller is simply private.
    QTest::newRow("withheld") << QByteArray("CID: *DATE*12222026*TIME*0859*LINE*POTS*NMBR*PRIVATE*NAME*PRIVATE*\n")
                              << QStringList{"began 1", "caller 1 private at 1222 0859"};
    QTest::newRow("out of area") << QByteArray("CID: *DATE*12222026*TIME*0859*LINE*POTS*NMBR*OUT-OF-AREA*NAME*-*\n")
                                 << QStringList{"began 1", "caller 1 out of area at 1222 0859"};
    // With no number the name stands alone as the caller, and is not taken for private or out of
    // area.
    QTest::newRow("a name alone") << QByteArray("CID: *DATE*12222026*TIME*0859*LINE*POTS*NMBR*-*NAME*MUM*\n")
                                  << QStringList{"began 1", "caller 1 MUM at 1222 0859"};
    // The escape character is removed and the printable rest of the sequence, [2J, stays in the
    // name. The END line here has no date or time, so the line's name has to be enough to end the
    // call.
    QTest::newRow("a name with control characters, ended by END")
        << QByteArray("CID: *DATE*12222026*TIME*0859*LINE*SIP0*NMBR*5551212*NAME*EVIL\x1b[2JNAME*\n"
                      "END: *HTYPE*BYE*LINE*SIP0*\n")
        << QStringList{"began 1", "caller 1 5551212 EVIL[2JNAME at 1222 0859", "ended 1"};
    // An unreadable CID line reaches this log as something told, with an empty word, and begins no
    // call.
    QTest::newRow("a CID line with no caller fields")
        << QByteArray("CID: junk\n") << QStringList{"told [Not a call (CID: junk)] "};
}

// What the engine hears: each call's caller at once, its end.
void TstNcid::asCallSource() {
    QFETCH(QByteArray, input);
    QFETCH(QStringList, said);
    VirtualClock clock;
    FakeNet net;
    NcidSource source(clock, [&] { return net.make(); });
    QCOMPARE(source.kind(), u"ncid"_s);
    source.start(u"ncid.lan"_s, NcidSource::kDefaultPort);
    // The log starts listening only once the link is up, so nothing told while connecting gets
    // into the lines compared.
    QTRY_COMPARE(source.health(), CallSource::Health::Up);
    SourceLog out;
    out.listen(source);
    net.last()->send(kStartUp + input);
    QTRY_COMPARE(net.last()->waiting(), 0);
    QCoreApplication::processEvents();
    QCOMPARE(out.lines, said);
}

void TstNcid::linesTaken() {
    VirtualClock clock;
    FakeNet net;
    NcidSource source(clock, [&] { return net.make(); });
    Heard out;
    out.listen(source);
    // Given in small letters and with spaces around a name, as a person might type them; sip0 has
    // to match the server's SIP0.
    source.setLines({u"sip0"_s, u" POTS "_s});
    source.start(u"ncid.lan"_s, NcidSource::kDefaultPort);
    QTRY_COMPARE(source.link().health(), LineLink::Health::Up);
    // The CELL call is dropped before it gets an id, which is why the SIP0 call that follows is
    // number 1. The ring count of 0 on CELL must not produce an end for a call never reported.
    net.last()->send(kStartUp + "CID: *DATE*12222026*TIME*0859*LINE*CELL*NMBR*1*NAME*A*\n"
                                "CIDINFO: *LINE*CELL*RING*0*\n"
                                "CID: *DATE*12222026*TIME*0859*LINE*SIP0*NMBR*2*NAME*B*\n");
    QTRY_COMPARE(net.last()->waiting(), 0);
    QCoreApplication::processEvents();
    QCOMPARE(out.lines, QStringList{"began 1 [2] [B] on [SIP0] at 2026-12-22 08:59"});
}

void TstNcid::serverGoesAndComesBack() {
    VirtualClock clock;
    FakeNet net;
    NcidSource source(clock, [&] { return net.make(); });
    Heard out;
    out.listen(source);
    QStringList told;
    QObject::connect(&source, &CallSource::told, [&](const Phrase &label, const QString &word) {
        told << u"told [%1] %2"_s.arg(label.source().trimmed(), word);
    });
    source.start(u"ncid.lan"_s, NcidSource::kDefaultPort);
    QTRY_COMPARE(source.link().health(), LineLink::Health::Up);
    net.last()->send(kStartUp + "CID: *DATE*12222026*TIME*0859*LINE*POTS*NMBR*1*NAME*A*\n");
    // The call has to be up before the server goes, so the test first waits for the start-up to be
    // over.
    QTRY_COMPARE(source.phase(), NcidSource::Phase::Live);
    // Set before the hang-up: otherwise the source could connect again so fast that the Lost state
    // is never seen.
    net.answer = FakeNet::Answer::Refuse;
    net.last()->hangUp();
    QTRY_COMPARE(source.link().health(), LineLink::Health::Lost);
    clock.advance(10'000);
    net.answer = FakeNet::Answer::Accept;
    // The source tries again by itself on the virtual clock; the attempts made during the 10 s of
    // refusal must not have made it give up.
    QVERIFY(clock.advanceUntil([&] { return source.link().health() == LineLink::Health::Up; }, 60'000));
    // The start-up again, its log no call.
    QCOMPARE(source.phase(), NcidSource::Phase::Greeting);
    // The old log comes a second time with the new connection, and its calls must stay unreported
    // as they did the first time.
    net.last()->send(kStartUp);
    QTRY_COMPARE(source.phase(), NcidSource::Phase::Live);
    // The server never sent an end for call 1. The source ends it when the link goes, after
    // telling the loss, so no call stays open across the gap.
    QCOMPARE(out.lines, (QStringList{"began 1 [1] [A] on [POTS] at 2026-12-22 08:59", "lost", "ended 1", "back"}));
    // One message for the loss and one for the return; the refused attempts between them are not
    // told.
    QCOMPARE(told, (QStringList{"told [NCID server lost: closed by the other end] ncid-lost",
                                "told [NCID server back: ncid.lan:3333] ncid-back"}));
}

QTEST_MAIN(TstNcid)
#include "tst_ncid.moc"
