// The page lines made of others, over scripted lines: the chosen one with a
// fallback behind it (which line gets which order, what the page's outcome
// is, and what is said), and the modem's, as the modem turns out to be.
#include "lines/fallback/fallbackpageline.h"
#include "lines/modem/modemlineswitch.h"

#include <QtTest>

using namespace klaxor;

namespace {

// A line whose every order ends as told, from the event loop, then frees it.
class ScriptedLine : public PageLine {
public:
    ScriptedLine(QString kind, PageResult::Reason reason) : kind_(std::move(kind)), reason_(reason) {}
    QString kind() const override { return kind_; }
    Phrase refusal() const override { return refusal_; }
    Readiness readiness() const override { return readiness_; }
    // Emits on each call, even when the value is unchanged, so a test decides exactly how many
    // signals the line under test receives.
    void setReadiness(Readiness r) {
        readiness_ = r;
        emit readinessChanged(r);
    }
    // The line is held from here on, but the outcome is queued: start() returns before finished is
    // emitted, which leaves a test room to call release() in between.
    void start(const PageOrder &order) override {
        orders.append(order);
        held_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                // A release() made before this ran has already told the result and freed the line;
                // going on would report the order twice.
                if (!held_) return;
                PageResult r;
                r.reason = reason_;
                // Success and cancellation carry no text. Other reasons say the line's own kind,
                // such as "modem trouble", so a joined message shows which line each part came
                // from.
                r.said = reason_ == PageResult::Reason::None || reason_ == PageResult::Reason::Cancelled
                             ? Phrase()
                             : Phrase(kind_ + QStringLiteral(" trouble"));
                if (r.ok()) emit stepped(Step::Made);
                // The result is told while the line still counts as held. The flag is cleared
                // before freed, so a listener that asks holdsLine() on that signal, or starts the
                // next order, finds the line free.
                emit finished(r);
                held_ = false;
                emit freed();
            },
            Qt::QueuedConnection);
    }
    // Unlike the scripted end, this one is immediate: finished and freed are both emitted before
    // release() returns. On a line that is not held it does nothing.
    void release() override {
        if (!held_) return;
        held_ = false;
        PageResult r;
        r.reason = PageResult::Reason::Cancelled;
        emit finished(r);
        emit freed();
    }
    bool holdsLine() const override { return held_; }

    QList<PageOrder> orders;
    Phrase refusal_;

private:
    QString kind_;
    PageResult::Reason reason_;
    bool held_ = false;
    Readiness readiness_ = Readiness::Ready;
};

using R = PageResult::Reason;

}  // namespace

class TstFallbackPageLine : public QObject {
    Q_OBJECT
private slots:
    void fallsBackAtTheLastAttempt_data();
    void fallsBackAtTheLastAttempt();
    void releasedWhileTheFirstHangsUp();
    void refusedOnlyWhenBothRefuse();
    void modemLineAsTheModemIs_data();
    void modemLineAsTheModemIs();
    void notReadyWhileTheModemIsBroughtBack();
};

// The line under test is made with 3 attempts, so attempt 3 is the last and attempt 2 still leaves
// one. The attempt number comes in with the order; the test does not get there by paging three
// times.
void TstFallbackPageLine::fallsBackAtTheLastAttempt_data() {
    QTest::addColumn<int>("first");   // its outcome
    QTest::addColumn<int>("second");  // the fallback's
    QTest::addColumn<int>("attempt");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("said");
    QTest::addColumn<QString>("carrier");
    QTest::addColumn<int>("secondKind");  // -1: the second got no order
    const int message = int(PageOrder::Kind::Message);
    const int text = int(PageOrder::Kind::Text);
    QTest::newRow("made on the first") << int(R::None) << int(R::None) << 3 << message << int(R::None) << QString()
                                       << "modem" << -1;
    // Attempt 2 of 3 fails: the failure goes out as it is and the second line gets no order,
    // although it would have succeeded.
    QTest::newRow("failed, attempts left: the cycle retries")
        << int(R::NoCarrier) << int(R::None) << 2 << message << int(R::NoCarrier) << "modem trouble"
        << "modem" << -1;
    // At attempt 3 the first line's NoCarrier is replaced by the second's success, nothing is
    // said, and the carrier becomes sms. The order changes kind on the way, from Message to Text.
    QTest::newRow("failed at the last: a text")
        << int(R::NoCarrier) << int(R::None) << 3 << message << int(R::None) << QString() << "sms" << text;
    // The reason is the second line's, Lost and not Refused, while the text keeps both: the first
    // line's trouble, then the second's after "on sms:".
    QTest::newRow("both failed") << int(R::Refused) << int(R::Lost) << 3 << message << int(R::Lost)
                                 << "modem trouble; on sms: sms trouble"
                                 << "sms" << text;
    // Attempt 3 and a failure would otherwise be enough to fall back, so this row shows that the
    // kind of the order alone prevents it.
    QTest::newRow("a test never falls back")
        << int(R::Busy) << int(R::None) << 3 << int(PageOrder::Kind::Test) << int(R::Busy) << "modem trouble"
        << "modem" << -1;
    QTest::newRow("cancelled never falls back")
        << int(R::Cancelled) << int(R::None) << 3 << message << int(R::Cancelled) << QString() << "modem" << -1;
}

void TstFallbackPageLine::fallsBackAtTheLastAttempt() {
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(int, attempt);
    QFETCH(int, kind);
    QFETCH(int, result);
    QFETCH(QString, said);
    QFETCH(QString, carrier);
    QFETCH(int, secondKind);
    ScriptedLine modem(QStringLiteral("modem"), R(first));
    ScriptedLine sms(QStringLiteral("sms"), R(second));
    FallbackPageLine line(modem, sms, 3);
    QList<PageResult> results;
    int freed = 0;
    QStringList told;
    connect(&line, &PageLine::finished, this, [&](const PageResult &r) { results.append(r); });
    connect(&line, &PageLine::freed, this, [&] { ++freed; });
    // The word and the text are joined into one string, so the list checks both at once, along
    // with how many times something was told.
    connect(&line, &PageLine::told, this,
            [&](const Phrase &p, const QString &word) { told.append(word + QLatin1Char(' ') + p.source().trimmed()); });
    PageOrder order;
    order.kind = PageOrder::Kind(kind);
    order.number = QStringLiteral("5551234");
    order.message = QStringLiteral("12#");
    order.attempt = attempt;
    line.start(order);
    // The scripted ends are queued, so the event loop has to run. One freed is expected even when
    // two lines were used: the first line's own freed must not be passed on when the page moves to
    // the second.
    QTRY_COMPARE(freed, 1);
    QCOMPARE(results.size(), 1);
    QCOMPARE(int(results.front().reason), result);
    QCOMPARE(results.front().said.source(), said);
    QCOMPARE(line.carrier().kind(), carrier);
    QCOMPARE(modem.orders.size(), 1);
    QCOMPARE(sms.orders.size(), secondKind < 0 ? 0 : 1);
    if (secondKind >= 0) {
        QCOMPARE(int(sms.orders.front().kind), secondKind);
        // Only the kind changes for the second line; the message must arrive as it was ordered.
        QCOMPARE(sms.orders.front().message, QStringLiteral("12#"));
        QCOMPARE(told, QStringList{"page Page failed on modem (modem trouble): paging on sms"});
    } else {
        QVERIFY(told.isEmpty());
    }
    QVERIFY(!line.holdsLine());
    // The next page starts on the first line again.
    line.start(order);
    // The counter is not reset, so 2 means one more. In the rows that fall back the order goes
    // through both lines again, and the modem's second order proves that the choice of carrier
    // does not stick.
    QTRY_COMPARE(freed, 2);
    QCOMPARE(modem.orders.size(), 2);
}

void TstFallbackPageLine::releasedWhileTheFirstHangsUp() {
    ScriptedLine modem(QStringLiteral("modem"), R::NoCarrier);
    ScriptedLine sms(QStringLiteral("sms"), R::None);
    // With a single attempt allowed, the failure scripted for the modem is set to be the last one,
    // so without the release this page could move to sms.
    FallbackPageLine line(modem, sms, 1);
    QList<PageResult> results;
    int freed = 0;
    connect(&line, &PageLine::finished, this, [&](const PageResult &r) { results.append(r); });
    connect(&line, &PageLine::freed, this, [&] { ++freed; });
    line.start(PageOrder{});
    QVERIFY(line.holdsLine());
    // Called before the event loop has run, so the modem's scripted failure is still queued. The
    // counts are checked straight after with no wait: the release must free the line within the
    // call.
    line.release();
    QCOMPARE(freed, 1);
    QCOMPARE(results.size(), 1);
    QCOMPARE(results.front().reason, R::Cancelled);
    // Lets the queued failure run out. It must find the order gone and not start the second line
    // for a page already cancelled.
    QCoreApplication::processEvents();
    QVERIFY(sms.orders.isEmpty());
    QVERIFY(!line.holdsLine());
}

void TstFallbackPageLine::refusedOnlyWhenBothRefuse() {
    ScriptedLine modem(QStringLiteral("modem"), R::None);
    ScriptedLine sms(QStringLiteral("sms"), R::None);
    FallbackPageLine line(modem, sms, 3);
    // Three states in turn: neither line refuses, the first alone, then both. With one line still
    // able to take the page there is no refusal; with both, the first line's reason is given and
    // "no network" is not.
    QVERIFY(line.refusal().isEmpty());
    modem.refusal_ = Phrase(QStringLiteral("the modem's port is not open"));
    QVERIFY(line.refusal().isEmpty());
    sms.refusal_ = Phrase(QStringLiteral("no network"));
    QCOMPARE(line.refusal().source(), QStringLiteral("the modem's port is not open"));
}

void TstFallbackPageLine::modemLineAsTheModemIs_data() {
    QTest::addColumn<bool>("cellular");
    QTest::newRow("a landline modem") << false;
    QTest::newRow("a cellular modem") << true;
}

void TstFallbackPageLine::modemLineAsTheModemIs() {
    QFETCH(bool, cellular);
    // Both lines call themselves "modem", so their kind cannot tell them apart. The different
    // outcomes do: NoCarrier can only come from the landline, None only from the voice line.
    ScriptedLine landline(QStringLiteral("modem"), R::NoCarrier);
    ScriptedLine voice(QStringLiteral("modem"), R::None);
    // Starts as the opposite of the row's value and is captured by reference. A switch that asked
    // once when built and kept the answer would send the order to the wrong line.
    bool isCellular = !cellular;
    ModemLineSwitch line(landline, voice, [&isCellular] { return isCellular; });
    QList<PageResult> results;
    connect(&line, &PageLine::finished, this, [&](const PageResult &r) { results.append(r); });
    // Found out after the switch was made: the order goes by what is known at its start.
    isCellular = cellular;
    line.start(PageOrder{});
    QTRY_COMPARE(results.size(), 1);
    QCOMPARE(results.front().reason, cellular ? R::None : R::NoCarrier);
    QCOMPARE(voice.orders.size(), cellular ? 1 : 0);
    QCOMPARE(landline.orders.size(), cellular ? 0 : 1);
}

// The modem being brought back holds a page on it whatever its script and
// whatever line stands behind it; its reason is what the wait says.
void TstFallbackPageLine::notReadyWhileTheModemIsBroughtBack() {
    using Rd = PageLine::Readiness;
    ScriptedLine landline(QStringLiteral("modem"), R::None);
    ScriptedLine voice(QStringLiteral("modem"), R::None);
    ScriptedLine sms(QStringLiteral("sms"), R::None);
    const bool isCellular = true;
    // The switch is on its voice line here, so a readiness taken from the line in use alone would
    // miss the landline's change below.
    ModemLineSwitch modem(landline, voice, [&isCellular] { return isCellular; });
    FallbackPageLine line(modem, sms, 3);
    QList<Rd> told;
    connect(&line, &PageLine::readinessChanged, this, [&](Rd r) { told.append(r); });
    QCOMPARE(line.readiness(), Rd::Ready);
    // Only the landline's script follows the recovery; the modem is the same.
    landline.refusal_ = Phrase(QStringLiteral("modem recovery under way"));
    // The reason is set before the readiness, so that whoever asks for it on the signal already
    // finds it.
    landline.setReadiness(Rd::NotYet);
    QCOMPARE(modem.readiness(), Rd::NotYet);
    QCOMPARE(line.readiness(), Rd::NotYet);
    // The wait's reason shows although the voice line and sms refuse nothing: while the modem is
    // not ready, the rule that both lines must refuse does not hide it.
    QCOMPARE(line.refusal().source(), QStringLiteral("modem recovery under way"));
    // The line behind it changes nothing of the wait.
    sms.setReadiness(Rd::NotYet);
    sms.setReadiness(Rd::Ready);
    landline.setReadiness(Rd::Ready);
    QCOMPARE(line.readiness(), Rd::Ready);
    // Four changes were made and two are heard: the pair on the sms line neither raises a signal
    // nor ends the wait early.
    QCOMPARE(told, (QList<Rd>{Rd::NotYet, Rd::Ready}));
}

QTEST_GUILESS_MAIN(TstFallbackPageLine)
#include "tst_fallbackpageline.moc"
