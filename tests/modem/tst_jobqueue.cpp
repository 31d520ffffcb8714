// The channel's queue of jobs over a port with no device: a port that
// closes, is lost or is switched ends every job at once, none runs on a
// closed port, and a job cancelled through its handle ends as cancelled,
// once.
#include "modem/modemchannel.h"
#include "support/fakeport.h"
#include "support/virtualclock.h"

#include <QtTest>

using namespace klaxor;
using namespace klaxor::test;
using namespace Qt::StringLiterals;

namespace {

using Kind = ModemJob::Kind;
using End = Outcome::End;

// One job of the table: what it sends, and every end it was told.
struct Told {
    QByteArray command;
    QList<Outcome> ends;
    ModemJobHandle handle;
};

// How a row's job ends, as the table writes it.
QString word(const Told &job) {
    if (job.ends.isEmpty()) return job.handle.running() ? u"running"_s : u"waiting"_s;
    switch (job.ends.first().end) {
    case End::Ok: return u"ok"_s;
    case End::Lost: return u"lost"_s;
    case End::Closed: return u"closed"_s;
    case End::Switched: return u"switched"_s;
    case End::Cancelled: return u"cancelled"_s;
    case End::NotSent: return u"not sent"_s;
    case End::NoReply: return u"no reply"_s;
    default: return u"other"_s;
    }
}

Kind kindOf(const QString &name) {
    if (name == "setup"_L1 || name == "pause-setup"_L1) return Kind::Setup;
    if (name == "page"_L1) return Kind::Page;
    if (name == "test"_L1) return Kind::Test;
    if (name == "hangup"_L1) return Kind::HangUp;
    if (name == "release"_L1) return Kind::Release;
    return Kind::Probe;
}

struct Line {
    VirtualClock clock;
    FakePort port;
    ModemChannel channel{clock, port};
    QList<Told> jobs;  // in the order asked for; never moves once full
    QList<Kind> started;

    Line() {
        jobs.reserve(16);
        QObject::connect(&channel, &ModemChannel::jobStarted, &channel, [this](Kind k) { started.append(k); });
    }

    // A job that sends its command and awaits "OK"; a pause-setup is a
    // set-up made only of a pause.
    Told &ask(const QString &name) {
        Told &job = jobs.emplace_back();
        job.command = "AT" + name.toUpper().toLatin1();
        const qsizetype at = jobs.size() - 1;
        const auto done = [this, at](const Outcome &o) { jobs[at].ends.append(o); };
        const std::function<Wait()> step = name == "pause-setup"_L1
                                               ? std::function<Wait()>([] { return Wait::pause(1); })
                                               : std::function<Wait()>([this, at] {
                                                     if (!channel.send(jobs[at].command))
                                                         return Wait::fail(Outcome::failed(End::NotSent));
                                                     return Wait::okLine(ModemChannel::kCommandReplyMs);
                                                 });
        job.handle = channel.enqueue(oneWait(kindOf(name), step, done));
        return job;
    }

    QStringList words() const {
        QStringList out;
        for (const Told &job : jobs) out.append(word(job));
        return out;
    }
};

}  // namespace

class TstJobQueue : public QObject {
    Q_OBJECT
private slots:
    void ends_data();
    void ends();
    void jobOnClosedPortFailsAtOnce_data();
    void jobOnClosedPortFailsAtOnce();
    void hangUpAskedAtSwitchGoesOutFirst();
    void reasonsAreTheirCodes_data();
    void reasonsAreTheirCodes();
};

void TstJobQueue::ends_data() {
    QTest::addColumn<QStringList>("jobs");  // the first runs, the rest wait behind it
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("ends");  // each job's end, in the order asked for

    const QStringList four{"page", "test", "setup", "probe"};
    QTest::newRow("close fails every job") << four << "close" << QStringList{"closed", "closed", "closed", "closed"};
    QTest::newRow("loss: the running job lost the modem, the waiting find the port closed")
        << four << "lose" << QStringList{"lost", "closed", "closed", "closed"};
    QTest::newRow("loss: a hang-up and a test behind a running job")
        << QStringList{"page", "test", "hangup"} << "lose" << QStringList{"lost", "closed", "closed"};
    QTest::newRow("switch fails every job")
        << four << "switch" << QStringList{"switched", "switched", "switched", "switched"};
    QTest::newRow("a reopen fails the running job; the waiting run after it")
        << QStringList{"probe", "test"} << "reopen" << QStringList{"closed", "running"};
    QTest::newRow("closed while reopening: the waiting fail")
        << QStringList{"probe", "test", "setup"} << "close while reopening"
        << QStringList{"closed", "closed", "closed"};
    QTest::newRow("the reopen fails: the waiting fail")
        << QStringList{"probe", "test"} << "reopen fails" << QStringList{"closed", "closed"};
    QTest::newRow("a hang-up goes ahead of what waits")
        << QStringList{"page", "test", "hangup"} << "answer" << QStringList{"ok", "waiting", "running"};
    QTest::newRow("cancel the running job: the next runs")
        << QStringList{"page", "test"} << "cancel 0" << QStringList{"cancelled", "running"};
    QTest::newRow("cancel a waiting job: it never runs")
        << QStringList{"page", "test", "setup"} << "cancel 1" << QStringList{"running", "cancelled", "waiting"};
    QTest::newRow("cancel twice: told once")
        << QStringList{"page", "test"} << "cancel 0 twice" << QStringList{"cancelled", "running"};
    QTest::newRow("cancel a finished job: it stays as it ended")
        << QStringList{"test", "page"} << "answer, cancel 0" << QStringList{"ok", "running"};
    QTest::newRow("cancelled, then closed: told once")
        << QStringList{"page", "test", "setup"} << "cancel 1, close" << QStringList{"closed", "cancelled", "closed"};
    QTest::newRow("closed, then cancelled: told once")
        << QStringList{"page", "test"} << "close, cancel 1" << QStringList{"closed", "closed"};
}

void TstJobQueue::ends() {
    QFETCH(QStringList, jobs);
    QFETCH(QString, action);
    QFETCH(QStringList, ends);
    Line line;
    QVERIFY(line.channel.open());
    for (const QString &name : jobs) line.ask(name);
    QCOMPARE(line.started.size(), 1);
    QVERIFY(line.jobs[0].handle.running());
    line.clock.settle();

    for (const QString &step : action.split(u", "_s)) {
        if (step == "close"_L1) {
            line.channel.close();
        } else if (step == "lose"_L1) {
            line.port.lose();
        } else if (step == "switch"_L1) {
            QVERIFY(line.channel.switchTo(2, u"/dev/fake2"_s));
        } else if (step == "reopen"_L1) {
            line.channel.reopenAfter(1000);
            QVERIFY(!line.port.isOpen());
            QCOMPARE(line.words().mid(1), QStringList(jobs.size() - 1, u"waiting"_s));
            line.clock.advance(1001);
            QVERIFY(line.port.isOpen());
        } else if (step == "close while reopening"_L1) {
            line.channel.reopenAfter(1000);
            line.channel.close();
            line.clock.advance(1001);
            QVERIFY(!line.port.isOpen());
        } else if (step == "reopen fails"_L1) {
            line.channel.reopenAfter(1000);
            line.port.openable = false;
            line.clock.advance(1001);
        } else if (step == "answer"_L1) {
            line.port.reply("\r\nOK\r\n");
            line.clock.settle();
        } else if (step.startsWith("cancel "_L1)) {
            const qsizetype at = step.section(u' ', 1, 1).toInt();
            line.jobs[at].handle.cancel();
            if (step.endsWith("twice"_L1)) line.jobs[at].handle.cancel();
        }
    }
    // Time passes, short of the reply's time-out: what is running goes on.
    line.clock.advance(ModemChannel::kCommandReplyMs / 2);
    // The running job at the end is the one the row names, and no job is told twice.
    QCOMPARE(line.words(), ends);
    for (const Told &job : std::as_const(line.jobs)) QVERIFY(job.ends.size() <= 1);
    // What waited behind the first job and did not run was never sent.
    for (qsizetype i = 1; i < line.jobs.size(); ++i) {
        if (line.words()[i] == "ok"_L1 || line.words()[i] == "running"_L1) continue;
        QVERIFY2(!line.port.sent.contains(line.jobs[i].command), qPrintable(line.jobs[i].command));
    }
}

void TstJobQueue::jobOnClosedPortFailsAtOnce_data() {
    QTest::addColumn<QString>("job");
    QTest::newRow("test") << "test";
    QTest::newRow("hang-up") << "hangup";
    QTest::newRow("page") << "page";
    QTest::newRow("a set-up made only of a pause") << "pause-setup";
}

void TstJobQueue::jobOnClosedPortFailsAtOnce() {
    QFETCH(QString, job);
    Line line;
    QVERIFY(line.channel.open());
    line.channel.close();
    const Told &told = line.ask(job);
    // Told before enqueue() returned, and nothing ran.
    QCOMPARE(told.ends.size(), 1);
    QCOMPARE(told.ends.first().end, End::Closed);
    QCOMPARE(told.ends.first().reason().source(), u"port closed"_s);
    QVERIFY(told.handle.ended());
    QVERIFY(line.started.isEmpty());
    QVERIFY(line.port.sent.isEmpty());
    line.clock.advance(ModemChannel::kDialReplyMs);
    QCOMPARE(told.ends.size(), 1);
}

void TstJobQueue::hangUpAskedAtSwitchGoesOutFirst() {
    // A page failing at a switch asks for its hang-up: that goes out on the
    // new port ahead of all else, while what waited for the old port fails.
    Line line;
    QVERIFY(line.channel.open());
    Told &page = line.ask(u"page"_s);
    line.ask(u"test"_s);
    std::optional<Outcome> hungUp;
    line.channel.connect(&line.channel, &ModemChannel::jobEnded, &line.channel, [&](Kind kind, bool) {
        if (kind != Kind::Page || page.ends.size() != 1) return;
        line.channel.enqueue(oneWait(
            Kind::HangUp,
            [&] {
                line.channel.send("ATH;");
                return Wait::okLine(ModemChannel::kCommandReplyMs);
            },
            [&](const Outcome &o) { hungUp = o; }));
    });
    QVERIFY(line.channel.switchTo(2, u"/dev/fake2"_s));
    QCOMPARE(line.words(), (QStringList{"switched", "switched"}));
    QCOMPARE(line.channel.running(), Kind::HangUp);
    QVERIFY(line.port.sent.endsWith("ATH;\r"));
    line.port.reply("\r\nOK\r\n");
    line.clock.settle();
    QVERIFY(hungUp && hungUp->ok());
}

void TstJobQueue::reasonsAreTheirCodes_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("end");
    QTest::addColumn<QString>("said");
    QTest::newRow("close") << "close" << int(End::Closed) << "port closed";
    QTest::newRow("loss") << "lose" << int(End::Lost) << "modem lost";
    QTest::newRow("switch") << "switch" << int(End::Switched) << "port changed";
    QTest::newRow("no reply") << "wait" << int(End::NoReply) << "no reply";
}

void TstJobQueue::reasonsAreTheirCodes() {
    // The code is the outcome; the words are made from it.
    QFETCH(QString, action);
    QFETCH(int, end);
    QFETCH(QString, said);
    Line line;
    QVERIFY(line.channel.open());
    const Told &job = line.ask(u"page"_s);
    if (action == "close"_L1) line.channel.close();
    if (action == "lose"_L1) line.port.lose();
    if (action == "switch"_L1) line.channel.switchTo(2, u"/dev/fake2"_s);
    line.clock.advance(ModemChannel::kCommandReplyMs + 1);
    QCOMPARE(job.ends.size(), 1);
    QCOMPARE(int(job.ends.first().end), end);
    QCOMPARE(job.ends.first().reason().source(), said);
}

QTEST_GUILESS_MAIN(TstJobQueue)
#include "tst_jobqueue.moc"
