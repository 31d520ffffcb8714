#include "modemsource.h"

#include "core/logging.h"
#include "core/said.h"
#include "lines/modem/callerwatch.h"
#include "lines/pageline.h"
#include "modem/lineclassifier.h"
#include "settings/keys.h"
#include "settings/livesettings.h"
#include "settings/modemsetup.h"
#include "settings/store.h"

namespace klaxor {

using namespace Qt::StringLiterals;
using Kind = ModemJob::Kind;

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

ModemSource::ModemSource(Clock &clock, ModemChannel &channel, PageLine &pageLine, SettingsStore &store,
                         LiveSettingsHolder &live, Messages &messages, QObject *parent)
    : CallSource(parent), clock_(clock), channel_(channel), store_(store), live_(live), messages_(messages),
      reconnectTimer_(clock.createTimer(this)),
      probe_(new LivenessProbe(clock, channel,
                               {[this] { return life_ == Life::Running && atRest_ && !testWatch_; },
                                [this](std::unique_ptr<ModemJob> job) { submit(std::move(job)); },
                                [this] { return setupConfigured() ? setupJob(true) : nullptr; },
                                [this] { return live_.settings().line.probeSeconds; },
                                [this] {
                                    if (!live_.settings().line.callerId) return false;
                                    submit(setupJob(false));
                                    return true;
                                }},
                               this)),
      callerWatch_(new CallerWatch(
          clock,
          [this](QByteArrayView line) {
              return classifyLine(line, channel_.personality()).kind == ModemLine::Kind::Ring;
          },
          this)) {
    connect(probe_, &LivenessProbe::silent, this, &ModemSource::silent);
    connect(probe_, &LivenessProbe::answers, this, &ModemSource::answers);
    connect(probe_, &LivenessProbe::heard, this, [this] { startupBox_ = StartupBox::None; });
    // From the event loop: a report in the first bytes comes before the
    // call those bytes start.
    connect(
        callerWatch_, &CallerWatch::callerKnown, this,
        [this](const CallerId &caller) { emit callerKnown(QString::number(calls_), caller); }, Qt::QueuedConnection);
    connect(callerWatch_, &CallerWatch::callerKnown, this, [this] { callerIdHealth_.reported(); });
    connect(callerWatch_, &CallerWatch::notACall, this, [this] { emit notACall(QString::number(calls_)); });
    connect(callerWatch_, &CallerWatch::callEnded, this, &ModemSource::watchEnded);
    connect(&channel_, &ModemChannel::lineHeard, this, &ModemSource::lineHeard);
    connect(&channel_, &ModemChannel::lost, this, [this] { portDown(PortTrouble::Lost); });
    connect(&channel_, &ModemChannel::opened, this, &ModemSource::portUp);
    // From the event loop: the port opens inside start-up and the dialog's
    // OK, which save the settings only after it.
    connect(&channel_, &ModemChannel::opened, this, &ModemSource::opened, Qt::QueuedConnection);
    // Queued: a port change closes the old port before it opens the new one.
    connect(
        &channel_, &ModemChannel::closed, this,
        [this] {
            if (!channel_.isOpen()) portDown(PortTrouble::Closed);
        },
        Qt::QueuedConnection);
    connect(reconnectTimer_, &Timer::timeout, this, &ModemSource::reconnect);
    // The test's watch runs from its first dial until its hang-up is done.
    connect(&pageLine, &PageLine::stepped, this, [this](PageLine::Step step) {
        if (step == PageLine::Step::Dialling && channel_.running() == Kind::Test) testWatch_ = TestWatch{};
    });
    connect(&pageLine, &PageLine::finished, this, [this](const PageResult &result) {
        if (result.ok()) testEnded();
    });
    connect(&pageLine, &PageLine::freed, this, &ModemSource::testEnded);
}

ModemSource::~ModemSource() = default;

Phrase ModemSource::name() const {
    return Phrase::translated("klaxor::Engine", QT_TRANSLATE_NOOP("klaxor::Engine", "COM%1 (%2)"))
        .arg(channel_.portNumber())
        .arg(channel_.devicePath());
}

bool ModemSource::reconnecting() const { return reconnectTimer_->isActive(); }

void ModemSource::setHealth(Health health, const Phrase &why) {
    health_ = health;
    why_ = why;
    emit healthChanged(health);
}

// ---- The link ----

void ModemSource::start() {
    if (life_ != Life::Running) return;
    const std::optional<double> comm = numberFrom(store_.read(keys::comm.key()));
    // A 16-bit port number; anything wider must not wrap round to a real
    // port. One not taken leaves the port the component had.
    if (comm && qAbs(*comm) <= 32767) channel_.setPortNumber(int(wholeNumber(*comm)));
    applyStoredRate();
    // Only a port that does not open, or a modem that does not answer
    // (the first probe), gets the box: a port number not taken is no
    // reason while the port it leaves opens and its modem answers.
    if (channel_.open()) {
        startupBox_ = StartupBox::OnSilence;
        return;
    }
    portDown(PortTrouble::CannotOpen);
}

void ModemSource::stop() {
    if (life_ == Life::Stopped) return;
    life_ = Life::Stopped;
    probe_->stop();
    reconnectTimer_->stop();
    const QList<ModemJobHandle> jobs = jobs_;
    for (ModemJobHandle job : jobs) job.cancel();
    channel_.close();
}

int ModemSource::portNumber() const { return channel_.portNumber(); }

QString ModemSource::devicePath() const { return channel_.devicePath(); }

QString ModemSource::mappedDevice(int port) const { return channel_.mappedDevice(port); }

bool ModemSource::switchPort(int port, const QString &device) { return channel_.switchTo(port, device); }

bool ModemSource::setBaudRate(const QString &rate) { return channel_.setBaudRate(rate); }

void ModemSource::portDown(PortTrouble trouble) {
    if (life_ != Life::Running) return;  // closed on the way out, and kept so
    startupBox_ = StartupBox::None;
    // One log line each time it goes; a silent modem's port going is news.
    const bool wasSilent = probe_->portDown();
    if (health_ != Health::Up && health_ != Health::Starting && !wasSilent) return;
    const Phrase port = name();
    Phrase logText;
    Phrase why;
    switch (trouble) {
    case PortTrouble::CannotOpen: logText = why = cannotOpenText(); break;
    case PortTrouble::Closed: logText = why = said(Said::NotListeningClosed).arg(port); break;
    case PortTrouble::Lost:
        // The job on the line has failed already through the channel.
        why = said(Said::NotListeningLost).arg(port);
        logText = said(Said::ModemLost).arg(port);
        break;
    }
    namesHolder_ = trouble == PortTrouble::CannotOpen && channel_.holder();
    say(logLabel(Said::ModemLost, logText), u"modem-lost"_s);
    reconnectTimer_->start(kReconnectMs);
    setHealth(trouble == PortTrouble::Lost ? Health::Lost : Health::Down, why);
}

void ModemSource::portUp() {
    // Whoever opened it, the retrying is over.
    reconnectTimer_->stop();
    if (health_ == Health::Starting) {
        setHealth(Health::Up, {});
        return;
    }
    // A silent modem's port reopened on purpose: only an answer ends that.
    if (health_ == Health::Up || health_ == Health::Silent || probe_->silence() != LivenessProbe::Silence::Answers)
        return;
    say(logLabel(Said::Listening, said(Said::Listening).arg(name())), u"modem-back"_s);
    setHealth(Health::Up, {});
}

void ModemSource::reconnect() {
    if (life_ != Life::Running) return;
    if (channel_.isOpen()) return portUp();
    applyStoredRate();
    if (!channel_.open()) showHolder();  // opened() ends the retrying
}

void ModemSource::applyStoredRate() {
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

Phrase ModemSource::cannotOpenText() const {
    const Phrase port = name();
    if (const std::optional<PortHolder> holder = channel_.holder()) {
        if (holder->name.isEmpty()) return said(Said::NotListeningInUse).arg(port).arg(holder->pid);
        return said(Said::NotListeningInUseBy).arg(port, holder->name).arg(holder->pid);
    }
    return said(Said::NotListeningCannotOpen).arg(port);
}

void ModemSource::showHolder() {
    // A port that is merely missing keeps the text it went down with.
    if (!channel_.holder() && !namesHolder_) return;
    const Phrase text = cannotOpenText();
    namesHolder_ = channel_.holder().has_value();
    if (text == why_) return;
    setHealth(health_, text);
}

// ---- Set-up ----

bool ModemSource::setupConfigured() const {
    // What was saved is what the modem gets.
    return !live_.settings().line.modemInit.isEmpty() || live_.settings().line.callerId;
}

void ModemSource::opened() {
    if (life_ != Life::Running || !channel_.isOpen()) return;
    if (setupConfigured() && !channel_.isQueued(Kind::Setup)) submit(setupJob(true));
    // A port that opens says nothing of a modem behind it: asked once set up.
    probe_->opened();
    if (live_.settings().line.probeSeconds <= 0) startupBox_ = StartupBox::None;
}

std::unique_ptr<ModemJob> ModemSource::setupJob(bool withInit) {
    const QString init = withInit ? live_.settings().line.modemInit : QString();
    const bool callerId = live_.settings().line.callerId;
    auto job = std::make_unique<ModemJob>(
        // The modem answers now, whatever an earlier port or try said.
        Kind::Setup, QList<ModemJob::Step>{}, [this] { emit troubled({}); },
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
                say(logLabel(Said::SetupNotSent, said(Said::SetupNotSent).arg(ruleName(check))), u"setup-failed"_s);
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
            say(logLabel(Said::CallerIdUnsupported), u"callerid-unsupported"_s);
            return Wait::next();
        });
    }
    j->then(steps);
    return job;
}

void ModemSource::setupFailed(const Outcome &outcome) {
    // A port given up on: the next one gets its own set-up.
    if (outcome.end == Outcome::End::Switched || outcome.end == Outcome::End::Closed ||
        outcome.end == Outcome::End::Cancelled)
        return;
    const Phrase reason = outcome.reason();
    say(logLabel(Said::SetupFailedLog, said(Said::SetupFailedLog).arg(reason)), u"setup-failed"_s);
    emit troubled(said(Said::SetupFailed).arg(reason));
}

void ModemSource::submit(std::unique_ptr<ModemJob> job) {
    jobs_.removeIf([](const ModemJobHandle &h) { return h.ended(); });
    jobs_.append(channel_.enqueue(std::move(job)));
}

// ---- Health ----

void ModemSource::setAtRest(bool atRest) {
    if (atRest == atRest_) return;
    atRest_ = atRest;
    if (atRest) probe_->later();
}

void ModemSource::enabled() {
    // What came while suspended was not listened to, and is no call now.
    if (channel_.running() == Kind::None) channel_.flush();
    probe_->later();
}

void ModemSource::answers() {
    say(logLabel(Said::ModemAnswers, said(Said::ModemAnswers).arg(name())), u"modem-back"_s);
    setHealth(Health::Up, {});
}

void ModemSource::silent() {
    const QString port = name();
    say(logLabel(Said::ModemSilent, said(Said::ModemSilent).arg(port)), u"modem-silent"_s);
    // At start-up the modem's silence gets the box a port that does not open gets.
    if (std::exchange(startupBox_, StartupBox::None) == StartupBox::OnSilence)
        messages_.show({texts::notResponding(), texts::title(), Message::Exclamation});
    namesHolder_ = false;
    setHealth(Health::Silent, said(Said::NotListeningSilent).arg(port));
}

void ModemSource::watchEnded() {
    emit callEnded(QString::number(calls_));
    if (!callerIdHealth_.callEnded() || !live_.settings().line.callerId) return;
    say(logLabel(Said::CallerIdStopped));
    probe_->resendCallerIdLater();
}

// ---- The call watch ----

void ModemSource::lineHeard(const QByteArray &line, ModemJob::Kind during, bool unended) {
    // A cellular modem's status reports ("+CREG: 1", "SMS Ready") are never a call.
    const ModemLine heard = classifyLine(line, channel_.personality());
    if (heard.kind == ModemLine::Kind::Empty || heard.kind == ModemLine::Kind::Info) return;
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
    } else if (heard.kind == ModemLine::Kind::Ring && !heeded_) {
        // Without caller ID the watch groups only the rings of a call not
        // heeded, to know when it ends; it wakes the program for no other.
        callerWatch_->ringHeard();
    }
    // A call in grace or while paging leaves no trace, nor one while
    // suspended or counting down (unless enabled since).
    if (heeded_) judgeCallLine(line);
}

void ModemSource::judgeCallLine(const QByteArray &line) {
    if (classifyLine(line, channel_.personality()).kind == ModemLine::Kind::Result) {
        // A probe's late answer: a slow modem would log this every time.
        if (probe_->lateAnswer()) return;
        // A late or unasked-for answer: taken for a call, it would page,
        // and the answer to that page's hang-up would page again.
        say(logLabel(Said::NotACall, said(Said::NotACall).arg(QString::fromLatin1(line))), u"not-a-call"_s);
        return;
    }
    // A ring, noise, anything unknown: when in doubt, page.
    callBegins();
}

void ModemSource::callBegins() {
    if (life_ != Life::Running) return;
    emit callBegan(QString::number(++calls_));
}

void ModemSource::judgeNow() {
    if (channel_.running() == Kind::None && heeded_) channel_.endLine();
}

bool ModemSource::callGoingOn() {
    // Without caller ID the watch learns of the call now, if it rang of late.
    if (!callerWatch_->inCall() && probe_->callLineWithin(CallerWatch::kCallGapMs)) callerWatch_->ringHeard();
    return callerWatch_->inCall();
}

void ModemSource::testEnded() {
    if (!testWatch_) return;
    // What is left is watched too.
    channel_.endLine();
    const bool heardCall = testWatch_->heardCall;
    testWatch_.reset();
    // A call during the test counts from its end, like one that came then.
    if (heardCall) callBegins();
    probe_->later();
}

}  // namespace klaxor
