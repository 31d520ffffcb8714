#include "callcycle.h"

#include "core/logging.h"
#include "engine/countdown.h"

namespace klaxor {

using namespace Qt::StringLiterals;

CallCycle::CallCycle(Clock &clock, Rules rules, QObject *parent)
    : QObject(parent), rules_(std::move(rules)), callOut_(new Countdown(clock, rules_.callOutSeconds, this)),
      grace_(new Countdown(clock, rules_.graceSeconds, this)), retry_(new Countdown(
                                                                   clock, [] { return kRetryMs / 1000.0; }, this)) {
    retry_->setTicking(false);  // nothing shows its seconds
    for (Countdown *shown : {callOut_, grace_}) connect(shown, &Countdown::ticked, this, &CallCycle::ticked);
    connect(callOut_, &Countdown::over, this, [this] { handle(Input::CountdownOver); });
    connect(grace_, &Countdown::over, this, [this] { handle(Input::GraceOver); });
    connect(retry_, &Countdown::over, this, [this] { handle(Input::RetryDue); });
}

CallCycle::~CallCycle() = default;

QString CallCycle::stateName(State state) {
    switch (state) {
    case State::Waiting: return u"waiting"_s;
    case State::CountingDown: return u"counting_down"_s;
    case State::Paging: return u"paging"_s;
    case State::RetryWait: return u"retry_wait"_s;
    case State::Grace: return u"grace"_s;
    case State::LineWait: return u"line_wait"_s;
    }
    return {};
}

bool CallCycle::listens() const {
    return !suspended_ && heed_ == Heed::Calls && (state_ == State::Waiting || state_ == State::CountingDown);
}

bool CallCycle::takesTest() const { return state_ == State::Waiting || state_ == State::Grace; }

qint64 CallCycle::secondsLeft() const {
    if (state_ == State::CountingDown) return callOut_->left();
    if (state_ == State::Grace) return grace_->left();
    return -1;
}

void CallCycle::setTicking(bool ticking) {
    callOut_->setTicking(ticking);
    grace_->setTicking(ticking);
}

void CallCycle::lengthsChanged() {
    callOut_->lengthChanged();
    grace_->lengthChanged();
}

void CallCycle::freeze() {
    for (Countdown *countdown : {callOut_, grace_, retry_}) countdown->stop();
}

void CallCycle::handle(Input input) {
    apply(input);
    emit settled();
}

void CallCycle::apply(Input input) {
    using I = Input;
    const bool nobody = rules_.pagesNobody && rules_.pagesNobody();
    switch (input) {
    case I::CallHeard:
        if (!listens()) return;
        if (state_ == State::Waiting) return moveTo(State::CountingDown, input);
        heed_ = Heed::NotNow;
        emit effect(Effect::FurtherCall);
        return;
    case I::CallerPassed: return;  // the countdown goes on
    case I::CallerRefused:
    case I::NotACall:
        if (state_ != State::CountingDown) return;
        return moveTo(State::Waiting, input);
    case I::CallEnded:
        if (heed_ == Heed::NotThisCall) heed_ = Heed::Calls;
        return;
    case I::CountdownOver:
        if (state_ != State::CountingDown) return;
        // Checked at the end rather than at the call, so a number set
        // meanwhile still pages this call.
        if (nobody) {
            emit effect(Effect::NotPaged);
            return moveTo(State::Waiting, input);
        }
        return page(input);
    case I::PageDone:
        if (state_ == State::Paging) moveTo(State::Grace, input);
        return;
    case I::PageFailed:
        if (state_ != State::Paging) return;
        if (attempt_ < kAttempts) return moveTo(State::RetryWait, input);
        // Give up on this call, but never on the next one.
        emit effect(Effect::GaveUp);
        return moveTo(State::Waiting, input);
    case I::RetryDue:
        if (state_ == State::RetryWait) page(input);
        return;
    case I::GraceOver:
        if (state_ == State::Grace) moveTo(State::Waiting, input);
        return;
    case I::PageNow:
        // The page under way goes on: its attempt is not begun again; one
        // waiting for its line goes as soon as the line can take it.
        if (state_ == State::Paging || state_ == State::LineWait) return emit effect(Effect::AlreadyPaging);
        if (nobody) {
            // A countdown it comes in ends as its own end would.
            emit effect(Effect::NotPaged);
            if (state_ == State::CountingDown) moveTo(State::Waiting, input);
            return;
        }
        return page(input);
    case I::Skip:
        if (state_ != State::CountingDown && state_ != State::RetryWait && state_ != State::LineWait)
            return emit effect(Effect::SkipRefused);
        emit effect(Effect::Skipped);
        return moveTo(State::Waiting, input);
    case I::Suspend:
        // A countdown or retry under way still pages; a test still runs.
        setSuspended(true);
        return emit effect(Effect::Suspended);
    case I::Enable:
        if (heed_ == Heed::NotNow) heed_ = Heed::Calls;
        setSuspended(false);
        return emit effect(Effect::Enabled);
    case I::Test: return emit effect(takesTest() ? Effect::TestRuns : Effect::TestRefused);
    case I::AnsweredElsewhere:
        // Once the countdown is over the page goes on: it may be under way.
        if (state_ != State::CountingDown) return;
        emit effect(Effect::Answered);
        return moveTo(State::Waiting, input);
    case I::LineReady:
        if (state_ == State::LineWait) moveTo(State::Paging, input);
        return;
    }
}

void CallCycle::page(Input cause) {
    moveTo(rules_.lineWaits && rules_.lineWaits() ? State::LineWait : State::Paging, cause);
}

void CallCycle::moveTo(State next, Input cause) {
    qCDebug(lcEngine).noquote() << stateName(state_) << "->" << stateName(next);
    const State from = state_;
    state_ = next;
    for (Countdown *countdown : {callOut_, grace_, retry_}) countdown->stop();
    // What each state does on entry, here alone.
    switch (next) {
    case State::Waiting:
        // A call ended unpaged: its further rings are not a new call.
        heed_ = cause == Input::CallerRefused || (cause == Input::Skip && from == State::CountingDown)
                    ? Heed::NotThisCall
                    : Heed::Calls;
        break;
    case State::CountingDown:
        heed_ = Heed::NotNow;
        callOut_->start();
        break;
    case State::Paging:
    case State::LineWait:
        // A retry is the next attempt; any other page of the call the first;
        // the wait for the line spends none.
        if (from != State::LineWait) attempt_ = from == State::RetryWait ? attempt_ + 1 : 1;
        break;
    case State::RetryWait: retry_->start(); break;
    case State::Grace:
        heed_ = Heed::Calls;
        grace_->start();
        break;
    }
    emit entered(next, cause);
}

void CallCycle::setSuspended(bool suspended) {
    if (suspended == suspended_) return;
    suspended_ = suspended;
    qCDebug(lcEngine) << (suspended ? "suspended" : "enabled");
    emit suspendedChanged(suspended);
}

}  // namespace klaxor
