#include "pager.h"

#include "core/messages.h"
#include "core/said.h"
#include "engine/formats.h"
#include "settings/livesettings.h"

#include <QRegularExpression>

namespace klaxor {

using namespace Qt::StringLiterals;

namespace {

// The most of a caller's number a page keys.
constexpr qsizetype kCallerDigits = 16;

}  // namespace

Pager::Pager(Clock &clock, CallCycle &cycle, LiveSettingsHolder &live, const QLocale &locale, Hooks hooks,
             QObject *parent)
    : QObject(parent), clock_(clock), cycle_(cycle), live_(live), locale_(locale), hooks_(std::move(hooks)) {}

void Pager::setLine(PageLine *line) {
    if (line_) disconnect(line_, nullptr, this, nullptr);
    line_ = line;
    if (!line) return;
    line->setMessageMaker([this] { return compose(); });
    connect(line, &PageLine::stepped, this, &Pager::stepped);
    connect(line, &PageLine::finished, this, &Pager::finished);
    connect(line, &PageLine::freed, this, &Pager::freed);
    connect(line, &PageLine::told, this,
            [this](const Phrase &label, const QString &word) { hooks_.say(label, {word}); });
    connect(line, &PageLine::readinessChanged, this, &Pager::readinessChanged);
    readinessChanged();
}

void Pager::page() {
    // A new page of the call composes its message anew; a retry keys the same.
    if (cycle_.attempt() == 1) message_.reset();
    // One order at a time: one asked for while the line is busy follows it.
    if (order_ != Order::None || !line_) return;
    const CycleSettings &live = live_.settings();
    PageOrder order;
    order.kind = live.phone ? PageOrder::Kind::Phone : PageOrder::Kind::Message;
    order.number = live.number;
    order.pauseSeconds = live.pageSeconds;
    order.ringSeconds = live.phoneHangupSeconds;
    order.attempt = cycle_.attempt();
    if (hooks_.caller) std::tie(order.caller, order.callerName) = hooks_.caller();
    order_ = live.phone ? Order::Phone : Order::Message;
    line_->start(order);
}

void Pager::test() {
    if (!line_) return;
    const CycleSettings &live = live_.settings();
    PageOrder order;
    order.kind = live.phone ? PageOrder::Kind::PhoneTest : PageOrder::Kind::Test;
    order.number = live.number;
    order.message = live.pound ? u"123#"_s : u"123"_s;
    order.pauseSeconds = 10;
    order.ringSeconds = live.phoneHangupSeconds;
    order_ = Order::Test;
    line_->start(order);
}

bool Pager::lineWaits() const { return line_ && line_->readiness() == PageLine::Readiness::NotYet; }

void Pager::readinessChanged() {
    if (life_ == Life::Running && !lineWaits() && cycle_.state() == CallCycle::State::LineWait)
        cycle_.handle(CallCycle::Input::LineReady);
}

Phrase Pager::waitingText() const { return said(Said::PageWaitsForLine).arg(refusal()); }

void Pager::waitForLine() {
    const Phrase why = refusal();
    hooks_.say(logLabel(Said::PageWaitsLog, said(Said::PageWaitsLog).arg(why)), {});
    hooks_.show(waitingText());
}

Phrase Pager::refusal() const {
    if (!line_) return texts::notRespondingText();
    if (Phrase why = line_->refusal(); !why.isEmpty()) return why;
    return busy() ? texts::busyText() : Phrase();
}

void Pager::stepped(PageLine::Step step) {
    using S = PageLine::Step;
    if (order_ == Order::Test) {
        switch (step) {
        case S::Dialling:
            hooks_.show(said(Said::Testing));
            hooks_.say(logLabel(Said::Tested), {u"test"_s});
            return;
        case S::Answered: return hooks_.show(said(Said::AboutToPage));
        case S::Made: return;
        case S::HangingUp: return hooks_.show(said(Said::HangingUp));
        }
        return;
    }
    if (order_ != Order::Message && order_ != Order::Phone) return;
    const int attempt = cycle_.attempt();
    const QString keyed = order_ == Order::Phone ? QString() : message();
    switch (step) {
    case S::Dialling: return hooks_.show(said(Said::Dialling));
    case S::Answered:
        hooks_.show(said(Said::AboutToPage));
        hooks_.say(logLabel(Said::PagingOut), {u"page"_s, {}, {}, {}, {}, attempt});
        return;
    case S::Made: {
        // A text line (the chosen one, or the fallback carrying the page) sends rather than keys.
        const bool text = line_ && line_->kind() == u"sms";
        const Phrase said =
            order_ == Order::Phone && !text
                ? Phrase::translated("klaxor::Engine", QT_TRANSLATE_NOOP("klaxor::Engine", "Rang the phone"))
            : text ? Phrase::translated("klaxor::Engine", QT_TRANSLATE_NOOP("klaxor::Engine", "Text sent: %1"))
                         .arg(QString(message()).remove(QRegularExpression(QStringLiteral("#+$"))))
                   : Phrase::translated("klaxor::Engine", QT_TRANSLATE_NOOP("klaxor::Engine", "Message keyed: %1"))
                         .arg(keyed);
        hooks_.event({u"paged"_s, {}, said.source(), keyed, {}, attempt, {}, {}, said.shown()});
        return;
    }
    case S::HangingUp:
        hooks_.show(said(Said::HangingUp));
        hooks_.say(logLabel(Said::HangingUpLog), {u"hung-up"_s, {}, {}, keyed, {}, attempt});
        return;
    }
}

void Pager::finished(const PageResult &result) {
    if (result.reason == PageResult::Reason::Cancelled || life_ != Life::Running) return;
    if (order_ == Order::Test) {
        if (result.ok()) return hooks_.testPassed();
        hooks_.say(logLabel(Said::TestFailedLog, said(Said::TestFailedLog).arg(result.said)), {u"test-failed"_s});
        hooks_.show(said(Said::TestFailed).arg(result.said));
        return;  // ends once the line is down
    }
    if (order_ != Order::Message && order_ != Order::Phone) return;
    // Keyed and confirmed (or rung): the page was made, whatever failed after it.
    if (result.ok() || result.made) return cycle_.handle(CallCycle::Input::PageDone);
    failed(result.said);
}

void Pager::failed(const Phrase &reason) {
    hooks_.say(logLabel(Said::PageFailedLog, said(Said::PageFailedLog).arg(reason)),
               {u"page-failed"_s, {}, {}, message(), {}, cycle_.attempt()});
    failure_ = reason;
    cycle_.handle(CallCycle::Input::PageFailed);
}

void Pager::freed() {
    const Order was = std::exchange(order_, Order::None);
    if (life_ != Life::Running) {
        if (was == Order::Release) hooks_.released();
        return;
    }
    switch (was) {
    case Order::Release:
        if (afterFreed_) std::exchange(afterFreed_, {})();
        break;
    case Order::Message:
    case Order::Phone:
        // Given up: ready for the next call once the line is free.
        if (cycle_.state() == CallCycle::State::Waiting) hooks_.ready();
        break;
    case Order::Test:
    case Order::None: break;
    }
    // A page asked for while the line was busy goes out now.
    if (order_ == Order::None && cycle_.state() == CallCycle::State::Paging) page();
}

QString Pager::compose() {
    const CycleSettings &live = live_.settings();
    if (message_) return *message_;
    // Composed once per call, as it is first keyed: a retry keys the same message.
    QString m;
    bool composed = true;
    using T = CycleSettings::Transmit;
    switch (live.transmit) {
    case T::Counter: m = QString::number(++counter_); break;
    case T::Time:
        m = timeMessage(locale_, clock_.now().time());
        composed = !m.isEmpty();
        break;
    case T::Number: m = live.transmitNumber; break;
    case T::Caller:
        // The caller's last digits; the counter when there are none.
        m = hooks_.callerDigits().right(kCallerDigits);
        if (m.isEmpty()) m = QString::number(++counter_);
        break;
    case T::None: composed = false; break;
    }
    if (composed && live.pound) m += QLatin1Char('#');
    message_ = m;
    return m;
}

bool Pager::freeForPortChange(std::function<void()> proceed) {
    if (!holdsLine()) return false;
    if (order_ == Order::Release) return true;
    const Phrase changed = said(Said::PortChanged);
    if (order_ == Order::Test) {
        hooks_.say(logLabel(Said::TestFailedLog, said(Said::TestFailedLog).arg(changed)), {});
        hooks_.show(said(Said::TestFailed).arg(changed));
    } else {
        failed(changed);
    }
    afterFreed_ = [this, proceed = std::move(proceed), test = order_ == Order::Test] {
        proceed();
        if (!test && cycle_.state() == CallCycle::State::Waiting) hooks_.ready();
    };
    order_ = Order::Release;
    line_->release();
    return true;
}

bool Pager::stop() {
    life_ = Life::Ending;
    if (line_) line_->stop();
    // The port change's hang-up under way ends the run when done.
    if (order_ == Order::Release) return true;
    if (!holdsLine()) return false;
    hooks_.show(said(Said::HangingUp));
    order_ = Order::Release;
    line_->release();
    return true;
}

}  // namespace klaxor
