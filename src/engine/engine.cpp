#include "engine.h"

#include "core/logging.h"
#include "core/said.h"
#include "engine/callerrules.h"
#include "engine/eventlog.h"
#include "engine/formats.h"
#include "engine/pager.h"
#include "engine/phonebook.h"
#include "settings/keys.h"
#include "settings/livesettings.h"
#include "settings/modemsetup.h"
#include "settings/store.h"

#include <algorithm>

namespace klaxor {

using namespace Qt::StringLiterals;

namespace {

Phrase callLabel() { return logLabel(Said::CallReceived); }
Phrase installedLabel() { return logLabel(Said::Installed); }
Phrase waitingCallText() { return said(Said::WaitingForCall); }
Phrase waitingNextText() { return said(Said::WaitingForNext); }
Phrase suspendedText() { return said(Said::Suspended); }
Phrase notPagedLabel() { return logLabel(Said::NotPagedNoNumber); }

}  // namespace

Engine::Engine(Clock &clock, SettingsStore &store, LiveSettingsHolder &live, Messages &messages, PhoneBook &phoneBook,
               QObject *parent)
    : QObject(parent), clock_(clock), store_(store), live_(live), messages_(messages),
      log_(new EventLog(clock, locale_, this)),
      cycle_(new CallCycle(clock,
                           {[this] { return live_.settings().callOutSeconds; },
                            [this] { return live_.settings().graceSeconds(); }, [this] { return pagesNobody(); },
                            [this] { return pager_->lineWaits(); }},
                           this)),
      firstRunTimer_(clock.createTimer(this)), enableTimer_(clock.createTimer(this)),
      pager_(new Pager(clock, *cycle_, live, locale_,
                       {[this](const Phrase &label, Event event) { say(label, std::move(event)); },
                        [this](Event event) { say(std::move(event)); }, [this](const Phrase &text) { show(text); },
                        [this] { return callerDigits_.value_or(QString()); },
                        [this] { showCycleStatus(waitingCallText()); }, [this] { endTest(true); },
                        [this] { finishShutDown(); },
                        [this] { return std::pair(log_->shownCaller(), log_->callerName()); }},
                       this)),
      callers_(new CallerRules(
          live, phoneBook, locale_, [this](const Phrase &text) { say(text); },
          [this](const Phrase &text) { warn(text); }, this)) {
    connect(log_, &EventLog::logged, this, &Engine::logged);
    connect(log_, &EventLog::happened, this, &Engine::happened);
    connect(log_, &EventLog::warned, this, &Engine::warned);
    connect(&phoneBook, &PhoneBook::trouble, this,
            [this](const Phrase &text) { say(logLabel(Said::PhoneBookNotRead, text)); });
    enableTimer_->setSingleShot(true);
    waiting_ = waitingCallText();
    connect(firstRunTimer_, &Timer::timeout, this, &Engine::firstRunTick);
    connect(cycle_, &CallCycle::entered, this, &Engine::entered);
    connect(cycle_, &CallCycle::effect, this, &Engine::cycleEffect);
    connect(cycle_, &CallCycle::ticked, this, &Engine::countdownTick);
    connect(cycle_, &CallCycle::suspendedChanged, this, &Engine::suspendedChanged);
    connect(cycle_, &CallCycle::settled, this, &Engine::tellSources);
    // Only a cycle at rest waits for a call: a page, a countdown or grace
    // under way keeps its own texts.
    connect(enableTimer_, &Timer::timeout, this, [this] {
        if (state() == State::Waiting && !isSuspended() && !lineBusy()) setWaitingStatus(waitingCallText());
    });
}

Engine::~Engine() = default;

void Engine::say(const Phrase &label, Event event) { log_->say(label, std::move(event)); }

void Engine::warn(const Phrase &label) { log_->warn(label); }

void Engine::say(Event event) { log_->say(std::move(event)); }

Engine::Phase Engine::phase() const {
    switch (state()) {
    case State::Waiting: return Phase::Waiting;
    case State::CountingDown: return Phase::CountingDown;
    case State::Paging:
    case State::RetryWait:
    case State::LineWait: return Phase::Paging;
    case State::Grace: return Phase::Grace;
    }
    return Phase::Waiting;
}

qint64 Engine::secondsLeft() const { return cycle_->secondsLeft(); }

bool Engine::holdsLine() const { return pager_->holdsLine(); }

bool Engine::hasPagerNumber() {
    const QString number = live_.settings().number.trimmed();
    return !number.isEmpty() && number != keys::number.defaultValue();
}

bool Engine::pagesNobody() { return numberRequired_ && !hasPagerNumber(); }

Phrase Engine::noPagerNumberText() { return said(Said::NoPagerNumber); }

// ---- Start-up and ready state ----

void Engine::runStartup() {
    if (life_ != Life::Running) return;
    log_->hold();
    const FirstRun firstRun = completeStore(store_);
    if (firstRun.ran) live_.discard();  // the records follow the defaults just written
    if (firstRun.unwritable)
        say(logLabel(Said::SettingsNotWritable, said(Said::SettingsNotWritable).arg(store_.fileName())));
    // A store written by hand with a number in it needs no dialog.
    if (firstRun.ran && !pagerNumberSet(store_.read(keys::number.key()))) {
        firstRunTicks_ = 0;
        firstRunTimer_->start(1000);
    }

    for (CallSource *source : lines_.sources()) source->start();
    // Only a line that cannot hear at all gets the box now; one that opens
    // says later whether anything answers behind it.
    if (isListening()) return enterReadyState();
    messages_.show({texts::notResponding(), texts::title(), Message::Exclamation}, [this] { enterReadyState(); });
}

void Engine::enterReadyState() {
    // The records are read as the engine becomes ready, not at their first use.
    (void)live_.get();
    (void)live_.settings();
    emit dateChanged(mediumDate(locale_, clock_.now().date()));
    log_->ready(installedLabel(), {u"started"_s});
    callers_->rules();  // the phone book read, and what is wrong with it said, at the start
    setWaitingStatus(waitingCallText());
}

void Engine::firstRunTick() {
    // Counts its own ticks: sharing ctr with the countdown made one miss.
    if (++firstRunTicks_ < 3) return;
    firstRunTimer_->stop();
    firstRunTicks_ = 0;
    emit setupRequested();
}

// ---- Caller ID ----

void Engine::callerKnown(const CallerId &caller) {
    // Only for the call being counted down, and once for it.
    if (state() != State::CountingDown || callerDigits_) return;
    const CallerRules::Verdict v = callers_->judge(caller);
    // What the history and the event command give as the caller from now on.
    callerDigits_ = v.digits;
    log_->setCaller(v.caller, v.shown, v.name);
    say(v.logged, {u"caller"_s, {}, v.history});
    emit callerIdentified(caller.hasNumber() ? v.shown : QString(), v.name);
    if (v.refusal.isEmpty()) return cycle_->handle(CallCycle::Input::CallerPassed);
    say(logLabel(Said::NotPaged, said(Said::NotPaged).arg(v.refusal.shown())), {u"not-paged"_s});
    cycle_->handle(CallCycle::Input::CallerRefused);
}

void Engine::addCallSource(CallSource *source) {
    connect(source, &CallSource::callBegan, this, [this, source](const QString &id) {
        if (life_ != Life::Running || !cycle_->listens()) return;
        const bool starts = state() == State::Waiting;
        cycle_->handle(CallCycle::Input::CallHeard);
        if (starts && state() == State::CountingDown) sourcedCall_ = {source, id};
    });
    connect(source, &CallSource::callerKnown, this, [this, source](const QString &id, const CallerId &caller) {
        if (isCountedCall(source, id)) callerKnown(caller);
    });
    connect(source, &CallSource::notACall, this, [this, source](const QString &id) {
        if (isCountedCall(source, id)) notACall();
    });
    connect(source, &CallSource::callEnded, this, [this, source](const QString &id) {
        if (isCountedCall(source, id)) cycle_->handle(CallCycle::Input::CallEnded);
    });
    // Off by default: the countdown runs on and pages as ever.
    connect(source, &CallSource::answeredElsewhere, this, [this, source](const QString &id, const QString &where) {
        if (!isCountedCall(source, id)) return;
        qCDebug(lcEngine).noquote() << source->kind() << "call" << id << "answered by" << where;
        if (live_.settings().skipAnswered) cycle_->handle(CallCycle::Input::AnsweredElsewhere);
    });
    connect(source, &CallSource::told, this, [this](const Phrase &label, const QString &word) { say(label, {word}); });
    connect(source, &CallSource::healthChanged, this, [this, source] { sourceHealth(source); });
    connect(source, &CallSource::troubled, this, &Engine::sourceTrouble);
    connect(source, &QObject::destroyed, this, [this, source] {
        if (sourcedCall_.source == source) sourcedCall_ = {};
        const bool was = isListening();
        lines_.remove(source);
        emit linesChanged();
        if (isListening() == was) return;
        // The line that was deaf went: the status says what the others do.
        if (shown_ == Shown::NotListening) showCycleStatus(waiting_);
        emit listeningChanged(!was);
    });
    lines_.add(source);
    tellSources();
    emit linesChanged();
}

void Engine::tellSources() {
    const bool running = life_ == Life::Running;
    for (CallSource *source : lines_.sources()) {
        source->setHeeded(running && cycle_->listens());
        // A page waiting for its line lets the line's own checks bring it back.
        source->setAtRest(running && ((state() == State::Waiting && !isSuspended()) || state() == State::LineWait));
    }
}

bool Engine::isCountedCall(const CallSource *source, const QString &id) const {
    return sourcedCall_.source == source && sourcedCall_.id == id;
}

void Engine::notACall() {
    if (state() == State::CountingDown && !callerDigits_) cycle_->handle(CallCycle::Input::NotACall);
}

// ---- What the cycle asks ----

void Engine::entered(State state, CallCycle::Input cause) {
    using I = CallCycle::Input;
    switch (state) {
    case State::Waiting:
        emit stateChanged(state);
        switch (cause) {
        case I::NotACall: say(logLabel(Said::NotACallMessageOnly), {u"not-a-call"_s}); break;
        // The hang-up that follows the last attempt says when it is ready.
        case I::PageFailed: return;
        case I::GraceOver: return showCycleStatus(waitingNextText());
        default: break;
        }
        return showCycleStatus(waitingCallText());
    case State::CountingDown:
        // A new call knows no caller yet.
        log_->setCaller({}, {}, {});
        callerDigits_.reset();
        sourcedCall_ = {};
        say(callLabel(), {u"call"_s});
        emit stateChanged(state);
        emit phaseChanged();
        emit callBegan();
        return;
    case State::Paging:
        emit stateChanged(state);
        if (cause != I::RetryDue && cause != I::LineReady) emit phaseChanged();
        // A new page of the call composes its message anew; a retry keys the same.
        pager_->page();
        return;
    case State::RetryWait: emit stateChanged(state); return showCycleStatus(waiting_);
    case State::Grace:
        emit stateChanged(state);
        emit phaseChanged();
        return;
    case State::LineWait:
        emit stateChanged(state);
        if (cause != I::RetryDue) emit phaseChanged();
        pager_->waitForLine();
        return;
    }
}

void Engine::cycleEffect(CallCycle::Effect effect) {
    using E = CallCycle::Effect;
    switch (effect) {
    case E::FurtherCall: say(callLabel(), {u"call"_s}); return;
    case E::NotPaged: say(notPagedLabel(), {u"not-paged"_s}); return;
    case E::GaveUp: {
        show(said(Said::PageFailed).arg(pager_->failure()));
        const int attempts = cycle_->attempt();
        const Phrase gaveUp =
            Phrase::translated("klaxor::Engine", QT_TRANSLATE_N_NOOP("klaxor::Engine", "Gave up after %1 attempts"),
                               attempts)
                .arg(attempts);
        say({u"gave-up"_s, {}, gaveUp.source(), pager_->message(), {}, attempts, {}, {}, gaveUp.shown()});
        return;
    }
    case E::Skipped:
        say(logLabel(Said::CallSkipped), {u"skipped"_s});
        // A call that is no longer ringing has no further rings to ignore.
        if (!sourcedCall_.source || !sourcedCall_.source->callGoingOn()) cycle_->handle(CallCycle::Input::CallEnded);
        return;
    case E::SkipRefused: say(logLabel(Said::SkipRefused)); return;
    case E::AlreadyPaging: qCDebug(lcEngine) << "a page is under way: it goes on"; return;
    case E::Suspended:
        if (!lineBusy()) show(suspendedText());
        return;
    case E::Enabled:
        for (CallSource *source : lines_.sources()) source->enabled();
        if (lineBusy()) return;  // a page or test on the line keeps its texts
        show(said(Said::Enabled));
        enableTimer_->start(clock_.strictlyAfter(3000));
        return;
    case E::TestRuns:
        // A call begun just before the test is heard before it.
        judgeNow();
        pager_->test();
        return;
    case E::TestRefused: messages_.show({testRefusal().shown(), texts::title(), Message::Exclamation}); return;
    case E::Answered: say(logLabel(Said::CallAnsweredElsewhere), {u"answered"_s}); return;
    }
}

void Engine::countdownTick(qint64 left, bool first, bool last) {
    emit countdownTicked(first, last);
    // A test on the line during grace keeps its own texts.
    if (lineBusy()) return;
    if (state() == State::CountingDown) show(said(Said::CallingIn, int(left)).arg(left));
    if (state() == State::Grace) show(said(Said::GraceEnds, int(left)).arg(left));
}

void Engine::showCycleStatus(const Phrase &waiting) {
    switch (state()) {
    case State::Waiting:
        // Suspended: it says so, not that it waits.
        if (isSuspended()) return show(suspendedText());
        return setWaitingStatus(waiting);
    case State::CountingDown: return show(said(Said::CallingIn, int(secondsLeft())).arg(secondsLeft()));
    case State::Grace: return show(said(Said::GraceEnds, int(secondsLeft())).arg(secondsLeft()));
    case State::RetryWait:
        return show(said(Said::PageFailedRetrying, kRetryMs / 1000).arg(pager_->failure()).arg(kRetryMs / 1000));
    case State::Paging: return;  // the page's own texts
    case State::LineWait: return show(pager_->waitingText());
    }
}

bool Engine::watchesCalls() const { return cycle_->listens() && !lineBusy(); }

bool Engine::lineBusy() const { return pager_->testOnLine() || state() == State::Paging; }

void Engine::suspend() {
    // A line begun before Suspend was heard in time.
    judgeNow();
    cycle_->handle(CallCycle::Input::Suspend);
}

void Engine::enable() { cycle_->handle(CallCycle::Input::Enable); }

void Engine::skip() {
    if (life_ == Life::Running) cycle_->handle(CallCycle::Input::Skip);
}

bool Engine::canSkip() const {
    return state() == State::CountingDown || state() == State::RetryWait || state() == State::LineWait;
}

// ---- Page ----

void Engine::page() {
    if (life_ == Life::Running) cycle_->handle(CallCycle::Input::PageNow);
}

void Engine::setPageLine(PageLine *line) { pager_->setLine(line); }

// ---- The end of the program, a port change ----

void Engine::shutDown() {
    if (life_ != Life::Running) return;
    life_ = Life::ShuttingDown;
    qCDebug(lcEngine) << "shutting down";
    cycle_->freeze();
    tellSources();  // nothing more is heeded
    for (Timer *timer : {firstRunTimer_, enableTimer_}) timer->stop();
    // With the line held it is let go first.
    if (!pager_->stop()) finishShutDown();
}

void Engine::finishShutDown() {
    if (life_ == Life::Finished) return;
    life_ = Life::Finished;
    for (CallSource *source : lines_.sources()) source->stop();
    // From the loop: the asker has returned before the program ends.
    QMetaObject::invokeMethod(
        this, [this] { emit finished(); }, Qt::QueuedConnection);
}

bool Engine::freeLineForPortChange(std::function<void()> proceed) {
    if (life_ != Life::Running) return true;  // the port stays as it is
    return pager_->freeForPortChange(std::move(proceed));
}

// ---- The sources' health ----

Phrase Engine::portName() const {
    const QList<CallSource *> sources = lines_.sources();
    return sources.isEmpty() ? Phrase() : sources.first()->name();
}

void Engine::judgeNow() {
    for (CallSource *source : lines_.sources()) source->judgeNow();
}

void Engine::sourceHealth(CallSource *source) {
    using H = CallSource::Health;
    const bool was = isListening();
    if (!lines_.update(source)) return;
    const H health = source->health();
    const bool now = isListening();
    emit linesChanged();
    // A line down beside one that hears changes no status: the tooltip,
    // the log and MQTT say it. Countdowns and grace keep their texts; the
    // lines hearing again show what the cycle shows then.
    if (!now) {
        // A loss is news whatever was shown.
        const bool over = health == H::Lost || shown_ == Shown::Nothing || shown_ == Shown::Waiting ||
                          shown_ == Shown::NoNumber || shown_ == Shown::NotListening ||
                          (health == H::Silent && shown_ == Shown::SetupFailed);
        if (over) show(lines_.deafText(), Shown::NotListening);
    } else if (shown_ == Shown::NotListening) {
        // A set-up that failed while no line heard is said now.
        if (!unshownTrouble_.isEmpty())
            show(std::exchange(unshownTrouble_, {}), Shown::SetupFailed);
        else
            showCycleStatus(waiting_);
    }
    if (!now || was != now) emit listeningChanged(now);
}

void Engine::sourceTrouble(const Phrase &text) {
    if (text.isEmpty()) {
        // Mended: the line answers now, whatever an earlier port or try said.
        unshownTrouble_ = {};
        if (shown_ == Shown::SetupFailed && state() == State::Waiting && !isSuspended())
            setWaitingStatus(waitingCallText());
        return;
    }
    // A line that does not hear says more; this waits until it hears.
    if (!isListening()) {
        unshownTrouble_ = text;
        return;
    }
    show(text, Shown::SetupFailed);
}

void Engine::show(const Phrase &text, Shown shown) {
    status_ = text;
    shown_ = shown;
    emit statusChanged(text.shown());
}

void Engine::setWaitingStatus(const Phrase &waiting) {
    waiting_ = waiting;
    if (!isListening()) {
        if (shown_ != Shown::NotListening) show(lines_.deafText(), Shown::NotListening);
        return;
    }
    if (pagesNobody()) return show(noPagerNumberText(), Shown::NoNumber);
    show(waiting, Shown::Waiting);
}

void Engine::settingsChanged() {
    cycle_->lengthsChanged();
    // The waiting status follows the pager number.
    if ((shown_ == Shown::Waiting && pagesNobody()) || (shown_ == Shown::NoNumber && !pagesNobody()))
        setWaitingStatus(waiting_);
}

// ---- Modem test ----

Phrase Engine::testRefusal() {
    if (Phrase why = pager_->refusal(); !why.isEmpty()) return why;
    if (state() == State::RetryWait || state() == State::Paging || state() == State::LineWait) return texts::busyText();
    // A call being counted down is paged first.
    if (!cycle_->takesTest())
        return Phrase::translated("klaxor::Engine",
                                  QT_TRANSLATE_NOOP("klaxor::Engine", "Test not run: a call is being counted down"));
    if (pagesNobody())
        return Phrase::translated("klaxor::Engine",
                                  QT_TRANSLATE_NOOP("klaxor::Engine", "Test not run: no pager number set"));
    return {};
}

void Engine::test() {
    if (life_ != Life::Running) return;
    if (const Phrase why = testRefusal(); !why.isEmpty()) {
        messages_.show({why.shown(), texts::title(), Message::Exclamation});
        return;
    }
    cycle_->handle(CallCycle::Input::Test);
}

void Engine::endTest(bool passed) {
    // Passed: the status says what the cycle does; failed, it says why.
    if (passed && state() != State::CountingDown) showCycleStatus(waitingNextText());
}

}  // namespace klaxor
