#include "engine.h"

#include "core/said.h"
#include "engine/callerwatch.h"
#include "engine/formats.h"
#include "engine/sequence.h"
#include "modem/dialogue.h"
#include "modem/lineclassifier.h"
#include "modem/linereader.h"
#include "modem/modemport.h"
#include "settings/keys.h"
#include "settings/livesettings.h"
#include "settings/modemsetup.h"
#include "settings/store.h"

#include <QMetaMethod>

namespace klaxor {

using namespace Qt::StringLiterals;

namespace {

QString callLabel() { return logLabel(Said::CallRecieved); }
QString installedLabel() { return logLabel(Said::Installed); }
QString testedLabel() { return logLabel(Said::Tested); }
QString pagingLabel() { return logLabel(Said::PagingOut); }
QString hangingLabel() { return logLabel(Said::HangingUpLog); }
QString waitingCallText() { return said(Said::WaitingForCall); }
QString waitingNextText() { return said(Said::WaitingForNext); }
QString aboutToPageText() { return said(Said::AboutToPage); }
QString hangingUpText() { return said(Said::HangingUp); }
QString invalidNumber() { return said(Said::InvalidNumber); }
QString notSent() { return said(Said::ModemNotResponding); }
QString portChanged() { return said(Said::PortChanged); }
QString notPagedLabel() { return logLabel(Said::NotPagedNoNumber); }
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

Engine::Engine(Clock &clock, ModemPort &port, SettingsStore &store, LiveSettingsHolder &live, Messages &messages,
               QObject *parent)
    : QObject(parent), clock_(clock), port_(port), store_(store), live_(live), messages_(messages),
      dialogue_(new ModemDialogue(clock, port, this)), clockTimer_(clock.createTimer(this)),
      callOutTimer_(clock.createTimer(this)), graceTimer_(clock.createTimer(this)),
      firstRunTimer_(clock.createTimer(this)), retryTimer_(clock.createTimer(this)),
      enableTimer_(clock.createTimer(this)), reconnectTimer_(clock.createTimer(this)),
      callLines_(new LineReader(&clock, this)), testLines_(new LineReader(nullptr, this)),
      callerWatch_(new CallerWatch(
          clock, [](QByteArrayView line) { return classifyLine(line).kind == ModemLine::Kind::Ring; }, this)) {
    retryTimer_->setSingleShot(true);
    enableTimer_->setSingleShot(true);
    connect(clockTimer_, &Timer::timeout, this, &Engine::clockTick);
    connect(callOutTimer_, &Timer::timeout, this, &Engine::callOutTick);
    connect(graceTimer_, &Timer::timeout, this, &Engine::graceTick);
    connect(firstRunTimer_, &Timer::timeout, this, &Engine::firstRunTick);
    connect(retryTimer_, &Timer::timeout, this, [this] {
        if (sequence_)
            pagePending_ = true;  // the set-up of a reopened port is on the line
        else
            beginPage();
    });
    connect(enableTimer_, &Timer::timeout, this, [this] { setWaitingStatus(waitingCallText()); });
    connect(&port_, &ModemPort::taken, this, &Engine::readCallerId);
    connect(&port_, &ModemPort::receiveThresholdReached, this, &Engine::onModemData);
    // From the event loop: a report in the first bytes comes before the
    // call those bytes start.
    connect(callerWatch_, &CallerWatch::callerKnown, this, &Engine::callerKnown, Qt::QueuedConnection);
    connect(callerWatch_, &CallerWatch::notACall, this, &Engine::notACall);
    connect(callerWatch_, &CallerWatch::callEnded, this, [this] { ignoringCall_ = false; });
    connect(&port_, &ModemPort::lost, this, [this] { portDown(PortTrouble::Lost); });
    connect(&port_, &ModemPort::opened, this, &Engine::portUp);
    // From the event loop: the port opens inside start-up and the dialog's
    // OK, which save the settings only after it.
    connect(&port_, &ModemPort::opened, this, &Engine::modemOpened, Qt::QueuedConnection);
    // Queued: a port change closes the old port before it opens the new one.
    connect(
        &port_, &ModemPort::closed, this,
        [this] {
            if (!port_.isOpen()) portDown(PortTrouble::Closed);
        },
        Qt::QueuedConnection);
    connect(reconnectTimer_, &Timer::timeout, this, &Engine::reconnect);
    connect(callLines_, &LineReader::lineTimedOut, this, &Engine::judgeCallLines);
    connect(&port_, &ModemPort::taken, this, [this](const QByteArray &bytes) {
        if (!testWatch_.on) return;
        testLines_->append(bytes);
        judgeTestLines();
    });
}

void Engine::connectNotify(const QMetaMethod &signal) {
    if (signal != QMetaMethod::fromSignal(&Engine::clockChanged) || clockTimer_->isActive() || finished_) return;
    // The clock ticks on the wall clock's whole seconds, apart from the
    // countdowns and pauses: those run from a call or a reply, at any point
    // of a second, and a clock put in step with them would skip or repeat a
    // second each time it changed step.
    clockTimer_->start(msToNextSecond(clock_.now()), 1000);
}

Engine::~Engine() = default;

void Engine::appendLog(const QString &label, Event event) {
    const QDateTime now = clock_.now();
    const QString date = shortDate(locale_, now.date());
    const QString time = timeText(locale_, now.time());
    const QString line = label + date + QString(12, QLatin1Char(' ')) + time;
    // Until the ready state, "Klaxor installed" comes first: the rest waits.
    if (startingUp_) {
        heldLog_.append(
            [this, line, label, date, time, event, now]() mutable { logAt(line, label, date, time, event, now); });
        return;
    }
    logAt(line, label, date, time, event, now);
}

void Engine::logAt(const QString &line, const QString &label, const QString &date, const QString &time, Event event,
                   const QDateTime &now) {
    emit logged(line, label.trimmed(), date, time);
    if (event.word.isEmpty()) return;
    event.time = now;
    if (event.caller.isEmpty()) event.caller = eventCaller_;
    if (event.name.isEmpty()) event.name = eventName_;
    if (event.text.isEmpty()) event.text = label.trimmed();
    emit happened(event);
}

void Engine::say(Event event) {
    event.time = clock_.now();
    if (event.caller.isEmpty()) event.caller = eventCaller_;
    if (event.name.isEmpty()) event.name = eventName_;
    emit happened(event);
}

void Engine::setStatus(const QString &text) {
    status_ = text;
    emit statusChanged(text);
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
    port_.setReceiveThreshold(v);
    port_.setSendThreshold(v);
}

void Engine::setSuspended(bool suspended) {
    if (suspended == suspended_) return;
    suspended_ = suspended;
    emit suspendedChanged(suspended);
}

Engine::Phase Engine::phase() const {
    if (callOutTimer_->isActive()) return Phase::CountingDown;
    if (graceTimer_->isActive()) return Phase::Grace;
    // From the dial to the hang-up, and while a retry waits.
    if (graceActive_) return Phase::Paging;
    return Phase::Waiting;
}

qint64 Engine::secondsLeft() const {
    if (callOutTimer_->isActive()) return callOutLeft();
    if (graceTimer_->isActive()) return graceLeft();
    return -1;
}

qint64 Engine::callOutLeft() const {
    return wholeNumber(numberOr(live_.get().callOut, keys::callout.defaultNumber()) - callOutSeconds_);
}

qint64 Engine::graceLeft() const {
    return wholeNumber(numberOr(live_.get().graceMinutes, keys::grace.defaultNumber()) * 60) - graceSeconds_;
}

bool Engine::send(const QByteArray &command) {
    if (testWatch_.on) testWatch_.commands.append(command);
    return dialogue_->sendLine(command);
}

Wait Engine::dial(const QString &digits) {
    if (!isDialString(digits)) return Wait::fail(invalidNumber());
    if (!send("ATDT" + digits.toLatin1() + ';')) return Wait::fail(notSent());
    lineHeld_ = true;
    return Wait::ok();
}

bool Engine::sendHangUp() {
    // Sent or not, nothing more can be done for the line.
    lineHeld_ = false;
    return send("ATH;");
}

bool Engine::hasPagerNumber() {
    const QString number = live_.get().number.trimmed();
    return !number.isEmpty() && number != keys::number.defaultValue();
}

Wait Engine::dialNumber() {
    dialogue_->flush();  // before the first dial only
    return dial(live_.get().number);
}

// ---- Start-up and ready state ----

void Engine::runStartup() {
    if (shuttingDown_) return;
    startingUp_ = true;
    if (!numberFrom(store_.read(keys::marker.key()))) {
        writeDefaults(store_);
        firstRunTicks_ = 0;
        firstRunTimer_->start(1000);
    }

    bool failed = false;
    const std::optional<double> comm = numberFrom(store_.read(keys::comm.key()));
    // A 16-bit port number; anything wider must not wrap round to a real port.
    if (!comm || qAbs(*comm) > 32767 || !port_.setPortNumber(int(wholeNumber(*comm)))) failed = true;
    if (!port_.open()) {
        failed = true;
        portDown(PortTrouble::CannotOpen);
    }

    if (!failed) return enterReadyState();
    // The component only takes ports 1 to 4, so the warning always follows.
    messages_.show({texts::notResponding(), texts::title(), Message::Exclamation}, [this] { enterReadyState(); });
}

void Engine::enterReadyState() {
    emit dateChanged(mediumDate(locale_, clock_.now().date()));
    graceActive_ = false;
    startingUp_ = false;
    appendLog(installedLabel(), {u"started"_s});
    for (const auto &held : std::exchange(heldLog_, {})) held();
    setWaitingStatus(waitingCallText());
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

QString storedOrDefault(const SettingsStore &store, const StoreKey &key) {
    return store.contains(key.key()) ? store.read(key.key()) : key.defaultValue();
}

QString ruleName(InitProblem problem) {
    switch (problem) {
    case InitProblem::None: break;
    case InitProblem::NoAt: return said(Said::RuleNoAt);
    case InitProblem::NotPrintable: return said(Said::RuleNotPrintable);
    case InitProblem::Semicolon: return said(Said::RuleSemicolon);
    case InitProblem::AnswersOrDials: return said(Said::RuleAnswersOrDials);
    }
    return {};
}

// The ways modems switch caller ID on, in the order they are tried.
const QList<QByteArray> kCallerIdCommands{"AT+VCID=1", "AT#CID=1", "AT+CLIP=1"};

}  // namespace

void Engine::modemOpened() {
    // The store, not the record: what was saved is what the modem gets.
    if (storedOrDefault(store_, keys::init).isEmpty() &&
        keys::callerid.integerOr(storedOrDefault(store_, keys::callerid)) == 0)
        return;
    if (!port_.isOpen()) return;
    if (sequence_) {
        setupPending_ = true;
        return;
    }
    beginSetup();
}

void Engine::beginSetup() {
    const QString init = storedOrDefault(store_, keys::init);
    const bool callerId = keys::callerid.integerOr(storedOrDefault(store_, keys::callerid)) == 1;
    callerIdOn_ = false;
    settingUp_ = true;
    dialogue_->flush();

    QList<Sequence::Step> steps;
    if (!init.isEmpty()) {
        steps.append([this, init] {
            const InitProblem problem = initProblem(init);
            if (problem != InitProblem::None) {
                appendLog(logLabel(Said::SetupNotSent, said(Said::SetupNotSent).arg(ruleName(problem))),
                          {u"setup-failed"_s});
                return Wait::next();
            }
            return send(init.toLatin1()) ? Wait::okLine() : Wait::fail(notSent());
        });
    }
    if (callerId) {
        for (const QByteArray &command : kCallerIdCommands) {
            steps.append([this, command] {
                if (callerIdOn_) return Wait::next();
                return send(command) ? Wait::okLine(true) : Wait::fail(notSent());
            });
            steps.append([this, command] {
                if (callerIdOn_ || !sequence_->lastOk()) return Wait::next();
                callerIdOn_ = true;
                appendLog(logLabel(Said::CallerIdOn, said(Said::CallerIdOn).arg(QLatin1String(command))));
                return Wait::next();
            });
        }
        steps.append([this] {
            if (callerIdOn_) return Wait::next();
            appendLog(logLabel(Said::CallerIdUnsupported), {u"callerid-unsupported"_s});
            return Wait::next();
        });
    }
    auto done = [this] {
        dialogue_->flush();
        // Once the port has told of the reply that ended the wait.
        QMetaObject::invokeMethod(
            this, [this] { settingUp_ = false; }, Qt::QueuedConnection);
        endSequence();
    };
    sequence_ = std::make_unique<Sequence>(*dialogue_, steps, done, [this, done](const QString &reason) {
        setupFailed(reason);
        done();
    });
    sequence_->start();
}

void Engine::setupFailed(const QString &reason) {
    appendLog(logLabel(Said::SetupFailedLog, said(Said::SetupFailedLog).arg(reason)), {u"setup-failed"_s});
    setStatus(said(Said::SetupFailed).arg(reason));
}

// ---- Call watch and countdowns ----

void Engine::onModemData() {
    // While a sequence or the modem's set-up runs, or the line is being
    // freed, the dialogue reads what comes.
    if (sequence_ || settingUp_ || releasing_ || shuttingDown_) return;
    // A call in grace leaves no trace, nor does anything that came with it.
    if (graceActive_) return dialogue_->flush();
    callLines_->append(port_.readAll());
    judgeCallLines();
}

void Engine::judgeCallLines() {
    while (callLines_->hasLine()) {
        const QByteArray line = callLines_->takeLine();
        const ModemLine heard = classifyLine(line);
        if (heard.kind == ModemLine::Kind::Empty) continue;
        if (heard.kind == ModemLine::Kind::Result) {
            // A late or unasked-for answer: taken for a call, it would page,
            // and the answer to that page's hang-up would page again.
            appendLog(logLabel(Said::NotACall, said(Said::NotACall).arg(QString::fromLatin1(line))), {u"not-a-call"_s});
            continue;
        }
        // A ring, noise, anything unknown: when in doubt, page. What came
        // with it belongs to the same call.
        callLines_->clear();
        return takeCall();
    }
}

void Engine::judgeWaitingLine() {
    if (!sequence_ && !graceActive_ && port_.receiveThreshold() != 0) callLines_->append(port_.readAll());
    callLines_->endLine();
    judgeCallLines();
}

void Engine::takeCall() {
    if (graceActive_ || shuttingDown_) return;
    if (ignoringCall_) return;  // until the call's rings stop
    // A new call knows no caller yet; a further one during the countdown
    // is the same call's.
    const bool newCall = !callOutTimer_->isActive();
    if (newCall) {
        eventCaller_.clear();
        eventName_.clear();
    }
    appendLog(callLabel(), {u"call"_s});
    setThresholds(0);
    if (!newCall) return;
    callerDigits_.reset();
    startCountdown(callOutTimer_);
    emit callBegan();
}

// ---- Caller ID ----

void Engine::readCallerId(const QByteArray &bytes) {
    // A sequence's replies are no caller's.
    if (sequence_ || settingUp_) return;
    if (keys::callerid.integerOr(storedOrDefault(store_, keys::callerid)) != 1) return;
    callerWatch_->feed(bytes);
}

void Engine::callerKnown(const CallerId &caller) {
    // Only for the call being counted down, and once for it.
    if (!callOutTimer_->isActive() || callerDigits_) return;
    callerDigits_ = caller.hasNumber() ? caller.digits() : QString();
    // What the history and the event command give as the caller from now on.
    switch (caller.kind) {
    case CallerId::Number::Known: eventCaller_ = caller.number; break;
    case CallerId::Number::Private: eventCaller_ = u"private"_s; break;
    case CallerId::Number::OutOfArea: eventCaller_ = u"unavailable"_s; break;
    case CallerId::Number::Unknown: eventCaller_.clear(); break;
    }
    eventName_ = caller.name;
    appendLog(logLabel(Said::Caller, said(Said::Caller).arg(caller.describe())), {u"caller"_s});
    emit callerIdentified(caller.hasNumber() ? caller.number : QString(), caller.name);

    // Unknown or withheld numbers are paged: when in doubt, page.
    if (!caller.hasNumber() || callerDigits_->isEmpty()) return;
    const LiveSettings &live = live_.get();
    QString rule;
    if (numberMatches(live.ignoreNumbers, *callerDigits_))
        rule = said(Said::RuleNeverPageFor);
    else if (!live.onlyNumbers.trimmed().isEmpty() && !numberMatches(live.onlyNumbers, *callerDigits_))
        rule = said(Said::RulePageOnlyFor);
    if (rule.isEmpty()) return;
    callOutTimer_->stop();
    callOutSeconds_ = 0;
    ignoringCall_ = true;
    setThresholds(1);
    appendLog(logLabel(Said::NotPaged, said(Said::NotPaged).arg(rule)), {u"not-paged"_s});
    setWaitingStatus(waitingCallText());
}

void Engine::notACall() {
    if (!callOutTimer_->isActive() || callerDigits_) return;
    callOutTimer_->stop();
    callOutSeconds_ = 0;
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
    const double d = numberOr(live_.get().callOut, keys::callout.defaultNumber());
    // Reached or passed: a delay lowered below the count still pages.
    const bool over = callOutSeconds_ >= d;
    emit countdownTicked(callOutSeconds_ == 1, over);
    setStatus(said(Said::CallingIn).arg(callOutLeft()));
    if (!over) return;
    callOutTimer_->stop();
    callOutSeconds_ = 0;
    if (numberRequired_ && !hasPagerNumber()) {
        // Checked at the end rather than at the call, so a number set
        // meanwhile still pages this call.
        appendLog(notPagedLabel(), {u"not-paged"_s});
        setThresholds(1);
        setWaitingStatus(waitingCallText());
        return;
    }
    page();
}

void Engine::graceTick() {
    ++graceSeconds_;
    const qint64 n = wholeNumber(numberOr(live_.get().graceMinutes, keys::grace.defaultNumber()) * 60);
    emit countdownTicked(graceSeconds_ == 1, graceSeconds_ >= n);
    setStatus(said(Said::GraceEnds).arg(graceLeft()));
    if (graceSeconds_ < n) return;
    graceActive_ = false;
    graceTimer_->stop();
    graceSeconds_ = 0;
    setWaitingStatus(waitingNextText());
}

void Engine::suspend() {
    // A line begun before Suspend was heard in time.
    judgeWaitingLine();
    setThresholds(0);
    setSuspended(true);
    setStatus(said(Said::Suspended));
}

void Engine::enable() {
    // What came while suspended was not listened to, and is no call now.
    if (!sequence_) {
        dialogue_->flush();
        callLines_->clear();
    }
    setThresholds(1);
    setStatus(said(Said::Enabled));
    enableTimer_->start(ModemDialogue::pauseMs(3, clock_));
}

// ---- Page sequence ----

void Engine::page() {
    if (shuttingDown_) return;
    graceActive_ = true;
    attempt_ = 0;
    message_.reset();
    emit phaseChanged();
    if (sequence_ || releasing_) {
        // A modem test is on the line; the page follows it.
        pagePending_ = true;
        return;
    }
    beginPage();
}

void Engine::beginPage() {
    ++attempt_;
    QList<Sequence::Step> steps{
        [this] {
            graceActive_ = true;
            return dialNumber();
        },
        [this] {
            setStatus(aboutToPageText());
            appendLog(pagingLabel(), {u"page"_s, {}, {}, {}, {}, attempt_});
            return Wait::pause(numberOr(live_.get().pageSeconds, keys::pagesecs.defaultNumber()));
        },
        [this] {
            // Phone mode is read here, once: a phone has no message to key.
            const auto hangingUp = [this](bool phone) -> Sequence::Step {
                return [this, phone] {
                    const QString message = phone ? QString() : message_.value_or(QString());
                    say({u"paged"_s,
                         {},
                         phone ? u"Rang the phone"_s : u"Message keyed: "_s + message,
                         message,
                         {},
                         attempt_});
                    setStatus(hangingUpText());
                    appendLog(hangingLabel(), {u"hung-up"_s, {}, {}, message, {}, attempt_});
                    return Wait::pause(3);
                };
            };
            if (live_.get().phone != 0) {
                sequence_->then({hangingUp(true), [this] {
                                     if (!sendHangUp()) return Wait::fail(notSent());
                                     return Wait::pause(
                                         numberOr(live_.get().phoneHangup, keys::hangup.defaultNumber()));
                                 }});
                return Wait::next();
            }
            sequence_->then({[this] { return dialMessage(); }, hangingUp(false),
                             [this] {
                                 if (!sendHangUp()) return Wait::fail(notSent());
                                 return Wait::pause(3);
                             }});
            return Wait::next();
        },
    };
    sequence_ = std::make_unique<Sequence>(
        *dialogue_, steps,
        [this] {
            // The hang-up's echo and answer are no call, however late grace ends.
            dialogue_->flush();
            graceSeconds_ = 0;
            startCountdown(graceTimer_);
            setThresholds(1);
            endSequence();
        },
        [this](const QString &reason) { pageFailed(reason); });
    sequence_->start();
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

void Engine::pageFailed(const QString &reason) { hangUp(afterPageFailure(reason)); }

std::function<void()> Engine::afterPageFailure(const QString &reason) {
    appendLog(logLabel(Said::PageFailedLog, said(Said::PageFailedLog).arg(reason)),
              {u"page-failed"_s, {}, {}, message_.value_or(QString()), {}, attempt_});
    if (attempt_ < kAttempts) {
        setStatus(said(Said::PageFailedRetrying).arg(reason).arg(kRetryMs / 1000));
        retryTimer_->start(kRetryMs);
        return [] {};
    }
    setStatus(said(Said::PageFailed).arg(reason));
    say({u"gave-up"_s,
         {},
         QStringLiteral("Gave up after %1 attempts").arg(attempt_),
         message_.value_or(QString()),
         {},
         attempt_});
    return [this] {
        // Give up on this call, but never on the next one.
        setWaitingStatus(waitingCallText());
        graceActive_ = false;
        callOutSeconds_ = 0;
        setThresholds(1);
    };
}

void Engine::hangUp(std::function<void()> then) {
    // Hang up at once, then let the modem's answer to it arrive and drop it,
    // so it is not taken for a call once the thresholds are back at 1.
    QList<Sequence::Step> steps{[this] {
        sendHangUp();
        return Wait::pause(3);
    }};
    auto done = [this, then] {
        dialogue_->flush();
        then();
        endSequence();
    };
    sequence_ = std::make_unique<Sequence>(*dialogue_, steps, done, [done](const QString &) { done(); });
    sequence_->start();
}

void Engine::endSequence() {
    // Safe from inside the sequence's own callbacks: it touches nothing of
    // itself after calling them.
    sequence_.reset();
    testOnLine_ = false;
    if (pagePending_ && !shuttingDown_) {
        pagePending_ = false;
        QMetaObject::invokeMethod(this, &Engine::beginPage, Qt::QueuedConnection);
    } else if (setupPending_ && !shuttingDown_) {
        // After the page: its end comes back here.
        setupPending_ = false;
        QMetaObject::invokeMethod(this, &Engine::modemOpened, Qt::QueuedConnection);
    }
}

// ---- Freeing the line: the end of the program, a port change ----

void Engine::releaseLine(std::function<void()> then) {
    releasing_ = true;
    // Only dials await a reply in a page or test.
    const bool dialUnanswered = dialogue_->awaitingReply();
    sequence_.reset();
    auto complete = [this, then] {
        releasing_ = false;
        dialogue_->flush();  // the answers are no call
        if (shuttingDown_) return finishShutDown();
        then();
    };
    auto hangUpNow = [this, complete] {
        if (!sendHangUp()) return complete();
        dialogue_->awaitOk([complete](const Outcome &) { complete(); }, kHangUpReplyMs);
    };
    // A Hayes modem takes any character as the end of a dial in progress;
    // "ATH;" would be swallowed by it.
    if (dialUnanswered && send(QByteArray())) {
        dialogue_->awaitOk([hangUpNow](const Outcome &) { hangUpNow(); }, kDialAbortReplyMs);
        return;
    }
    hangUpNow();
}

void Engine::shutDown() {
    if (shuttingDown_) return;
    shuttingDown_ = true;
    pagePending_ = false;
    for (Timer *timer : {callOutTimer_, graceTimer_, firstRunTimer_, retryTimer_, enableTimer_, reconnectTimer_})
        timer->stop();
    if (releasing_) return;  // the hang-up under way ends the run when done
    if (!lineHeld_) return finishShutDown();
    setStatus(hangingUpText());
    releaseLine([] {});
}

void Engine::finishShutDown() {
    if (finished_) return;
    finished_ = true;
    sequence_.reset();
    clockTimer_->stop();
    port_.close();
    // From the loop: the asker has returned before the program ends.
    QMetaObject::invokeMethod(
        this, [this] { emit finished(); }, Qt::QueuedConnection);
}

bool Engine::freeLineForPortChange(std::function<void()> proceed) {
    if (shuttingDown_ || releasing_) return true;  // the port stays as it is
    if (!lineHeld_) return false;
    std::function<void()> after;
    if (testOnLine_) {
        appendLog(logLabel(Said::TestFailedLog, said(Said::TestFailedLog).arg(portChanged())));
        setStatus(said(Said::TestFailed).arg(portChanged()));
        after = [this] { endTest(); };
    } else {
        after = afterPageFailure(portChanged());
    }
    releaseLine([this, proceed, after] {
        proceed();
        after();
        endSequence();
    });
    return true;
}

// ---- A port that is not open ----

QString Engine::portName() const { return tr("COM%1 (%2)").arg(port_.portNumber()).arg(port_.devicePath()); }

void Engine::setWaitingStatus(const QString &waiting) {
    if (listening()) return setStatus(waiting);
    resumeStatus_ = waiting;
    if (status_ != notListening_) setStatus(notListening_);
}

void Engine::portDown(PortTrouble trouble) {
    if (shuttingDown_) return;  // closed on the way out, and kept so
    if (!listening()) return;   // one log line each time it goes
    const QString port = portName();
    QString logText;
    switch (trouble) {
    case PortTrouble::CannotOpen: logText = notListening_ = cannotOpenText(); break;
    case PortTrouble::Closed: logText = notListening_ = said(Said::NotListeningClosed).arg(port); break;
    case PortTrouble::Lost:
        // A wait in progress has failed already through the dialogue.
        notListening_ = said(Said::NotListeningLost).arg(port);
        logText = said(Said::ModemLost).arg(port);
        break;
    }
    namesHolder_ = trouble == PortTrouble::CannotOpen && port_.holder();
    appendLog(logLabel(Said::ModemLost, logText), {u"modem-lost"_s});
    // Countdowns and grace keep their texts; a loss is news whatever was shown.
    resumeStatus_ = status_;
    if (trouble == PortTrouble::Lost || status_.isEmpty() || status_ == waitingCallText() ||
        status_ == waitingNextText())
        setStatus(notListening_);
    reconnectTimer_->start(kReconnectMs);
    emit listeningChanged(false);
}

void Engine::portUp() {
    // Whoever opened it, the retrying is over.
    reconnectTimer_->stop();
    if (listening()) return;
    const QString shown = notListening_;
    notListening_.clear();
    appendLog(logLabel(Said::Listening, said(Said::Listening).arg(portName())), {u"modem-back"_s});
    if (status_ == shown) setStatus(resumeStatus_.isEmpty() ? waitingCallText() : resumeStatus_);
    emit listeningChanged(true);
}

void Engine::reconnect() {
    if (shuttingDown_) return;
    if (port_.isOpen()) return portUp();
    if (!port_.open()) showHolder();  // opened() ends the retrying
}

QString Engine::cannotOpenText() const {
    const QString port = portName();
    if (const std::optional<PortHolder> holder = port_.holder()) {
        if (holder->name.isEmpty()) return said(Said::NotListeningInUse).arg(port).arg(holder->pid);
        return said(Said::NotListeningInUseBy).arg(port, holder->name).arg(holder->pid);
    }
    return said(Said::NotListeningCannotOpen).arg(port);
}

void Engine::showHolder() {
    // A port that is merely missing keeps the text it went down with.
    if (!port_.holder() && !namesHolder_) return;
    const QString text = cannotOpenText();
    namesHolder_ = port_.holder().has_value();
    if (text == notListening_) return;
    if (status_ == notListening_) setStatus(text);
    notListening_ = text;
}

// ---- Modem test ----

void Engine::test() {
    if (!port_.isOpen()) {
        messages_.show({texts::notResponding(), texts::title(), Message::Exclamation});
        return;
    }
    if (shuttingDown_) return;
    if (sequence_ || releasing_ || retryTimer_->isActive() || pagePending_) {
        messages_.show({texts::busy(), texts::title(), Message::Exclamation});
        return;
    }
    // A call begun just before the test is heard before it.
    judgeWaitingLine();
    QList<Sequence::Step> steps{
        [this] {
            setThresholds(0);
            setStatus(said(Said::Testing));
            appendLog(testedLabel(), {u"test"_s});
            dialogue_->flush();  // before the first dial only
            testWatch_ = {};
            testWatch_.on = true;
            return dial(live_.get().number);
        },
        [this] {
            // Phone mode is read here, once: after the dial, a phone only
            // needs hanging up.
            if (live_.get().phone != 0) {
                sequence_->then({[this] {
                                     setStatus(hangingUpText());
                                     return Wait::pause(3);
                                 },
                                 [this] {
                                     if (!sendHangUp()) return Wait::fail(notSent());
                                     setStatus(waitingNextText());
                                     return Wait::pause(
                                         numberOr(live_.get().phoneHangup, keys::hangup.defaultNumber()));
                                 }});
                return Wait::next();
            }
            sequence_->then(
                {[this] {
                     setStatus(aboutToPageText());
                     return Wait::pause(10);
                 },
                 [this] { return dial(live_.get().pound == 1 ? QStringLiteral("123#") : QStringLiteral("123")); },
                 [this] {
                     setStatus(hangingUpText());
                     return Wait::pause(3);
                 },
                 [this] {
                     if (!sendHangUp()) return Wait::fail(notSent());
                     setStatus(waitingNextText());
                     return Wait::pause(3);
                 }});
            return Wait::next();
        },
    };
    sequence_ = std::make_unique<Sequence>(
        *dialogue_, steps,
        [this] {
            endTest();
            endSequence();
        },
        [this](const QString &reason) { testFailed(reason); });
    testOnLine_ = true;
    sequence_->start();
}

void Engine::testFailed(const QString &reason) {
    appendLog(logLabel(Said::TestFailedLog, said(Said::TestFailedLog).arg(reason)), {u"test-failed"_s});
    setStatus(said(Said::TestFailed).arg(reason));
    hangUp([this] { endTest(); });
}

void Engine::judgeTestLines() {
    while (testLines_->hasLine()) {
        const QByteArray line = testLines_->takeLine();
        const ModemLine::Kind kind = classifyLine(line).kind;
        if (kind == ModemLine::Kind::Empty || kind == ModemLine::Kind::Result) continue;
        if (testWatch_.commands.contains(line)) continue;  // the modem's echo
        testWatch_.heardCall = true;
    }
}

void Engine::endTest() {
    dialogue_->flush();  // what is left is watched too
    testLines_->endLine();
    judgeTestLines();
    const bool heardCall = testWatch_.heardCall && !suspended_;
    testWatch_ = {};
    testLines_->clear();
    setThresholds(1);
    // A call during the test counts from its end, like one that came then.
    if (heardCall) takeCall();
}

}  // namespace klaxor
