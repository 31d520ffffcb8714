#include "engine.h"

#include "core/logging.h"
#include "core/said.h"
#include "engine/callerwatch.h"
#include "engine/countdown.h"
#include "engine/formats.h"
#include "engine/numbers.h"
#include "engine/phonebook.h"
#include "lines/modem/modemhealth.h"
#include "modem/lineclassifier.h"
#include "modem/modemchannel.h"
#include "settings/keys.h"
#include "settings/livesettings.h"
#include "settings/modemsetup.h"
#include "settings/store.h"

namespace klaxor {

using namespace Qt::StringLiterals;

namespace {

Phrase callLabel() { return logLabel(Said::CallReceived); }
Phrase installedLabel() { return logLabel(Said::Installed); }
Phrase testedLabel() { return logLabel(Said::Tested); }
Phrase pagingLabel() { return logLabel(Said::PagingOut); }
Phrase hangingLabel() { return logLabel(Said::HangingUpLog); }
Phrase waitingCallText() { return said(Said::WaitingForCall); }
Phrase waitingNextText() { return said(Said::WaitingForNext); }
Phrase aboutToPageText() { return said(Said::AboutToPage); }
Phrase hangingUpText() { return said(Said::HangingUp); }
Phrase suspendedText() { return said(Said::Suspended); }
Phrase notPagedLabel() { return logLabel(Said::NotPagedNoNumber); }
// The most of a caller's number a page keys.
constexpr qsizetype kCallerDigits = 16;

}  // namespace

bool isDialString(const QString &text) {
    static const QString allowed = QStringLiteral("0123456789*#ABCD,WTP!@");
    for (const QChar c : text)
        if (!allowed.contains(c)) return false;
    return true;
}

using Kind = ModemJob::Kind;

Engine::Engine(Clock &clock, ModemChannel &channel, SettingsStore &store, LiveSettingsHolder &live, Messages &messages,
               QObject *parent)
    : QObject(parent), clock_(clock), channel_(channel), store_(store), live_(live), messages_(messages),
      cycle_(new CallCycle(clock,
                           {[this] { return live_.settings().callOutSeconds; },
                            [this] { return live_.settings().graceSeconds(); }, [this] { return pagesNobody(); }},
                           this)),
      firstRunTimer_(clock.createTimer(this)), enableTimer_(clock.createTimer(this)),
      reconnectTimer_(clock.createTimer(this)),
      probe_(new LivenessProbe(
          clock, channel,
          {[this] { return life_ == Life::Running && state() == State::Waiting && !isSuspended() && !testWatch_; },
           [this](std::unique_ptr<ModemJob> job) { submit(std::move(job)); },
           [this] { return setupConfigured() ? setupJob(true) : nullptr; },
           [this] { return live_.settings().line.probeSeconds; },
           [this] {
               if (!live_.settings().line.callerId) return false;
               submit(callerIdJob());
               return true;
           }},
          this)),
      callerWatch_(new CallerWatch(
          clock, [](QByteArrayView line) { return classifyLine(line).kind == ModemLine::Kind::Ring; }, this)),
      numbers_(std::make_unique<NumberMatching>()), phoneBook_(new PhoneBook(clock, this)) {
    connect(phoneBook_, &PhoneBook::trouble, this,
            [this](const Phrase &text) { say(logLabel(Said::PhoneBookNotRead, text)); });
    enableTimer_->setSingleShot(true);
    connect(probe_, &LivenessProbe::silent, this, &Engine::modemSilent);
    connect(probe_, &LivenessProbe::answers, this, &Engine::modemAnswers);
    connect(probe_, &LivenessProbe::heard, this, [this] { startupProbe_ = false; });
    connect(firstRunTimer_, &Timer::timeout, this, &Engine::firstRunTick);
    connect(cycle_, &CallCycle::entered, this, &Engine::entered);
    connect(cycle_, &CallCycle::effect, this, &Engine::cycleEffect);
    connect(cycle_, &CallCycle::ticked, this, &Engine::countdownTick);
    connect(cycle_, &CallCycle::suspendedChanged, this, &Engine::suspendedChanged);
    // Only a cycle at rest waits for a call: a page, a countdown or grace
    // under way keeps its own texts.
    connect(enableTimer_, &Timer::timeout, this, [this] {
        if (state() == State::Waiting && !isSuspended() && !lineBusy()) setWaitingStatus(waitingCallText());
    });
    // From the event loop: a report in the first bytes comes before the
    // call those bytes start.
    connect(
        callerWatch_, &CallerWatch::callerKnown, this,
        [this](const CallerId &caller) {
            if (!sourcedCall_.source) callerKnown(caller);
        },
        Qt::QueuedConnection);
    connect(callerWatch_, &CallerWatch::notACall, this, [this] {
        if (!sourcedCall_.source) notACall();
    });
    connect(callerWatch_, &CallerWatch::callEnded, this, [this] {
        cycle_->handle(CallCycle::Input::CallEnded);
        callEnded();
    });
    connect(callerWatch_, &CallerWatch::callerKnown, this, [this] { callerIdHealth_.reported(); });
    connect(&channel_, &ModemChannel::lineHeard, this, &Engine::lineHeard);
    connect(&channel_, &ModemChannel::lost, this, [this] { portDown(PortTrouble::Lost); });
    connect(&channel_, &ModemChannel::opened, this, &Engine::portUp);
    // From the event loop: the port opens inside start-up and the dialog's
    // OK, which save the settings only after it.
    connect(&channel_, &ModemChannel::opened, this, &Engine::modemOpened, Qt::QueuedConnection);
    // Queued: a port change closes the old port before it opens the new one.
    connect(
        &channel_, &ModemChannel::closed, this,
        [this] {
            if (!channel_.isOpen()) portDown(PortTrouble::Closed);
        },
        Qt::QueuedConnection);
    connect(&channel_, &ModemChannel::hangUpUnconfirmed, this, [this](bool reopened) {
        say(logLabel(Said::HangUpNotConfirmed));
        if (reopened) qCDebug(lcEngine) << "port reopened to drop the line";
    });
    connect(reconnectTimer_, &Timer::timeout, this, &Engine::reconnect);
}

Engine::~Engine() = default;

void Engine::say(const Phrase &label, Event event) {
    const QDateTime now = clock_.now();
    // The date box's form: one way of writing a date in the window.
    const QString date = mediumDate(locale_, now.date());
    const QString time = timeText(locale_, now.time());
    const QString line = label.shown() + date + QString(12, QLatin1Char(' ')) + time;
    // Until the ready state, "Klaxor installed" comes first: the rest waits.
    if (heldLog_) {
        heldLog_->append([this, line, label, date, time, event = std::move(event), now]() mutable {
            logAt(line, label, date, time, std::move(event), now);
        });
        return;
    }
    logAt(line, label, date, time, std::move(event), now);
}

void Engine::warn(const Phrase &label) {
    say(label);
    const QString text = label.shown().trimmed();
    if (heldLog_) {
        heldLog_->append([this, text] { emit warned(text); });
        return;
    }
    emit warned(text);
}

void Engine::logAt(const QString &line, const Phrase &label, const QString &date, const QString &time, Event event,
                   const QDateTime &now) {
    emit logged(line, label.shown().trimmed(), date, time, label.source().trimmed());
    if (event.word.isEmpty()) return;
    event.time = now;
    if (event.caller.isEmpty()) event.caller = eventCaller_;
    if (event.shown.isEmpty()) event.shown = eventShown_;
    if (event.name.isEmpty()) event.name = eventName_;
    if (event.text.isEmpty()) {
        event.text = label.source().trimmed();
        event.translated = label.shown().trimmed();
    }
    emit happened(event);
}

void Engine::say(Event event) {
    event.time = clock_.now();
    if (event.caller.isEmpty()) event.caller = eventCaller_;
    if (event.shown.isEmpty()) event.shown = eventShown_;
    if (event.name.isEmpty()) event.name = eventName_;
    emit happened(event);
}

Engine::Phase Engine::phase() const {
    switch (state()) {
    case State::Waiting: return Phase::Waiting;
    case State::CountingDown: return Phase::CountingDown;
    case State::Paging:
    case State::RetryWait: return Phase::Paging;
    case State::Grace: return Phase::Grace;
    }
    return Phase::Waiting;
}

qint64 Engine::secondsLeft() const { return cycle_->secondsLeft(); }

bool Engine::holdsLine() const { return channel_.holdsLine(); }

Wait Engine::dial(const QString &digits) {
    if (!isDialString(digits)) return Wait::fail(Outcome::failed(Outcome::End::InvalidNumber));
    if (!channel_.send("ATDT" + digits.toLatin1() + ';')) return Wait::fail(Outcome::failed(Outcome::End::NotSent));
    return Wait::ok(ModemChannel::kDialReplyMs);
}

Wait Engine::hangUpStep(double settle) {
    if (!channel_.send("ATH;")) return Wait::fail(Outcome::failed(Outcome::End::NotSent));
    return Wait::hangUp(settle);
}

bool Engine::hasPagerNumber() {
    const QString number = live_.settings().number.trimmed();
    return !number.isEmpty() && number != keys::number.defaultValue();
}

bool Engine::pagesNobody() { return numberRequired_ && !hasPagerNumber(); }

Phrase Engine::noPagerNumberText() { return said(Said::NoPagerNumber); }

Wait Engine::dialNumber() {
    channel_.flush();  // before the first dial only
    return dial(live_.settings().number);
}

// ---- Start-up and ready state ----

void Engine::runStartup() {
    if (life_ != Life::Running) return;
    heldLog_.emplace();
    const FirstRun firstRun = completeStore(store_);
    if (firstRun.ran) live_.discard();  // the records follow the defaults just written
    if (firstRun.unwritable)
        say(logLabel(Said::SettingsNotWritable, said(Said::SettingsNotWritable).arg(store_.fileName())));
    // A store written by hand with a number in it needs no dialog.
    if (firstRun.ran && !pagerNumberSet(store_.read(keys::number.key()))) {
        firstRunTicks_ = 0;
        firstRunTimer_->start(1000);
    }

    const std::optional<double> comm = numberFrom(store_.read(keys::comm.key()));
    // A 16-bit port number; anything wider must not wrap round to a real
    // port. One not taken leaves the port the component had.
    if (comm && qAbs(*comm) <= 32767) channel_.setPortNumber(int(wholeNumber(*comm)));
    applyStoredRate();
    // Only a port that does not open, or a modem that does not answer
    // (the first probe), gets the box: a port number not taken is no
    // reason while the port it leaves opens and its modem answers.
    if (channel_.open()) {
        startupProbe_ = true;
        return enterReadyState();
    }
    portDown(PortTrouble::CannotOpen);
    messages_.show({texts::notResponding(), texts::title(), Message::Exclamation}, [this] { enterReadyState(); });
}

void Engine::enterReadyState() {
    // The records are read as the engine becomes ready, not at their first use.
    (void)live_.get();
    (void)live_.settings();
    emit dateChanged(mediumDate(locale_, clock_.now().date()));
    const auto held = std::exchange(heldLog_, std::nullopt);
    say(installedLabel(), {u"started"_s});
    if (held)
        for (const auto &line : *held) line();
    numberRules();  // the phone book read, and what is wrong with it said, at the start
    setWaitingStatus(waitingCallText());
}

const NumberMatcher &Engine::numberRules() {
    const CycleSettings &settings = live_.settings();
    const QString book = settings.phoneBook.trimmed();
    const bool inUse =
        !settings.ignoreNumbers.trimmed().isEmpty() || !settings.onlyNumbers.trimmed().isEmpty() || !book.isEmpty();
    const NumberMatcher &matcher = numbers_->matcher(settings.region, locale_, inUse);
    if (const std::optional<Phrase> problem = numbers_->takePluginProblem()) warn(*problem);
    // Given the matcher first, so that the book is read and indexed once.
    phoneBook_->setMatcher(numbers_->current());
    phoneBook_->setPath(book);
    if (numbers_->noTerritory() && !toldNoRegion_) {
        toldNoRegion_ = true;
        say(logLabel(Said::NoRegion));
    }
    return matcher;
}

void Engine::firstRunTick() {
    // Counts its own ticks: sharing ctr with the countdown made one miss.
    if (++firstRunTicks_ < 3) return;
    firstRunTimer_->stop();
    firstRunTicks_ = 0;
    emit setupRequested();
}

// ---- Modem set-up ----

namespace {

QString ruleName(const InitCheck &check) {
    switch (check.problem) {
    case InitProblem::None: break;
    case InitProblem::NoAt: return said(Said::RuleNoAt);
    case InitProblem::NotPrintable: return said(Said::RuleNotPrintable);
    case InitProblem::Semicolon: return said(Said::RuleSemicolon);
    case InitProblem::NotAllowed: return said(Said::RuleNotAllowed).arg(check.command);
    }
    return {};
}

// The ways modems switch caller ID on, in the order they are tried.
const QList<QByteArray> kCallerIdCommands{"AT+VCID=1", "AT#CID=1", "AT+CLIP=1"};

}  // namespace

bool Engine::setupConfigured() const {
    // What was saved is what the modem gets.
    return !live_.settings().line.modemInit.isEmpty() || live_.settings().line.callerId;
}

void Engine::modemOpened() {
    if (life_ != Life::Running || !channel_.isOpen()) return;
    if (setupConfigured() && !channel_.isQueued(Kind::Setup)) submit(setupJob(true));
    // A port that opens says nothing of a modem behind it: asked once set up.
    probe_->opened();
    if (live_.settings().line.probeSeconds <= 0) startupProbe_ = false;
}

std::unique_ptr<ModemJob> Engine::callerIdJob() { return setupJob(false); }

std::unique_ptr<ModemJob> Engine::setupJob(bool withInit) {
    const QString init = withInit ? live_.settings().line.modemInit : QString();
    const bool callerId = live_.settings().line.callerId;
    auto job = std::make_unique<ModemJob>(
        Kind::Setup, QList<ModemJob::Step>{},
        [this] {
            // The modem answers now, whatever an earlier port or try said.
            if (shown_ == Shown::SetupFailed && state() == State::Waiting && !isSuspended())
                setWaitingStatus(waitingCallText());
        },
        [this](const Outcome &outcome) { setupFailed(outcome); });
    ModemJob *j = job.get();
    // The caller-ID command that got its "OK", shared by the steps.
    auto on = std::make_shared<QByteArray>();

    QList<ModemJob::Step> steps;
    steps.append([this] {
        channel_.flush();
        return Wait::next();
    });
    if (!init.isEmpty()) {
        steps.append([this, init] {
            const InitCheck check = checkInit(init);
            if (check.problem != InitProblem::None) {
                say(logLabel(Said::SetupNotSent, said(Said::SetupNotSent).arg(ruleName(check))), {u"setup-failed"_s});
                return Wait::next();
            }
            return channel_.send(init.toLatin1()) ? Wait::okLine(ModemChannel::kCommandReplyMs)
                                                  : Wait::fail(Outcome::failed(Outcome::End::NotSent));
        });
    }
    if (callerId) {
        for (const QByteArray &command : kCallerIdCommands) {
            steps.append([this, command, on] {
                if (!on->isEmpty()) return Wait::next();
                // Refused, the next command is tried; unanswered, the set-up fails.
                return channel_.send(command) ? Wait::okLine(ModemChannel::kCommandReplyMs, true)
                                              : Wait::fail(Outcome::failed(Outcome::End::NotSent));
            });
            steps.append([this, command, on, j] {
                if (!on->isEmpty() || !j->lastOk()) return Wait::next();
                *on = command;
                say(logLabel(Said::CallerIdOn, said(Said::CallerIdOn).arg(QLatin1StringView(command))));
                return Wait::next();
            });
        }
        steps.append([this, on] {
            if (!on->isEmpty()) return Wait::next();
            say(logLabel(Said::CallerIdUnsupported), {u"callerid-unsupported"_s});
            return Wait::next();
        });
    }
    j->then(steps);
    return job;
}

void Engine::setupFailed(const Outcome &outcome) {
    // A port given up on: the next one gets its own set-up.
    if (outcome.end == Outcome::End::Switched || outcome.end == Outcome::End::Closed ||
        outcome.end == Outcome::End::Cancelled)
        return;
    const Phrase reason = outcome.reason();
    say(logLabel(Said::SetupFailedLog, said(Said::SetupFailedLog).arg(reason)), {u"setup-failed"_s});
    // A silent modem's not-listening text says more.
    if (probe_->silence() != LivenessProbe::Silence::Answers) {
        resumeStatus_ = said(Said::SetupFailed).arg(reason);
        resumeShown_ = Shown::SetupFailed;
        return;
    }
    show(said(Said::SetupFailed).arg(reason), Shown::SetupFailed);
}

// ---- The modem's health ----

void Engine::probeLater() { probe_->later(); }

void Engine::modemAnswers() {
    notListening_.clear();
    say(logLabel(Said::ModemAnswers, said(Said::ModemAnswers).arg(portName())), {u"modem-back"_s});
    if (shown_ == Shown::NotListening) {
        if (resumeStatus_.isEmpty())
            show(waitingCallText(), Shown::Waiting);
        else
            show(resumeStatus_, resumeShown_);
    }
    emit listeningChanged(true);
}

void Engine::modemSilent() {
    const QString port = portName();
    say(logLabel(Said::ModemSilent, said(Said::ModemSilent).arg(port)), {u"modem-silent"_s});
    // At start-up the modem's silence gets the box a port that does not open gets.
    if (std::exchange(startupProbe_, false))
        messages_.show({texts::notResponding(), texts::title(), Message::Exclamation});
    notListening_ = said(Said::NotListeningSilent).arg(port);
    namesHolder_ = false;
    resumeStatus_ = status_;
    resumeShown_ = shown_;
    // Countdowns and grace keep their texts.
    if (shown_ == Shown::Nothing || shown_ == Shown::Waiting || shown_ == Shown::SetupFailed)
        show(notListening_, Shown::NotListening);
    emit listeningChanged(false);
}

void Engine::callEnded() {
    if (!callerIdHealth_.callEnded() || !live_.settings().line.callerId) return;
    say(logLabel(Said::CallerIdStopped));
    probe_->resendCallerIdLater();
}

// ---- Call watch and countdowns ----

void Engine::lineHeard(const QByteArray &line, ModemJob::Kind during, bool unended) {
    const ModemLine heard = classifyLine(line);
    if (heard.kind == ModemLine::Kind::Empty) return;
    // A call in progress: no probe until it has been quiet a while.
    if (heard.kind != ModemLine::Kind::Result) probe_->callLine();
    switch (during) {
    case Kind::Page:
    case Kind::Release: return;  // the line is held: nothing is a call
    case Kind::Test:
    case Kind::HangUp:
        // A test's watch runs until its hang-up is done.
        if (testWatch_ && heard.kind != ModemLine::Kind::Result) testWatch_->heardCall = true;
        return;
    case Kind::Setup:
        // The set-up's replies are its own; anything else is heard as ever.
        if (heard.kind == ModemLine::Kind::Result) return;
        break;
    case Kind::Probe:
        // A reply is never a call: one in digits says a modem is there.
        if (heard.kind == ModemLine::Kind::Result) {
            probe_->heardReply();
            return;
        }
        break;
    case Kind::None: break;
    }
    if (life_ != Life::Running) return;
    if (live_.settings().line.callerId) {
        if (heard.kind == ModemLine::Kind::Ring) callerIdHealth_.rang();
        callerWatch_->feedLine(line, unended);
    } else if (heard.kind == ModemLine::Kind::Ring && state() == State::Waiting && !cycle_->listens()) {
        // Without caller ID the watch groups only the rings of a call not
        // paged, to know when it ends; it wakes the program for no other.
        callerWatch_->ringHeard();
    }
    // A call in grace or while paging leaves no trace, nor one while
    // suspended or counting down (unless enabled since).
    if (cycle_->listens()) judgeCallLine(line);
}

void Engine::judgeCallLine(const QByteArray &line) {
    if (classifyLine(line).kind == ModemLine::Kind::Result) {
        // A probe's late answer: a slow modem would log this every time.
        if (probe_->lateAnswer()) return;
        // A late or unasked-for answer: taken for a call, it would page,
        // and the answer to that page's hang-up would page again.
        say(logLabel(Said::NotACall, said(Said::NotACall).arg(QString::fromLatin1(line))), {u"not-a-call"_s});
        return;
    }
    // A ring, noise, anything unknown: when in doubt, page.
    takeCall();
}

void Engine::judgeWaitingLine() {
    if (channel_.running() == Kind::None && cycle_->listens()) channel_.endLine();
}

void Engine::takeCall() {
    if (life_ == Life::Running) cycle_->handle(CallCycle::Input::CallHeard);
}

// ---- Caller ID ----

void Engine::callerKnown(const CallerId &caller) {
    // Only for the call being counted down, and once for it.
    if (state() != State::CountingDown || callerDigits_) return;
    callerDigits_ = caller.hasNumber() ? caller.digits() : QString();
    // What the history and the event command give as the caller from now on.
    switch (caller.kind) {
    case CallerId::Number::Known: eventCaller_ = caller.number; break;
    case CallerId::Number::Private: eventCaller_ = u"private"_s; break;
    case CallerId::Number::OutOfArea: eventCaller_ = u"unavailable"_s; break;
    case CallerId::Number::Unknown: eventCaller_.clear(); break;
    }
    const NumberMatcher &numbers = numberRules();
    const bool known = caller.kind == CallerId::Number::Known && !callerDigits_->isEmpty();
    const QString bookName = known ? phoneBook_->nameFor(caller.number) : QString();
    eventName_ = bookName.isEmpty() ? caller.name : bookName;
    // The log shows the number as people write it and the name the phone
    // book gives; the history keeps what caller ID sent beside it.
    CallerId shown = caller;
    if (known) shown.number = numbers.display(caller.number);
    eventShown_ = caller.hasNumber() ? shown.number : eventCaller_;
    QString sent = caller.describe().source();
    if (!bookName.isEmpty()) {
        const Phrase fromBook = said(Said::FromPhoneBook).arg(bookName);
        shown.name = fromBook.shown();
        sent += QLatin1Char(' ') + fromBook.source();
    }
    say(logLabel(Said::Caller, said(Said::Caller).arg(shown.describe())),
        {u"caller"_s, {}, said(Said::Caller).arg(sent).source()});
    emit callerIdentified(caller.hasNumber() ? shown.number : QString(), eventName_);

    // Unknown or withheld numbers are paged: when in doubt, page.
    if (!caller.hasNumber() || callerDigits_->isEmpty()) return cycle_->handle(CallCycle::Input::CallerPassed);
    const CycleSettings &live = live_.settings();
    QString rule;
    if (ruleMatches(numbers, live.ignoreNumbers, caller.number))
        rule = said(Said::RuleNeverPageFor);
    else if (!live.onlyNumbers.trimmed().isEmpty() && !ruleMatches(numbers, live.onlyNumbers, caller.number))
        rule = said(Said::RulePageOnlyFor);
    if (rule.isEmpty()) return cycle_->handle(CallCycle::Input::CallerPassed);
    say(logLabel(Said::NotPaged, said(Said::NotPaged).arg(rule)), {u"not-paged"_s});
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
    connect(source, &QObject::destroyed, this, [this, source] {
        if (sourcedCall_.source == source) sourcedCall_ = {};
    });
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
        probeLater();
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
        eventCaller_.clear();
        eventShown_.clear();
        eventName_.clear();
        callerDigits_.reset();
        sourcedCall_ = {};
        say(callLabel(), {u"call"_s});
        emit stateChanged(state);
        emit phaseChanged();
        emit callBegan();
        return;
    case State::Paging:
        emit stateChanged(state);
        if (cause != I::RetryDue) emit phaseChanged();
        // A new page of the call composes its message anew; a retry keys the same.
        if (cycle_->attempt() == 1) message_.reset();
        page_ = PageProgress::Trying;  // failed before its turn (on a closed port), it is a try all the same
        submit(pageJob());
        return;
    case State::RetryWait:
        emit stateChanged(state);
        show(said(Said::PageFailedRetrying, kRetryMs / 1000).arg(pageFailure_).arg(kRetryMs / 1000));
        return;
    case State::Grace:
        emit stateChanged(state);
        emit phaseChanged();
        return;
    }
}

void Engine::cycleEffect(CallCycle::Effect effect) {
    using E = CallCycle::Effect;
    switch (effect) {
    case E::FurtherCall: say(callLabel(), {u"call"_s}); return;
    case E::NotPaged: say(notPagedLabel(), {u"not-paged"_s}); return;
    case E::GaveUp: {
        show(said(Said::PageFailed).arg(pageFailure_));
        const int attempts = cycle_->attempt();
        const Phrase gaveUp =
            Phrase::translated("klaxor::Engine", QT_TRANSLATE_N_NOOP("klaxor::Engine", "Gave up after %1 attempts"),
                               attempts)
                .arg(attempts);
        say({u"gave-up"_s, {}, gaveUp.source(), message_.value_or(QString()), {}, attempts, {}, {}, gaveUp.shown()});
        return;
    }
    case E::Skipped:
        say(logLabel(Said::CallSkipped), {u"skipped"_s});
        // Without caller ID the watch learns of the call now, if it rang of late.
        if (!callerWatch_->inCall() && probe_->callLineWithin(CallerWatch::kCallGapMs)) callerWatch_->ringHeard();
        // A call that is no longer ringing has no further rings to ignore.
        if (!callerWatch_->inCall()) cycle_->handle(CallCycle::Input::CallEnded);
        return;
    case E::SkipRefused: say(logLabel(Said::SkipRefused)); return;
    case E::AlreadyPaging: qCDebug(lcEngine) << "a page is under way: it goes on"; return;
    case E::Suspended:
        if (!lineBusy()) show(suspendedText());
        return;
    case E::Enabled:
        // What came while suspended was not listened to, and is no call now.
        if (channel_.running() == Kind::None) channel_.flush();
        probeLater();
        if (lineBusy()) return;  // a page or test on the line keeps its texts
        show(said(Said::Enabled));
        enableTimer_->start(ModemChannel::pauseMs(3, clock_));
        return;
    case E::TestRuns:
        // A call begun just before the test is heard before it.
        judgeWaitingLine();
        submit(testJob());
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
    case State::Paging:
    case State::RetryWait: return;  // the page's own texts
    }
}

bool Engine::watchesCalls() const { return cycle_->listens() && !lineBusy(); }

bool Engine::lineBusy() const { return testWatch_.has_value() || state() == State::Paging; }

void Engine::suspend() {
    // A line begun before Suspend was heard in time.
    judgeWaitingLine();
    cycle_->handle(CallCycle::Input::Suspend);
}

void Engine::enable() { cycle_->handle(CallCycle::Input::Enable); }

void Engine::skip() {
    if (life_ == Life::Running) cycle_->handle(CallCycle::Input::Skip);
}

bool Engine::canSkip() const { return state() == State::CountingDown || state() == State::RetryWait; }

// ---- Page ----

void Engine::page() {
    if (life_ == Life::Running) cycle_->handle(CallCycle::Input::PageNow);
}

std::unique_ptr<ModemJob> Engine::pageJob() {
    auto job = std::make_unique<ModemJob>(
        Kind::Page, QList<ModemJob::Step>{},
        [this] {
            // The hang-up's echo and answer are no call, however late grace ends.
            channel_.flush();
            cycle_->handle(CallCycle::Input::PageDone);
        },
        [this](const Outcome &outcome) { pageFailed(outcome); });
    ModemJob *j = job.get();
    j->then({
        [this] {
            page_ = PageProgress::Trying;
            show(said(Said::Dialling));
            return dialNumber();
        },
        [this] {
            show(aboutToPageText());
            say(pagingLabel(), {u"page"_s, {}, {}, {}, {}, cycle_->attempt()});
            return Wait::pause(live_.settings().pageSeconds);
        },
        [this, j] {
            // Phone mode is read here, once: a phone has no message to key.
            const auto hangingUp = [this](bool phone) -> ModemJob::Step {
                return [this, phone] {
                    const QString message = phone ? QString() : message_.value_or(QString());
                    const Phrase text =
                        phone ? Phrase::translated("klaxor::Engine",
                                                   QT_TRANSLATE_NOOP("klaxor::Engine", "Rang the phone"))
                              : Phrase::translated("klaxor::Engine",
                                                   QT_TRANSLATE_NOOP("klaxor::Engine", "Message keyed: %1"))
                                    .arg(message);
                    page_ = PageProgress::Made;
                    say({u"paged"_s, {}, text.source(), message, {}, cycle_->attempt(), {}, {}, text.shown()});
                    show(hangingUpText());
                    say(hangingLabel(), {u"hung-up"_s, {}, {}, message, {}, cycle_->attempt()});
                    return Wait::pause(3);
                };
            };
            if (live_.settings().phone) {
                j->then({hangingUp(true), [this] { return hangUpStep(live_.settings().phoneHangupSeconds); }});
                return Wait::next();
            }
            j->then({[this] { return dialMessage(); }, hangingUp(false), [this] { return hangUpStep(3); }});
            return Wait::next();
        },
    });
    return job;
}

Wait Engine::dialMessage() {
    const CycleSettings &live = live_.settings();
    if (!message_) {
        // Composed once per call: a retry keys the same message.
        QString m;
        bool composed = true;
        using T = CycleSettings::Transmit;
        switch (live.transmit) {
        case T::Counter: m = QString::number(++pageCounter_); break;
        case T::Time:
            m = timeMessage(locale_, clock_.now().time());
            composed = !m.isEmpty();
            break;
        case T::Number: m = live.transmitNumber; break;
        case T::Caller:
            // The caller's last digits; the counter when there are none.
            m = callerDigits_.value_or(QString()).right(kCallerDigits);
            if (m.isEmpty()) m = QString::number(++pageCounter_);
            break;
        case T::None: composed = false; break;
        }
        if (composed && live.pound) m += QLatin1Char('#');
        message_ = m;
    }
    return dial(*message_);
}

void Engine::pageFailed(const Outcome &outcome) {
    if (outcome.end == Outcome::End::Cancelled) return;
    // Keyed and confirmed (or rung): the page was made, and what fails
    // after it is the line's trouble. A port lost on the way owes the
    // hang-up, which the channel sends as the port comes back.
    if (page_ == PageProgress::Made) {
        if (outcome.end != Outcome::End::Switched) say(logLabel(Said::HangUpNotConfirmed));
        return cycle_->handle(CallCycle::Input::PageDone);
    }
    hangUp(afterPageFailure(outcome.reason()));
}

std::function<void()> Engine::afterPageFailure(const Phrase &reason) {
    say(logLabel(Said::PageFailedLog, said(Said::PageFailedLog).arg(reason)),
        {u"page-failed"_s, {}, {}, message_.value_or(QString()), {}, cycle_->attempt()});
    pageFailure_ = reason;
    cycle_->handle(CallCycle::Input::PageFailed);
    return [this] {
        // Given up: ready for the next call once the line is free.
        if (state() == State::Waiting) showCycleStatus(waitingCallText());
    };
}

void Engine::hangUp(std::function<void()> then) {
    // Hang up at once, then let the modem's answer to it arrive and drop it,
    // so it is not taken for a call once the thresholds are back at 1.
    auto done = [this, then = std::move(then)] {
        channel_.flush();
        then();
    };
    const ModemJob::Step step = [this] {
        // Sent or not, the modem's answer (or the time for it) is let pass.
        const Wait w = hangUpStep(3);
        return w.kind == Wait::Fail ? Wait::pause(3) : w;
    };
    submit(std::make_unique<ModemJob>(Kind::HangUp, QList<ModemJob::Step>{step}, done, [done](const Outcome &o) {
        if (o.end != Outcome::End::Cancelled) done();
    }));
}

// ---- Freeing the line: the end of the program, a port change ----

void Engine::releaseLine(std::function<void()> then) {
    // Only dials await a reply in a page or test.
    const bool dialUnanswered = channel_.awaitingReply();
    ModemJobHandle onLine;
    for (const ModemJobHandle &job : jobs_)
        if (job.running()) onLine = job;
    QList<ModemJob::Step> steps;
    // A Hayes modem takes any character as the end of a dial in progress;
    // "ATH;" would be swallowed by it.
    if (dialUnanswered)
        steps.append([this] { return channel_.send(QByteArray()) ? Wait::okAnyway(kDialAbortReplyMs) : Wait::next(); });
    steps.append([this] {
        if (!channel_.send("ATH;")) return Wait::fail(Outcome::failed(Outcome::End::NotSent));
        return Wait::hangUp(0);
    });
    auto complete = [this, then = std::move(then)] {
        channel_.flush();  // the answers are no call
        if (life_ != Life::Running) return finishShutDown();
        then();
    };
    submit(std::make_unique<ModemJob>(Kind::Release, steps, complete, [complete](const Outcome &o) {
        if (o.end != Outcome::End::Cancelled) complete();
    }));
    // Queued first, so that the release is what runs next.
    onLine.cancel();
}

void Engine::submit(std::unique_ptr<ModemJob> job) {
    jobs_.removeIf([](const ModemJobHandle &h) { return h.ended(); });
    jobs_.append(channel_.enqueue(std::move(job)));
}

void Engine::cancelJobs(bool running) {
    // A copy: a cancelled job's end may queue another.
    const QList<ModemJobHandle> jobs = jobs_;
    for (ModemJobHandle job : jobs)
        if (!job.running()) job.cancel();
    if (!running) return;
    for (ModemJobHandle job : jobs) job.cancel();
}

void Engine::shutDown() {
    if (life_ != Life::Running) return;
    life_ = Life::ShuttingDown;
    qCDebug(lcEngine) << "shutting down";
    cancelJobs(false);
    cycle_->freeze();
    probe_->stop();
    for (Timer *timer : {firstRunTimer_, enableTimer_, reconnectTimer_}) timer->stop();
    if (channel_.running() == Kind::Release) return;  // the hang-up under way ends the run when done
    if (!channel_.holdsLine()) return finishShutDown();
    show(hangingUpText());
    releaseLine([] {});
}

void Engine::finishShutDown() {
    if (life_ == Life::Finished) return;
    life_ = Life::Finished;
    cancelJobs(true);
    channel_.close();
    // From the loop: the asker has returned before the program ends.
    QMetaObject::invokeMethod(
        this, [this] { emit finished(); }, Qt::QueuedConnection);
}

bool Engine::freeLineForPortChange(std::function<void()> proceed) {
    if (life_ != Life::Running) return true;  // the port stays as it is
    if (!channel_.holdsLine()) return false;
    if (channel_.running() == Kind::Release) return true;
    const Phrase changed = Outcome::failed(Outcome::End::Switched).reason();
    std::function<void()> after;
    if (channel_.running() == Kind::Test) {
        say(logLabel(Said::TestFailedLog, said(Said::TestFailedLog).arg(changed)));
        show(said(Said::TestFailed).arg(changed));
        after = [this] { endTest(false); };
    } else {
        after = afterPageFailure(changed);
    }
    releaseLine([proceed = std::move(proceed), after = std::move(after)] {
        proceed();
        after();
    });
    return true;
}

int Engine::portNumber() const { return channel_.portNumber(); }

QString Engine::devicePath() const { return channel_.devicePath(); }

QString Engine::mappedDevice(int port) const { return channel_.mappedDevice(port); }

bool Engine::switchPort(int port, const QString &device) { return channel_.switchTo(port, device); }

bool Engine::setBaudRate(const QString &rate) { return channel_.setBaudRate(rate); }

// ---- A port that is not open ----

Phrase Engine::portName() const {
    return Phrase::translated("klaxor::Engine", QT_TRANSLATE_NOOP("klaxor::Engine", "COM%1 (%2)"))
        .arg(channel_.portNumber())
        .arg(channel_.devicePath());
}

void Engine::show(const Phrase &text, Shown shown) {
    status_ = text;
    shown_ = shown;
    emit statusChanged(text.shown());
}

void Engine::setWaitingStatus(const Phrase &waiting) {
    waiting_ = waiting;
    const Phrase shown = pagesNobody() ? noPagerNumberText() : waiting;
    if (isListening()) return show(shown, Shown::Waiting);
    resumeStatus_ = shown;
    resumeShown_ = Shown::Waiting;
    if (shown_ != Shown::NotListening) show(notListening_, Shown::NotListening);
}

void Engine::settingsChanged() {
    cycle_->lengthsChanged();
    if (waiting_.isEmpty()) return;  // not yet ready
    const auto follow = [this](const Phrase &text) {
        const Phrase waiting = text == noPagerNumberText() ? waiting_ : text;
        return pagesNobody() ? noPagerNumberText() : waiting;
    };
    if (!isListening()) {
        if (resumeShown_ == Shown::Waiting) resumeStatus_ = follow(resumeStatus_);
    } else if (shown_ == Shown::Waiting && follow(status_) != status_) {
        show(follow(status_), Shown::Waiting);
    }
}

void Engine::portDown(PortTrouble trouble) {
    if (life_ != Life::Running) return;  // closed on the way out, and kept so
    startupProbe_ = false;
    // One log line each time it goes; a silent modem's port going is news.
    const bool wasSilent = probe_->portDown();
    if (!isListening() && !wasSilent) return;
    const Phrase port = portName();
    Phrase logText;
    switch (trouble) {
    case PortTrouble::CannotOpen: logText = notListening_ = cannotOpenText(); break;
    case PortTrouble::Closed: logText = notListening_ = said(Said::NotListeningClosed).arg(port); break;
    case PortTrouble::Lost:
        // The job on the line has failed already through the channel.
        notListening_ = said(Said::NotListeningLost).arg(port);
        logText = said(Said::ModemLost).arg(port);
        break;
    }
    namesHolder_ = trouble == PortTrouble::CannotOpen && channel_.holder();
    say(logLabel(Said::ModemLost, logText), {u"modem-lost"_s});
    // Countdowns and grace keep their texts; a loss is news whatever was shown.
    if (!wasSilent) {
        resumeStatus_ = status_;
        resumeShown_ = shown_;
    }
    if (trouble == PortTrouble::Lost || shown_ == Shown::Nothing || shown_ == Shown::Waiting ||
        shown_ == Shown::NotListening)
        show(notListening_, Shown::NotListening);
    reconnectTimer_->start(kReconnectMs);
    emit listeningChanged(false);
}

void Engine::portUp() {
    // Whoever opened it, the retrying is over.
    reconnectTimer_->stop();
    // A silent modem's port reopened on purpose: only an answer ends that.
    if (isListening() || probe_->silence() != LivenessProbe::Silence::Answers) return;
    notListening_ = {};
    say(logLabel(Said::Listening, said(Said::Listening).arg(portName())), {u"modem-back"_s});
    if (shown_ == Shown::NotListening) {
        if (resumeStatus_.isEmpty())
            show(pagesNobody() ? noPagerNumberText() : waitingCallText(), Shown::Waiting);
        else
            show(resumeStatus_, resumeShown_);
    }
    emit listeningChanged(true);
}

void Engine::reconnect() {
    if (life_ != Life::Running) return;
    if (channel_.isOpen()) return portUp();
    applyStoredRate();
    if (!channel_.open()) showHolder();  // opened() ends the retrying
}

void Engine::applyStoredRate() {
    // What was saved: the dialog's edits reach the port at its OK.
    const QString rate = live_.settings().line.baudRate;
    if (channel_.setBaudRate(rate)) {
        refusedRate_.reset();
        return;
    }
    channel_.setBaudRate(QStringLiteral("9600"));
    if (refusedRate_ == rate) return;  // said once, not at every retry
    refusedRate_ = rate;
    say(logLabel(Said::BaudRateNotTaken, said(Said::BaudRateNotTaken).arg(rate)));
}

Phrase Engine::cannotOpenText() const {
    const Phrase port = portName();
    if (const std::optional<PortHolder> holder = channel_.holder()) {
        if (holder->name.isEmpty()) return said(Said::NotListeningInUse).arg(port).arg(holder->pid);
        return said(Said::NotListeningInUseBy).arg(port, holder->name).arg(holder->pid);
    }
    return said(Said::NotListeningCannotOpen).arg(port);
}

void Engine::showHolder() {
    // A port that is merely missing keeps the text it went down with.
    if (!channel_.holder() && !namesHolder_) return;
    const Phrase text = cannotOpenText();
    namesHolder_ = channel_.holder().has_value();
    if (text == notListening_) return;
    if (shown_ == Shown::NotListening) show(text, Shown::NotListening);
    notListening_ = text;
}

// ---- Modem test ----

Phrase Engine::testRefusal() {
    if (!channel_.isOpen()) return texts::notRespondingText();
    // A probe is over in a moment: the test follows it.
    if ((channel_.running() != Kind::None && channel_.running() != Kind::Probe) || channel_.isQueued(Kind::Page) ||
        channel_.isQueued(Kind::Setup) || state() == State::RetryWait || state() == State::Paging)
        return texts::busyText();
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
    if (channel_.isOpen() && life_ != Life::Running) return;
    if (const Phrase why = testRefusal(); !why.isEmpty()) {
        messages_.show({why.shown(), texts::title(), Message::Exclamation});
        return;
    }
    cycle_->handle(CallCycle::Input::Test);
}

std::unique_ptr<ModemJob> Engine::testJob() {
    auto job = std::make_unique<ModemJob>(
        Kind::Test, QList<ModemJob::Step>{}, [this] { endTest(true); },
        [this](const Outcome &outcome) { testFailed(outcome); });
    ModemJob *j = job.get();
    const auto hangingUp = [this](double settle) -> ModemJob::Step {
        return [this, settle] { return hangUpStep(settle); };
    };
    j->then({
        [this] {
            show(said(Said::Testing));
            say(testedLabel(), {u"test"_s});
            channel_.flush();  // before the first dial only
            testWatch_ = TestWatch{};
            return dial(live_.settings().number);
        },
        [this, j, hangingUp] {
            // Phone mode is read here, once: after the dial, a phone only
            // needs hanging up.
            if (live_.settings().phone) {
                j->then({[this] {
                             show(hangingUpText());
                             return Wait::pause(3);
                         },
                         hangingUp(live_.settings().phoneHangupSeconds)});
                return Wait::next();
            }
            j->then({[this] {
                         show(aboutToPageText());
                         return Wait::pause(10);
                     },
                     [this] { return dial(live_.settings().pound ? QStringLiteral("123#") : QStringLiteral("123")); },
                     [this] {
                         show(hangingUpText());
                         return Wait::pause(3);
                     },
                     hangingUp(3)});
            return Wait::next();
        },
    });
    return job;
}

void Engine::testFailed(const Outcome &outcome) {
    if (outcome.end == Outcome::End::Cancelled) return;
    const Phrase reason = outcome.reason();
    say(logLabel(Said::TestFailedLog, said(Said::TestFailedLog).arg(reason)), {u"test-failed"_s});
    show(said(Said::TestFailed).arg(reason));
    hangUp([this] { endTest(false); });
}

void Engine::endTest(bool passed) {
    // What is left is watched too.
    channel_.endLine();
    const bool heardCall = testWatch_ && testWatch_->heardCall;
    testWatch_.reset();
    // A call during the test counts from its end, like one that came then.
    if (heardCall) takeCall();
    // Passed: the status says what the cycle does; failed, it says why.
    if (passed && state() != State::CountingDown) showCycleStatus(waitingNextText());
    probeLater();
}

}  // namespace klaxor
