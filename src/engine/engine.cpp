#include "engine.h"

#include "core/logging.h"
#include "core/said.h"
#include "engine/callerwatch.h"
#include "engine/formats.h"
#include "engine/numbers.h"
#include "engine/phonebook.h"
#include "modem/lineclassifier.h"
#include "modem/modemchannel.h"
#include "settings/keys.h"
#include "settings/livesettings.h"
#include "settings/modemsetup.h"
#include "settings/store.h"

#include <QMetaMethod>

namespace klaxor {

using namespace Qt::StringLiterals;

namespace {

Phrase callLabel() { return logLabel(Said::CallRecieved); }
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

// From now to the wall clock's next whole second, 1 to 1000 ms.
qint64 msToNextSecond(const QDateTime &now) { return 1000 - now.time().msec(); }

}  // namespace

bool isDialString(const QString &text) {
    static const QString allowed = QStringLiteral("0123456789*#ABCD,WTP!@");
    for (const QChar c : text)
        if (!allowed.contains(c)) return false;
    return true;
}

namespace {

using Kind = ModemJob::Kind;

// Which state may follow which: a call is counted down, paged (again after
// a wait), then grace; each may end back at waiting. A page by hand may
// begin from anywhere but a page.
bool mayFollow(Engine::State from, Engine::State to) {
    using S = Engine::State;
    switch (to) {
    case S::Waiting: return from != S::Waiting;
    case S::CountingDown: return from == S::Waiting;
    case S::Paging: return from != S::Paging;
    case S::RetryWait:
    case S::Grace: return from == S::Paging;
    }
    return false;
}

}  // namespace

QString Engine::stateName(State state) {
    switch (state) {
    case State::Waiting: return u"waiting"_s;
    case State::CountingDown: return u"counting_down"_s;
    case State::Paging: return u"paging"_s;
    case State::RetryWait: return u"retry_wait"_s;
    case State::Grace: return u"grace"_s;
    }
    return {};
}

Engine::Engine(Clock &clock, ModemChannel &channel, SettingsStore &store, LiveSettingsHolder &live, Messages &messages,
               QObject *parent)
    : QObject(parent), clock_(clock), channel_(channel), store_(store), live_(live), messages_(messages),
      clockTimer_(clock.createTimer(this)), callOutTimer_(clock.createTimer(this)),
      graceTimer_(clock.createTimer(this)), firstRunTimer_(clock.createTimer(this)),
      retryTimer_(clock.createTimer(this)), enableTimer_(clock.createTimer(this)),
      reconnectTimer_(clock.createTimer(this)), probeTimer_(clock.createTimer(this)),
      probeHoldTimer_(clock.createTimer(this)),
      callerWatch_(new CallerWatch(
          clock, [](QByteArrayView line) { return classifyLine(line).kind == ModemLine::Kind::Ring; }, this)),
      numbers_(std::make_unique<NumberMatching>()), phoneBook_(new PhoneBook(clock, this)) {
    connect(phoneBook_, &PhoneBook::trouble, this,
            [this](const Phrase &text) { appendLog(logLabel(Said::PhoneBookNotRead, text)); });
    retryTimer_->setSingleShot(true);
    enableTimer_->setSingleShot(true);
    probeTimer_->setSingleShot(true);
    probeTimer_->setCoarse(true);  // minutes apart: a probe needs no millisecond
    probeHoldTimer_->setSingleShot(true);
    connect(probeTimer_, &Timer::timeout, this, [this] {
        probeDue_ = true;
        tryProbe();
    });
    connect(probeHoldTimer_, &Timer::timeout, this, &Engine::tryProbe);
    connect(&channel_, &ModemChannel::jobEnded, this, &Engine::probeLater);
    connect(clockTimer_, &Timer::timeout, this, &Engine::clockTick);
    connect(callOutTimer_, &Timer::timeout, this, &Engine::callOutTick);
    connect(graceTimer_, &Timer::timeout, this, &Engine::graceTick);
    connect(firstRunTimer_, &Timer::timeout, this, &Engine::firstRunTick);
    connect(retryTimer_, &Timer::timeout, this, [this] {
        if (state_ != State::RetryWait) return;
        moveTo(State::Paging);
        queuePage();
    });
    // Only a cycle at rest waits for a call: a page, a countdown or grace
    // under way keeps its own texts.
    connect(enableTimer_, &Timer::timeout, this, [this] {
        if (state_ == State::Waiting && !suspended_ && !testWatch_) setWaitingStatus(waitingCallText());
    });
    // From the event loop: a report in the first bytes comes before the
    // call those bytes start.
    connect(callerWatch_, &CallerWatch::callerKnown, this, &Engine::callerKnown, Qt::QueuedConnection);
    connect(callerWatch_, &CallerWatch::notACall, this, &Engine::notACall);
    connect(callerWatch_, &CallerWatch::callEnded, this, [this] {
        ignoringCall_ = false;
        callEnded();
    });
    connect(callerWatch_, &CallerWatch::callerKnown, this, [this] { callReported_ = true; });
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
        appendLog(logLabel(Said::HangUpNotConfirmed));
        if (reopened) qCDebug(lcEngine) << "port reopened to drop the line";
    });
    connect(reconnectTimer_, &Timer::timeout, this, &Engine::reconnect);
}

void Engine::connectNotify(const QMetaMethod &signal) {
    if (signal != QMetaMethod::fromSignal(&Engine::clockChanged) || clockTimer_->isActive() || life_ == Life::Finished)
        return;
    // The clock ticks on the wall clock's whole seconds, apart from the
    // countdowns and pauses: those run from a call or a reply, at any point
    // of a second, and a clock put in step with them would skip or repeat a
    // second each time it changed step.
    clockTimer_->start(msToNextSecond(clock_.now()), 1000);
}

Engine::~Engine() = default;

void Engine::appendLog(const Phrase &label, Event event) {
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
    appendLog(label);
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

void Engine::clockTick() {
    // The last listener has gone: sleep until the next one comes (checked
    // here, as disconnectNotify runs under the signal's lock).
    if (!isSignalConnected(QMetaMethod::fromSignal(&Engine::clockChanged))) {
        clockTimer_->stop();
        shownSecond_ = QTime();  // a new listener is told the time at its first tick
        return;
    }
    const QDateTime now = clock_.now();
    // Timers run on the monotonic clock, which the wall clock may drift
    // from by a little: a tick that comes a hair early stands for the
    // second it was aimed at.
    const QDateTime aimed = now.addMSecs(kClockSlackMs);
    const QTime t = aimed.time();
    const QTime second(t.hour(), t.minute(), t.second());
    if (second != shownSecond_) {
        shownSecond_ = second;
        emit clockChanged(clockTexts_.text(locale_, second));
    }
    // Back on the second when the wall clock was set or has drifted.
    const qint64 next = msToNextSecond(aimed) + kClockSlackMs;
    if (next != 1000) clockTimer_->start(next, 1000);
}

void Engine::setThresholds(int v) {
    if (v != 0) setSuspended(false);
    channel_.setThresholds(v);
    if (v != 0) probeLater();
}

void Engine::setSuspended(bool suspended) {
    if (suspended == suspended_) return;
    suspended_ = suspended;
    qCDebug(lcEngine) << (suspended ? "suspended" : "enabled");
    emit suspendedChanged(suspended);
}

void Engine::moveTo(State next) {
    if (next == state_) return;
    const bool allowed = mayFollow(state_, next);
    if (!allowed) qCCritical(lcEngine).noquote() << "state" << stateName(next) << "cannot follow" << stateName(state_);
    Q_ASSERT(allowed);
    qCDebug(lcEngine).noquote() << stateName(state_) << "->" << stateName(next);
    state_ = next;
    emit stateChanged(next);
    if (next == State::Waiting) probeLater();
}

Engine::Phase Engine::phase() const {
    switch (state_) {
    case State::Waiting: return Phase::Waiting;
    case State::CountingDown: return Phase::CountingDown;
    case State::Paging:
    case State::RetryWait: return Phase::Paging;
    case State::Grace: return Phase::Grace;
    }
    return Phase::Waiting;
}

qint64 Engine::secondsLeft() const {
    if (state_ == State::CountingDown) return callOutLeft();
    if (state_ == State::Grace) return graceLeft();
    return -1;
}

qint64 Engine::callOutLeft() const {
    return wholeNumber(keys::callout.numberIn(live_.get().callOut) - callOutSeconds_);
}

qint64 Engine::graceLeft() const {
    return wholeNumber(keys::grace.numberIn(live_.get().graceMinutes) * 60) - graceSeconds_;
}

bool Engine::holdsLine() const { return channel_.holdsLine(); }

Wait Engine::dial(const QString &digits) {
    if (!isDialString(digits)) return Wait::fail(Outcome::failed(Outcome::End::InvalidNumber));
    if (!channel_.send("ATDT" + digits.toLatin1() + ';')) return Wait::fail(Outcome::failed(Outcome::End::NotSent));
    return Wait::ok(ModemChannel::kDialReplyMs);
}

Wait Engine::hangUpStep(double settle) {
    ++hangUpsSent_;
    if (!channel_.send("ATH;")) return Wait::fail(Outcome::failed(Outcome::End::NotSent));
    return Wait::hangUp(settle);
}

bool Engine::hasPagerNumber() {
    const QString number = live_.get().number.trimmed();
    return !number.isEmpty() && number != keys::number.defaultValue();
}

bool Engine::pagesNobody() { return numberRequired_ && !hasPagerNumber(); }

Phrase Engine::noPagerNumberText() { return said(Said::NoPagerNumber); }

Wait Engine::dialNumber() {
    channel_.flush();  // before the first dial only
    return dial(live_.get().number);
}

// ---- Start-up and ready state ----

namespace {
QString storedOrDefault(const SettingsStore &store, const StoreKey &key) {
    return store.contains(key.key()) ? store.read(key.key()) : key.defaultValue();
}
}  // namespace

void Engine::runStartup() {
    if (life_ != Life::Running) return;
    heldLog_.emplace();
    const FirstRun firstRun = completeStore(store_);
    if (firstRun.unwritable)
        appendLog(logLabel(Said::SettingsNotWritable, said(Said::SettingsNotWritable).arg(store_.fileName())));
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
    // The record is read as the engine becomes ready, not at its first use.
    (void)live_.get();
    emit dateChanged(mediumDate(locale_, clock_.now().date()));
    const auto held = std::exchange(heldLog_, std::nullopt);
    appendLog(installedLabel(), {u"started"_s});
    if (held)
        for (const auto &line : *held) line();
    numberRules();  // the phone book read, and what is wrong with it said, at the start
    setWaitingStatus(waitingCallText());
}

const NumberMatcher &Engine::numberRules() {
    // The store's until the record is made: making it here would stop it
    // following the store before its first use.
    const auto value = [this](const StoreKey &key, QString LiveSettings::*member) {
        return (live_.loaded() ? live_.get().*member : storedOrDefault(store_, key)).trimmed();
    };
    const QString book = value(keys::phonebook, &LiveSettings::phoneBook);
    const bool inUse = !value(keys::ignore, &LiveSettings::ignoreNumbers).isEmpty() ||
                       !value(keys::only, &LiveSettings::onlyNumbers).isEmpty() || !book.isEmpty();
    const NumberMatcher &matcher = numbers_->matcher(value(keys::region, &LiveSettings::region), locale_, inUse);
    if (const std::optional<Phrase> problem = numbers_->takePluginProblem()) warn(*problem);
    // Given the matcher first, so that the book is read and indexed once.
    phoneBook_->setMatcher(numbers_->current());
    phoneBook_->setPath(book);
    if (numbers_->noTerritory() && !toldNoRegion_) {
        toldNoRegion_ = true;
        appendLog(logLabel(Said::NoRegion));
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
    // The store, not the record: what was saved is what the modem gets.
    return !storedOrDefault(store_, keys::init).isEmpty() ||
           keys::callerid.integerOr(storedOrDefault(store_, keys::callerid)) != 0;
}

void Engine::modemOpened() {
    if (life_ != Life::Running || !channel_.isOpen()) return;
    if (setupConfigured() && !channel_.isQueued(Kind::Setup)) submit(setupJob(true));
    // A port that opens says nothing of a modem behind it: asked once set up.
    probeTimer_->stop();
    probeDue_ = probeSeconds() > 0;
    if (!probeDue_) startupProbe_ = false;
    probeLater();
}

std::unique_ptr<ModemJob> Engine::callerIdJob() { return setupJob(false); }

std::unique_ptr<ModemJob> Engine::setupJob(bool withInit) {
    const QString init = withInit ? storedOrDefault(store_, keys::init) : QString();
    const bool callerId = keys::callerid.integerOr(storedOrDefault(store_, keys::callerid)) == 1;
    auto job = std::make_unique<ModemJob>(
        Kind::Setup, QList<ModemJob::Step>{},
        [this] {
            // The modem answers now, whatever an earlier port or try said.
            if (shown_ == Shown::SetupFailed && state_ == State::Waiting && !suspended_)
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
                appendLog(logLabel(Said::SetupNotSent, said(Said::SetupNotSent).arg(ruleName(check))),
                          {u"setup-failed"_s});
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
                appendLog(logLabel(Said::CallerIdOn, said(Said::CallerIdOn).arg(QLatin1StringView(command))));
                return Wait::next();
            });
        }
        steps.append([this, on] {
            if (!on->isEmpty()) return Wait::next();
            appendLog(logLabel(Said::CallerIdUnsupported), {u"callerid-unsupported"_s});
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
    appendLog(logLabel(Said::SetupFailedLog, said(Said::SetupFailedLog).arg(reason)), {u"setup-failed"_s});
    // A silent modem's not-listening text says more.
    if (silentStep_ > 0) {
        resumeStatus_ = said(Said::SetupFailed).arg(reason);
        resumeShown_ = Shown::SetupFailed;
        return;
    }
    showStatus(said(Said::SetupFailed).arg(reason), Shown::SetupFailed);
}

// ---- The liveness probe ----

int Engine::probeSeconds() const { return keys::probe.integerOr(storedOrDefault(store_, keys::probe)); }

void Engine::probeLater() {
    // From the event loop: the cycle or the channel is still mid-change.
    QMetaObject::invokeMethod(this, &Engine::tryProbe, Qt::QueuedConnection);
}

void Engine::tryProbe() {
    if (!probeDue_ && !callerIdResendDue_) return;
    if (life_ != Life::Running || !channel_.isOpen() || !channel_.idle()) return;
    // Only a cycle at rest: a call, a page or a test has the line.
    if (state_ != State::Waiting || suspended_ || testWatch_ || channel_.receiveThreshold() == 0) return;
    if (lastCallLineMs_ >= 0) {
        const qint64 since = clock_.elapsedMs() - lastCallLineMs_;
        if (since < kProbeCallQuietMs) {
            probeHoldTimer_->start(kProbeCallQuietMs - since);
            return;
        }
    }
    if (callerIdResendDue_) {
        callerIdResendDue_ = false;
        if (keys::callerid.integerOr(storedOrDefault(store_, keys::callerid)) == 1) {
            submit(callerIdJob());
            return;  // the probe, if due, follows it
        }
    }
    if (!probeDue_) return;
    probeDue_ = false;
    probeHeardReply_ = false;
    submit(probeJob());
}

std::unique_ptr<ModemJob> Engine::probeJob() {
    const ModemJob::Step ask = [this] {
        if (!channel_.send("AT")) return Wait::fail(Outcome::failed(Outcome::End::NotSent));
        return Wait::okLine(kProbeReplyMs);
    };
    return std::make_unique<ModemJob>(
        Kind::Probe, QList<ModemJob::Step>{ask}, [this] { probeAnswered(); },
        [this](const Outcome &outcome) {
            switch (outcome.end) {
            // "ERROR" or any other code: a modem is there.
            case Outcome::End::Result: return probeAnswered();
            // A code in digits is an answer too.
            case Outcome::End::NoReply: return probeHeardReply_ ? probeAnswered() : probeUnanswered();
            default:
                // The port went: its own texts say so, and the
                // next open asks again.
                return;
            }
        });
}

void Engine::probeAnswered() {
    probeTimedOutMs_ = -1;
    startupProbe_ = false;
    if (silentStep_ > 0) {
        silentStep_ = 0;
        notListening_.clear();
        appendLog(logLabel(Said::ModemAnswers, said(Said::ModemAnswers).arg(portName())), {u"modem-back"_s});
        if (shown_ == Shown::NotListening) {
            if (resumeStatus_.isEmpty())
                showStatus(waitingCallText(), Shown::Waiting);
            else
                showStatus(resumeStatus_, resumeShown_);
        }
        emit listeningChanged(true);
    }
    scheduleProbe();
}

void Engine::probeUnanswered() {
    probeTimedOutMs_ = clock_.elapsedMs();
    switch (silentStep_) {
    case 0: {
        silentStep_ = 1;
        const QString port = portName();
        appendLog(logLabel(Said::ModemSilent, said(Said::ModemSilent).arg(port)), {u"modem-silent"_s});
        if (std::exchange(startupProbe_, false))
            messages_.show({texts::notResponding(), texts::title(), Message::Exclamation});
        notListening_ = said(Said::NotListeningSilent).arg(port);
        namesHolder_ = false;
        resumeStatus_ = status_;
        resumeShown_ = shown_;
        // Countdowns and grace keep their texts.
        if (shown_ == Shown::Nothing || shown_ == Shown::Waiting || shown_ == Shown::SetupFailed)
            showStatus(notListening_, Shown::NotListening);
        emit listeningChanged(false);
        // Pressed harder each time it stays silent: the set-up line again,
        // then the port closed and reopened, then asked every so often.
        if (setupConfigured()) submit(setupJob(true));
        probeDue_ = true;
        probeLater();
        return;
    }
    case 1:
        silentStep_ = 2;
        // The reopen sets up and probes as every open does.
        channel_.reopenAfter(kProbeReopenMs);
        return;
    default: silentStep_ = 3; return scheduleProbe();
    }
}

void Engine::scheduleProbe() {
    // From one "AT" to the next, the silent probe's wait counted in.
    if (silentStep_ >= 3)
        probeTimer_->start(kSilentProbeMs - kProbeReplyMs);
    else if (const int s = probeSeconds(); s > 0)
        probeTimer_->start(qint64(s) * 1000);
}

void Engine::callEnded() {
    const bool rang = std::exchange(callRang_, false);
    const bool reported = std::exchange(callReported_, false);
    if (keys::callerid.integerOr(storedOrDefault(store_, keys::callerid)) != 1) return;
    if (reported) {
        callsWithoutReport_ = 0;
        callerIdStopped_ = false;
        return;
    }
    if (!rang || ++callsWithoutReport_ < kCallsWithoutReport || callerIdStopped_) return;
    callerIdStopped_ = true;
    appendLog(logLabel(Said::CallerIdStopped));
    callerIdResendDue_ = true;
    probeLater();
}

// ---- Call watch and countdowns ----

void Engine::lineHeard(const QByteArray &line, ModemJob::Kind during, bool unended) {
    const ModemLine heard = classifyLine(line);
    if (heard.kind == ModemLine::Kind::Empty) return;
    // A call in progress: no probe until it has been quiet a while.
    if (heard.kind != ModemLine::Kind::Result) lastCallLineMs_ = clock_.elapsedMs();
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
            probeHeardReply_ = true;
            return;
        }
        break;
    case Kind::None: break;
    }
    if (life_ != Life::Running) return;
    if (keys::callerid.integerOr(storedOrDefault(store_, keys::callerid)) == 1) {
        if (heard.kind == ModemLine::Kind::Ring) callRang_ = true;
        callerWatch_->feedLine(line, unended);
    }
    // A call in grace or while paging leaves no trace; the call watch
    // listens only while the thresholds are 1 (not suspended, and not
    // counting down unless enabled since).
    if (state_ != State::Waiting && state_ != State::CountingDown) return;
    if (channel_.receiveThreshold() == 0) return;
    judgeCallLine(line);
}

void Engine::judgeCallLine(const QByteArray &line) {
    if (classifyLine(line).kind == ModemLine::Kind::Result) {
        // A probe's late answer: a slow modem would log this every time.
        if (probeTimedOutMs_ >= 0 && clock_.elapsedMs() - probeTimedOutMs_ <= kProbeLateMs) return;
        // A late or unasked-for answer: taken for a call, it would page,
        // and the answer to that page's hang-up would page again.
        appendLog(logLabel(Said::NotACall, said(Said::NotACall).arg(QString::fromLatin1(line))), {u"not-a-call"_s});
        return;
    }
    // A ring, noise, anything unknown: when in doubt, page.
    takeCall();
}

void Engine::judgeWaitingLine() {
    if (channel_.running() == Kind::None && state_ == State::Waiting && !suspended_) channel_.endLine();
}

void Engine::takeCall() {
    if (state_ != State::Waiting && state_ != State::CountingDown) return;
    if (life_ != Life::Running) return;
    if (ignoringCall_) return;  // until the call's rings stop
    // A new call knows no caller yet; a further one during the countdown
    // is the same call's.
    const bool newCall = state_ == State::Waiting;
    if (newCall) {
        eventCaller_.clear();
        eventShown_.clear();
        eventName_.clear();
    }
    appendLog(callLabel(), {u"call"_s});
    setThresholds(0);
    if (!newCall) return;
    callerDigits_.reset();
    moveTo(State::CountingDown);
    startCountdown(callOutTimer_);
    emit callBegan();
}

// ---- Caller ID ----

void Engine::callerKnown(const CallerId &caller) {
    // Only for the call being counted down, and once for it.
    if (state_ != State::CountingDown || callerDigits_) return;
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
    appendLog(logLabel(Said::Caller, said(Said::Caller).arg(shown.describe())),
              {u"caller"_s, {}, said(Said::Caller).arg(sent).source()});
    emit callerIdentified(caller.hasNumber() ? shown.number : QString(), eventName_);

    // Unknown or withheld numbers are paged: when in doubt, page.
    if (!caller.hasNumber() || callerDigits_->isEmpty()) return;
    const LiveSettings &live = live_.get();
    QString rule;
    if (ruleMatches(numbers, live.ignoreNumbers, caller.number))
        rule = said(Said::RuleNeverPageFor);
    else if (!live.onlyNumbers.trimmed().isEmpty() && !ruleMatches(numbers, live.onlyNumbers, caller.number))
        rule = said(Said::RulePageOnlyFor);
    if (rule.isEmpty()) return;
    callOutTimer_->stop();
    callOutSeconds_ = 0;
    moveTo(State::Waiting);
    ignoringCall_ = true;
    setThresholds(1);
    appendLog(logLabel(Said::NotPaged, said(Said::NotPaged).arg(rule)), {u"not-paged"_s});
    setWaitingStatus(waitingCallText());
}

void Engine::notACall() {
    if (state_ != State::CountingDown || callerDigits_) return;
    callOutTimer_->stop();
    callOutSeconds_ = 0;
    moveTo(State::Waiting);
    setThresholds(1);
    appendLog(logLabel(Said::NotACallMessageOnly), {u"not-a-call"_s});
    setWaitingStatus(waitingCallText());
}

void Engine::startCountdown(Timer *timer) {
    timer->start(1000);
    emit phaseChanged();
}

void Engine::callOutTick() {
    ++callOutSeconds_;
    const double d = keys::callout.numberIn(live_.get().callOut);
    // Reached or passed: a delay lowered below the count still pages.
    const bool over = callOutSeconds_ >= d;
    emit countdownTicked(callOutSeconds_ == 1, over);
    setStatus(said(Said::CallingIn, int(callOutLeft())).arg(callOutLeft()));
    if (!over) return;
    callOutTimer_->stop();
    callOutSeconds_ = 0;
    if (pagesNobody()) {
        // Checked at the end rather than at the call, so a number set
        // meanwhile still pages this call.
        appendLog(notPagedLabel(), {u"not-paged"_s});
        moveTo(State::Waiting);
        setThresholds(1);
        setWaitingStatus(waitingCallText());
        return;
    }
    page();
}

void Engine::graceTick() {
    ++graceSeconds_;
    const qint64 n = wholeNumber(keys::grace.numberIn(live_.get().graceMinutes) * 60);
    emit countdownTicked(graceSeconds_ == 1, graceSeconds_ >= n);
    setStatus(said(Said::GraceEnds, int(graceLeft())).arg(graceLeft()));
    if (graceSeconds_ < n) return;
    graceTimer_->stop();
    graceSeconds_ = 0;
    moveTo(State::Waiting);
    // Suspended meanwhile: it says so, not that it waits.
    if (suspended_) return setStatus(suspendedText());
    setWaitingStatus(waitingNextText());
}

void Engine::suspend() {
    // A line begun before Suspend was heard in time.
    judgeWaitingLine();
    setThresholds(0);
    setSuspended(true);
    setStatus(suspendedText());
}

void Engine::enable() {
    // What came while suspended was not listened to, and is no call now.
    if (channel_.running() == Kind::None) channel_.flush();
    setThresholds(1);
    setStatus(said(Said::Enabled));
    enableTimer_->start(ModemChannel::pauseMs(3, clock_));
}

// ---- Page ----

void Engine::page() {
    if (life_ != Life::Running) return;
    if (pagesNobody()) {
        // The hidden Page! command pages nobody either; a countdown it
        // comes in ends as its own end would.
        appendLog(notPagedLabel(), {u"not-paged"_s});
        if (state_ != State::Waiting && state_ != State::CountingDown) return;
        callOutTimer_->stop();
        callOutSeconds_ = 0;
        if (state_ != State::Waiting) moveTo(State::Waiting);
        setThresholds(1);
        setWaitingStatus(waitingCallText());
        return;
    }
    // The call counted down, or the one in grace or waiting to retry, is
    // being paged now.
    for (Timer *timer : {callOutTimer_, graceTimer_, retryTimer_}) timer->stop();
    callOutSeconds_ = 0;
    graceSeconds_ = 0;
    attempt_ = 0;
    message_.reset();
    moveTo(State::Paging);
    emit phaseChanged();
    // A modem test (or a page) on the line: the page follows it.
    if (channel_.isQueued(Kind::Page)) return;
    queuePage();
}

void Engine::queuePage() { submit(pageJob()); }

std::unique_ptr<ModemJob> Engine::pageJob() {
    const auto self = std::make_shared<const ModemJob *>(nullptr);
    auto job = std::make_unique<ModemJob>(
        Kind::Page, QList<ModemJob::Step>{},
        [this] {
            // The hang-up's echo and answer are no call, however late grace ends.
            channel_.flush();
            graceSeconds_ = 0;
            moveTo(State::Grace);
            startCountdown(graceTimer_);
            setThresholds(1);
        },
        [this, self](const Outcome &outcome) {
            // Failed before its turn (on a closed port): a try all the same.
            if (!(*self)->begun()) {
                ++attempt_;
                hangUpsSent_ = 0;
            }
            pageFailed(outcome);
        });
    ModemJob *j = job.get();
    *self = j;
    j->then({
        [this] {
            ++attempt_;
            hangUpsSent_ = 0;
            pageMade_ = false;
            return dialNumber();
        },
        [this] {
            setStatus(aboutToPageText());
            appendLog(pagingLabel(), {u"page"_s, {}, {}, {}, {}, attempt_});
            return Wait::pause(keys::pagesecs.numberIn(live_.get().pageSeconds));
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
                    pageMade_ = true;
                    say({u"paged"_s, {}, text.source(), message, {}, attempt_, {}, {}, text.shown()});
                    setStatus(hangingUpText());
                    appendLog(hangingLabel(), {u"hung-up"_s, {}, {}, message, {}, attempt_});
                    return Wait::pause(3);
                };
            };
            if (live_.get().phone != 0) {
                j->then(
                    {hangingUp(true), [this] { return hangUpStep(keys::hangup.numberIn(live_.get().phoneHangup)); }});
                return Wait::next();
            }
            j->then({[this] { return dialMessage(); }, hangingUp(false), [this] { return hangUpStep(3); }});
            return Wait::next();
        },
    });
    return job;
}

Wait Engine::dialMessage() {
    const LiveSettings &live = live_.get();
    if (!message_) {
        // Composed once per call: a retry keys the same message.
        QString m;
        bool composed = true;
        switch (live.transmitIndex) {
        case 0: m = QString::number(++pageCounter_); break;
        case 1:
            m = timeMessage(locale_, clock_.now().time());
            composed = !m.isEmpty();
            break;
        case 2: m = live.transmitNumber; break;
        case 3:
            // The caller's last digits; the counter when there are none.
            m = callerDigits_.value_or(QString()).right(kCallerDigits);
            if (m.isEmpty()) m = QString::number(++pageCounter_);
            break;
        default: composed = false;
        }
        if (composed && live.pound == 1) m += QLatin1Char('#');
        message_ = m;
    }
    return dial(*message_);
}

void Engine::pageFailed(const Outcome &outcome) {
    if (outcome.end == Outcome::End::Cancelled) return;
    // Keyed and confirmed (or rung): the page was made, and what fails
    // after it is the line's trouble. A port lost on the way owes the
    // hang-up, which the channel sends as the port comes back.
    if (pageMade_) {
        if (outcome.end != Outcome::End::Switched) appendLog(logLabel(Said::HangUpNotConfirmed));
        graceSeconds_ = 0;
        moveTo(State::Grace);
        startCountdown(graceTimer_);
        setThresholds(1);
        return;
    }
    hangUp(afterPageFailure(outcome.reason()));
}

std::function<void()> Engine::afterPageFailure(const Phrase &reason) {
    appendLog(logLabel(Said::PageFailedLog, said(Said::PageFailedLog).arg(reason)),
              {u"page-failed"_s, {}, {}, message_.value_or(QString()), {}, attempt_});
    if (attempt_ < kAttempts) {
        setStatus(said(Said::PageFailedRetrying, kRetryMs / 1000).arg(reason).arg(kRetryMs / 1000));
        moveTo(State::RetryWait);
        retryTimer_->start(kRetryMs);
        return [] {};
    }
    setStatus(said(Said::PageFailed).arg(reason));
    const Phrase gaveUp =
        Phrase::translated("klaxor::Engine", QT_TRANSLATE_N_NOOP("klaxor::Engine", "Gave up after %1 attempts"),
                           attempt_)
            .arg(attempt_);
    say({u"gave-up"_s, {}, gaveUp.source(), message_.value_or(QString()), {}, attempt_, {}, {}, gaveUp.shown()});
    return [this] {
        // Give up on this call, but never on the next one.
        setWaitingStatus(waitingCallText());
        if (state_ == State::Paging) moveTo(State::Waiting);
        callOutSeconds_ = 0;
        setThresholds(1);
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
    for (Timer *timer : {callOutTimer_, graceTimer_, firstRunTimer_, retryTimer_, enableTimer_, reconnectTimer_,
                         probeTimer_, probeHoldTimer_})
        timer->stop();
    if (channel_.running() == Kind::Release) return;  // the hang-up under way ends the run when done
    if (!channel_.holdsLine()) return finishShutDown();
    setStatus(hangingUpText());
    releaseLine([] {});
}

void Engine::finishShutDown() {
    if (life_ == Life::Finished) return;
    life_ = Life::Finished;
    cancelJobs(true);
    clockTimer_->stop();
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
        appendLog(logLabel(Said::TestFailedLog, said(Said::TestFailedLog).arg(changed)));
        setStatus(said(Said::TestFailed).arg(changed));
        after = [this] { endTest(); };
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

void Engine::setStatus(const Phrase &text) { showStatus(text, Shown::Other); }

void Engine::showStatus(const Phrase &text, Shown shown) {
    status_ = text;
    shown_ = shown;
    emit statusChanged(text.shown());
}

void Engine::setWaitingStatus(const Phrase &waiting) {
    waiting_ = waiting;
    const Phrase shown = pagesNobody() ? noPagerNumberText() : waiting;
    if (isListening()) return showStatus(shown, Shown::Waiting);
    resumeStatus_ = shown;
    resumeShown_ = Shown::Waiting;
    if (shown_ != Shown::NotListening) showStatus(notListening_, Shown::NotListening);
}

void Engine::settingsChanged() {
    if (waiting_.isEmpty()) return;  // not yet ready
    const auto follow = [this](const Phrase &text) {
        const Phrase waiting = text == noPagerNumberText() ? waiting_ : text;
        return pagesNobody() ? noPagerNumberText() : waiting;
    };
    if (!isListening()) {
        if (resumeShown_ == Shown::Waiting) resumeStatus_ = follow(resumeStatus_);
    } else if (shown_ == Shown::Waiting && follow(status_) != status_) {
        showStatus(follow(status_), Shown::Waiting);
    }
}

void Engine::portDown(PortTrouble trouble) {
    if (life_ != Life::Running) return;  // closed on the way out, and kept so
    startupProbe_ = false;
    // One log line each time it goes; a silent modem's port going is news.
    const bool wasSilent = std::exchange(silentStep_, 0) > 0;
    if (!isListening() && !wasSilent) return;
    probeTimer_->stop();
    probeDue_ = false;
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
    appendLog(logLabel(Said::ModemLost, logText), {u"modem-lost"_s});
    // Countdowns and grace keep their texts; a loss is news whatever was shown.
    if (!wasSilent) {
        resumeStatus_ = status_;
        resumeShown_ = shown_;
    }
    if (trouble == PortTrouble::Lost || shown_ == Shown::Nothing || shown_ == Shown::Waiting ||
        shown_ == Shown::NotListening)
        showStatus(notListening_, Shown::NotListening);
    reconnectTimer_->start(kReconnectMs);
    emit listeningChanged(false);
}

void Engine::portUp() {
    // Whoever opened it, the retrying is over.
    reconnectTimer_->stop();
    // A silent modem's port reopened on purpose: only an answer ends that.
    if (isListening() || silentStep_ > 0) return;
    notListening_ = {};
    appendLog(logLabel(Said::Listening, said(Said::Listening).arg(portName())), {u"modem-back"_s});
    if (shown_ == Shown::NotListening) {
        if (resumeStatus_.isEmpty())
            showStatus(pagesNobody() ? noPagerNumberText() : waitingCallText(), Shown::Waiting);
        else
            showStatus(resumeStatus_, resumeShown_);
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
    // The store, not the record: the dialog's edits reach the port at its OK.
    const QString rate = storedOrDefault(store_, keys::baudrate);
    if (channel_.setBaudRate(rate)) {
        refusedRate_.reset();
        return;
    }
    channel_.setBaudRate(QStringLiteral("9600"));
    if (refusedRate_ == rate) return;  // said once, not at every retry
    refusedRate_ = rate;
    appendLog(logLabel(Said::BaudRateNotTaken, said(Said::BaudRateNotTaken).arg(rate)));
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
    if (shown_ == Shown::NotListening) showStatus(text, Shown::NotListening);
    notListening_ = text;
}

// ---- Modem test ----

Phrase Engine::testRefusal() {
    if (!channel_.isOpen()) return texts::notRespondingText();
    // A probe is over in a moment: the test follows it.
    if ((channel_.running() != Kind::None && channel_.running() != Kind::Probe) || channel_.isQueued(Kind::Page) ||
        channel_.isQueued(Kind::Setup) || state_ == State::RetryWait || state_ == State::Paging)
        return texts::busyText();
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
    // A call begun just before the test is heard before it.
    judgeWaitingLine();
    submit(testJob());
}

std::unique_ptr<ModemJob> Engine::testJob() {
    auto job = std::make_unique<ModemJob>(
        Kind::Test, QList<ModemJob::Step>{}, [this] { endTest(); },
        [this](const Outcome &outcome) { testFailed(outcome); });
    ModemJob *j = job.get();
    const auto hangingUp = [this](double settle) -> ModemJob::Step {
        return [this, settle] {
            const Wait w = hangUpStep(settle);
            if (w.kind != Wait::Fail) showStatus(waitingNextText(), Shown::Waiting);
            return w;
        };
    };
    j->then({
        [this] {
            setThresholds(0);
            setStatus(said(Said::Testing));
            appendLog(testedLabel(), {u"test"_s});
            channel_.flush();  // before the first dial only
            testWatch_ = TestWatch{};
            return dial(live_.get().number);
        },
        [this, j, hangingUp] {
            // Phone mode is read here, once: after the dial, a phone only
            // needs hanging up.
            if (live_.get().phone != 0) {
                j->then({[this] {
                             setStatus(hangingUpText());
                             return Wait::pause(3);
                         },
                         hangingUp(keys::hangup.numberIn(live_.get().phoneHangup))});
                return Wait::next();
            }
            j->then({[this] {
                         setStatus(aboutToPageText());
                         return Wait::pause(10);
                     },
                     [this] { return dial(live_.get().pound == 1 ? QStringLiteral("123#") : QStringLiteral("123")); },
                     [this] {
                         setStatus(hangingUpText());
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
    appendLog(logLabel(Said::TestFailedLog, said(Said::TestFailedLog).arg(reason)), {u"test-failed"_s});
    setStatus(said(Said::TestFailed).arg(reason));
    hangUp([this] { endTest(); });
}

void Engine::endTest() {
    // What is left is watched too.
    channel_.endLine();
    const bool heardCall = testWatch_ && testWatch_->heardCall && !suspended_;
    testWatch_.reset();
    setThresholds(1);
    // A call during the test counts from its end, like one that came then.
    if (heardCall) takeCall();
}

}  // namespace klaxor
