#include "modemchannel.h"

#include "core/logging.h"
#include "core/said.h"
#include "modem/linereader.h"
#include "modem/modemport.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace klaxor {

using namespace Qt::StringLiterals;

Phrase Outcome::reason() const {
    switch (end) {
    case End::Ok: break;
    case End::Result: return Phrase(ModemLine{ModemLine::Kind::Result, code, false}.word());
    case End::NoReply: return said(Said::NoReply);
    case End::NotSent: return said(Said::ModemNotResponding);
    case End::Lost: return said(Said::ModemLostReason);
    case End::Closed: return said(Said::PortClosed);
    case End::Switched: return said(Said::PortChanged);
    case End::InvalidNumber: return said(Said::InvalidNumber);
    case End::Cancelled: break;
    }
    return {};
}

Wait Wait::ok(qint64 timeoutMs) {
    Wait w;
    w.kind = Ok;
    w.timeoutMs = timeoutMs;
    return w;
}

Wait Wait::okAnyway(qint64 timeoutMs) {
    Wait w = ok(timeoutMs);
    w.anyEndGoesOn = true;
    return w;
}

Wait Wait::okLine(qint64 timeoutMs, bool failureGoesOn) {
    Wait w;
    w.kind = OkLine;
    w.timeoutMs = timeoutMs;
    w.failureGoesOn = failureGoesOn;
    return w;
}

Wait Wait::pause(double seconds) {
    Wait w;
    w.kind = Pause;
    w.seconds = seconds;
    return w;
}

Wait Wait::hangUp(double seconds) {
    Wait w;
    w.kind = HangUp;
    w.seconds = seconds;
    return w;
}

Wait Wait::fail(Outcome why) {
    Wait w;
    w.kind = Fail;
    w.failure = why;
    return w;
}

ModemJob::ModemJob(Kind kind, QList<Step> steps, std::function<void()> finished,
                   std::function<void(const Outcome &)> failed)
    : kind_(kind), steps_(std::move(steps)), finished_(std::move(finished)), failed_(std::move(failed)) {}

void ModemJobHandle::cancel() {
    if (channel_) channel_->cancel(id_);
}

bool ModemJobHandle::ended() const { return !channel_ || channel_->ended(id_); }

bool ModemJobHandle::running() const { return channel_ && channel_->isRunning(id_); }

QString jobName(ModemJob::Kind kind) {
    switch (kind) {
    case ModemJob::Kind::None: break;
    case ModemJob::Kind::Setup: return u"set-up"_s;
    case ModemJob::Kind::Page: return u"page"_s;
    case ModemJob::Kind::Test: return u"test"_s;
    case ModemJob::Kind::HangUp: return u"hang-up"_s;
    case ModemJob::Kind::Release: return u"release"_s;
    case ModemJob::Kind::Probe: return u"probe"_s;
    }
    return u"none"_s;
}

namespace {

// Printable ASCII as it is, line ends as \r and \n, any other byte as \xHH.
QString shown(QByteArrayView bytes) {
    QString out;
    for (const char c : bytes) {
        // char may be signed, so the byte is made unsigned before the range test and the hex: 0xe9
        // shows as \xe9, not as a negative number.
        const auto b = quint8(c);
        if (c == '\r')
            out += u"\\r"_s;
        else if (c == '\n')
            out += u"\\n"_s;
        else if (b < 0x20 || b > 0x7e)
            out += u"\\x%1"_s.arg(b, 2, 16, QLatin1Char('0'));
        else
            out += QLatin1Char(c);
    }
    return out;
}

// How a trace names an outcome.
QString endName(const Outcome &outcome) {
    switch (outcome.end) {
    case Outcome::End::Ok: return u"ok"_s;
    case Outcome::End::Cancelled: return u"cancelled"_s;
    default: return outcome.reason().source();
    }
}

}  // namespace

ModemChannel::ModemChannel(Clock &clock, ModemPort &port, QObject *parent)
    : QObject(parent), clock_(clock), port_(port), lines_(new LineReader(&clock, this)),
      waitTimer_(clock.createTimer(this)), pauseTimer_(clock.createTimer(this)), writeTimer_(clock.createTimer(this)),
      reopenTimer_(clock.createTimer(this)) {
    for (Timer *t : {waitTimer_, pauseTimer_, writeTimer_, reopenTimer_}) t->setSingleShot(true);
    connect(reopenTimer_, &Timer::timeout, this, [this] {
        closing_ = Closing::No;
        qCDebug(lcModem).noquote() << u"reopening %1"_s.arg(port_.devicePath());
        if (!port_.open()) emit closed();
        startNext();  // or, closed, fail what waited for it
    });
    connect(waitTimer_, &Timer::timeout, this, [this] {
        switch (wait_) {
        case Wait::Ok:
        case Wait::OkLine: return endWait(Outcome::failed(Outcome::End::NoReply));
        case Wait::Pause: return endWait({});
        case Wait::HangUp: return hangUpNotConfirmed();
        case Wait::None:
        case Wait::Fail: break;
        }
    });
    connect(pauseTimer_, &Timer::timeout, this, [this] {
        hangUpPaused_ = true;
        settleHangUp();
    });
    connect(writeTimer_, &Timer::timeout, this, [this] {
        qCDebug(lcModem).noquote() << u"write of %1 bytes not reported done"_s.arg(unwritten_);
        unwritten_ = 0;
        failRunning(Outcome::End::NotSent);
    });
    connect(&port_, &ModemPort::bytesReceived, this, &ModemChannel::onBytes);
    connect(&port_, &ModemPort::written, this, &ModemChannel::onWritten);
    connect(lines_, &LineReader::lineTimedOut, this, [this] { takeLines(true); });
    connect(&port_, &ModemPort::opened, this, [this] {
        qCDebug(lcModem).noquote() << u"opened %1"_s.arg(port_.devicePath());
        payHangUp();
        emit opened();
    });
    connect(&port_, &ModemPort::closed, this, [this] {
        unwritten_ = 0;
        writeTimer_->stop();
        // Closing to drop DTR is a hang-up of its own.
        if (closing_ == Closing::Reopen) lineMaybeHeld_ = false;
        portGone();
        if (closing_ == Closing::Reopen) return;
        qCDebug(lcModem).noquote() << u"closed %1"_s.arg(port_.devicePath());
        // A switch has failed its jobs already, with its own reason.
        if (closing_ == Closing::No) failAll(Outcome::End::Closed, Outcome::End::Closed);
        emit closed();
    });
    connect(&port_, &ModemPort::lost, this, [this](const QString &why) {
        qCDebug(lcModem).noquote() << u"lost %1: %2"_s.arg(port_.devicePath(), why);
        unwritten_ = 0;
        writeTimer_->stop();
        lines_->clear();
        portGone();
        // The job on the line lost the modem; the ones waiting never met
        // it, and find the port closed.
        failAll(Outcome::End::Lost, Outcome::End::Closed);
        emit lost(why);
    });
}

ModemChannel::~ModemChannel() = default;

void ModemChannel::portGone() {
    lineHeld_ = false;
    if (std::exchange(lineMaybeHeld_, false)) hangUpOwed_ = true;
}

void ModemChannel::payHangUp() {
    if (!std::exchange(hangUpOwed_, false)) return;
    qCDebug(lcModem).noquote() << u"a call may be held on %1: hanging up first"_s.arg(port_.devicePath());
    const ModemJob::Step step = [this] {
        if (!send("ATH;")) return Wait::fail(Outcome::failed(Outcome::End::NotSent));
        return Wait::hangUp(0);
    };
    // At the front: before the set-up, a retried page or anything queued.
    enqueue(std::make_unique<ModemJob>(ModemJob::Kind::HangUp, QList<ModemJob::Step>{step}, nullptr, nullptr));
}

// ---- The port ----

bool ModemChannel::open() { return port_.open(); }

void ModemChannel::reopenAfter(qint64 ms) {
    if (!port_.isOpen() || closing_ != Closing::No) return;
    qCDebug(lcModem).noquote() << u"closing %1 to reset the modem"_s.arg(port_.devicePath());
    // Reopening first: the jobs waiting wait for the port, not start on the old one.
    closing_ = Closing::Reopen;
    failRunning(Outcome::End::Closed);
    lines_->clear();
    port_.close();
    reopenTimer_->start(ms);
}

void ModemChannel::close() {
    const bool reopening = closing_ == Closing::Reopen;
    if (reopening) {
        reopenTimer_->stop();
        closing_ = Closing::No;
    }
    lines_->clear();
    port_.close();
    // Closed already for the reopen: what waited for it fails now.
    if (reopening) startNext();
}

bool ModemChannel::isOpen() const { return port_.isOpen(); }

bool ModemChannel::setPortNumber(int n) { return port_.setPortNumber(n); }

bool ModemChannel::setBaudRate(const QString &rate) { return port_.setBaudRate(rate); }

int ModemChannel::portNumber() const { return port_.portNumber(); }

QString ModemChannel::devicePath() const { return port_.devicePath(); }

QString ModemChannel::mappedDevice(int n) const { return port_.mappedDevice(n); }

std::optional<PortHolder> ModemChannel::holder() const { return port_.holder(); }

void ModemChannel::setThresholds(int v) {
    port_.setReceiveThreshold(v);
    port_.setSendThreshold(v);
}

int ModemChannel::receiveThreshold() const { return port_.receiveThreshold(); }

bool ModemChannel::switchTo(int n, const QString &device) {
    const int old = port_.portNumber();
    const QString oldDevice = port_.chosenDevice();
    qCDebug(lcModem).noquote() << u"switching from %1 to port %2 on %3"_s.arg(port_.devicePath()).arg(n).arg(device);
    reopenTimer_->stop();
    closing_ = Closing::Switch;
    // Everything for the old port fails; the new port gets its own set-up
    // when it opens.
    failAll(Outcome::End::Switched, Outcome::End::Switched);
    lines_->clear();
    port_.close();
    // The mapping's own device is left to the mapping; an empty path is no device.
    bool ok = port_.setPortNumber(n, device == port_.mappedDevice(n) ? QString() : device);
    if (ok && (device.isEmpty() || !port_.open())) ok = false;
    if (!ok) port_.setPortNumber(old, oldDevice);
    closing_ = Closing::No;
    startNext();
    return ok;
}

// ---- Reading ----

void ModemChannel::onBytes() {
    if (!port_.isOpen()) return;
    const QByteArray bytes = port_.readAll();
    if (bytes.isEmpty()) return;
    // Ended lines are routed first, as they came first; only then is the unended rest searched for
    // "OK".
    lines_->append(bytes);
    takeLines(false);
    checkPartial();
}

void ModemChannel::takeLines(bool byTime) {
    while (lines_->hasLine()) {
        // The line is taken out before it is routed, because routing can end a wait and run a step
        // that calls flush(), which empties the reader under this loop.
        const QByteArray line = lines_->takeLine();
        trace("<--", line, byTime);
        route(line, byTime);
    }
}

void ModemChannel::route(const QByteArray &line, bool byTime) {
    const ModemLine heard = classifyLine(line);
    // A line made whole by time is no reply: a modem ends its codes.
    if (wait_ == Wait::Ok || wait_ == Wait::OkLine) {
        // Wait::Ok accepts the letters anywhere, so "CONNECT OK" counts, even when cut by time.
        // Wait::OkLine needs the code alone on an ended line. The digit form satisfies neither.
        const bool ok =
            wait_ == Wait::Ok ? line.contains("OK") : !byTime && heard.code == ModemLine::Code::Ok && !heard.numeric;
        if (ok) return endWait({});
        if (!byTime && heard.isFailure() && !heard.numeric) return endWait(Outcome::result(heard.code));
    } else if (wait_ == Wait::HangUp && !hangUpSettled_ && !byTime && !heard.numeric) {
        if (heard.code == ModemLine::Code::Ok) return hangUpConfirmed();
        if (heard.code == ModemLine::Code::Error) return hangUpNotConfirmed();
    }
    // The modem's echo of the last job's commands.
    if (sent_.contains(line)) return;
    // A result code between a job's waits counts for its next wait, as a
    // modem's answer may come late.
    if (running_ && !awaitingReply() && wait_ != Wait::HangUp && heard.kind == ModemLine::Kind::Result) {
        early_.append(line);
        return;
    }
    emit lineHeard(line, running(), byTime);
}

void ModemChannel::checkPartial() {
    // Ending the wait leaves the bytes in the reader, so the same "OK" also counts for a following
    // Wait::Ok unless a step calls flush() first.
    if (wait_ == Wait::Ok && lines_->partial().contains("OK")) endWait({});
}

void ModemChannel::flush() {
    const QByteArray bytes = port_.isOpen() ? port_.readAll() : QByteArray();
    lines_->append(bytes);
    // Makes the unended rest a line so that it is traced too. It also sets the reader to skip up
    // to the next line end, which the clear() below undoes; without that the start of the next
    // reply would be lost.
    lines_->endLine();
    while (lines_->hasLine()) trace("<--", lines_->takeLine(), false);
    lines_->clear();
    early_.clear();
    port_.discardInput();
}

void ModemChannel::endLine() {
    // Lines with a proper end are routed first, as ended ones. Only the rest is then marked as
    // cut, and so cannot satisfy Wait::OkLine.
    onBytes();
    lines_->endLine();
    takeLines(true);
}

qsizetype ModemChannel::maxLine() { return LineReader::kMaxLine; }

qsizetype ModemChannel::held() const { return lines_->partial().size(); }

// ---- Writing ----

bool ModemChannel::send(const QByteArray &command) {
    const QByteArray bytes = command + '\r';
    trace("-->", bytes);
    sent_.append(command);
    // Sent or not, nothing more can be done for the line.
    if (command.startsWith("ATH")) lineHeld_ = false;
    if (!port_.isOpen()) return false;
    unwritten_ += bytes.size();
    if (!writeTimer_->isActive()) writeTimer_->start(kWriteMs);
    if (!port_.write(bytes)) {
        unwritten_ = qMax<qint64>(0, unwritten_ - bytes.size());
        if (unwritten_ == 0) writeTimer_->stop();
        return false;
    }
    if (command.startsWith("ATD")) lineHeld_ = lineMaybeHeld_ = true;
    return true;
}

void ModemChannel::onWritten(qint64 bytes) {
    unwritten_ -= bytes;
    if (unwritten_ > 0) return;
    // A report for a write already given up can take the count below zero, which would hide bytes
    // of the next send.
    unwritten_ = 0;
    writeTimer_->stop();
}

// ---- Waits ----

qint64 ModemChannel::pauseMs(double seconds, const Clock &clock) {
    if (!(seconds > 0)) return clock.strictlyAfter(0);  // also NaN: the first moment that time has passed
    const double ms = std::floor(seconds * 1000.0);
    // Tested before the cast, as a huge or infinite value does not fit an integer. Below this
    // bound the + 1 that follows still fits an int.
    if (ms >= double(INT_MAX - 1)) return INT_MAX;
    // A fraction of a millisecond is passed at the next whole one on any clock.
    return ms < seconds * 1000.0 ? qint64(ms) + 1 : clock.strictlyAfter(qint64(ms));
}

namespace {
// The first whole, ended line of the reply that test accepts.
std::optional<ModemLine> lineWhere(const QByteArray &reply, const std::function<bool(const ModemLine &)> &test) {
    // In "\r\nOK\r\n" the two leading line ends give empty lines and the third gives "OK". Text
    // after the last line end is never tested, as it may still grow.
    qsizetype start = 0;
    for (qsizetype i = 0; i < reply.size(); ++i) {
        if (reply[i] != '\r' && reply[i] != '\n') continue;
        const ModemLine line = classifyLine(QByteArrayView(reply).sliced(start, i - start));
        if (test(line)) return line;
        start = i + 1;
    }
    return std::nullopt;
}
}  // namespace

QString ModemChannel::failureIn(const QByteArray &reply) {
    // Digit forms are not failures here, as "0" is no "OK" to the wait: a
    // modem set to digits is found out by the time-out, the same for all.
    const auto line = lineWhere(reply, [](const ModemLine &l) { return l.isFailure() && !l.numeric; });
    return line ? line->word() : QString();
}

bool ModemChannel::okLineIn(const QByteArray &reply) {
    return lineWhere(reply, [](const ModemLine &l) { return l.code == ModemLine::Code::Ok && !l.numeric; }).has_value();
}

void ModemChannel::beginWait(Wait::Kind kind, std::function<void(const Outcome &)> done, qint64 ms) {
    // An earlier wait is dropped without its callback being called.
    cancelWait();
    wait_ = kind;
    done_ = std::move(done);
    waitTimer_->start(ms);
}

void ModemChannel::awaitOk(std::function<void(const Outcome &)> done, qint64 timeoutMs) {
    beginWait(Wait::Ok, std::move(done), timeoutMs);
    // A reply already half come counts, looked at from the event loop so
    // the caller never sees its callback run inside this call.
    const quint64 id = waitId_;
    QMetaObject::invokeMethod(
        this,
        [this, id] {
            // The wait this look was queued for may have ended or been replaced by now;
            // cancelWait() raises waitId_ each time, so an old look does nothing.
            if (id != waitId_) return;
            takeEarly();
            checkPartial();
        },
        Qt::QueuedConnection);
}

void ModemChannel::awaitOkLine(std::function<void(const Outcome &)> done, qint64 timeoutMs) {
    beginWait(Wait::OkLine, std::move(done), timeoutMs);
    const quint64 id = waitId_;
    QMetaObject::invokeMethod(
        this,
        [this, id] {
            if (id == waitId_) takeEarly();
        },
        Qt::QueuedConnection);
}

// Stored codes go through route() in the order they came until one ends the wait; the rest stay
// for the job's next wait. While a reply is awaited route() does not store codes, so the loop
// cannot feed itself.
void ModemChannel::takeEarly() {
    while (!early_.isEmpty() && awaitingReply()) route(early_.takeFirst(), false);
}

void ModemChannel::pause(double seconds, std::function<void(const Outcome &)> done) {
    beginWait(Wait::Pause, std::move(done), pauseMs(seconds, clock_));
}

void ModemChannel::cancelWait() {
    waitTimer_->stop();
    pauseTimer_->stop();
    wait_ = Wait::None;
    done_ = nullptr;
    // Makes any look still queued by awaitOk() or awaitOkLine() out of date.
    ++waitId_;
}

void ModemChannel::endWait(Outcome outcome) {
    if (wait_ == Wait::None) return;
    // Taken out first because cancelWait() clears done_, and called last because it may begin the
    // next wait, which a later cancelWait() would destroy.
    auto done = std::move(done_);
    cancelWait();
    if (done) done(outcome);
}

void ModemChannel::hangUpConfirmed() {
    hangUpSettled_ = true;
    lineMaybeHeld_ = false;
    waitTimer_->stop();
    settleHangUp();
}

void ModemChannel::hangUpNotConfirmed() {
    waitTimer_->stop();
    if (++hangUpMisses_ == 1) {
        emit hangUpUnconfirmed(false);
        if (wait_ != Wait::HangUp) return;  // a listener ended it
        if (send("ATH;")) {
            waitTimer_->start(kHangUpReplyMs);
            return;
        }
    }
    // Closing the port drops DTR, which a modem takes as the end of the call.
    qCDebug(lcModem).noquote() << u"reopening %1 to drop the line"_s.arg(port_.devicePath());
    closing_ = Closing::Reopen;
    lines_->clear();
    port_.close();
    closing_ = Closing::No;
    lineHeld_ = lineMaybeHeld_ = false;
    emit hangUpUnconfirmed(true);
    if (!port_.open()) emit closed();
    if (wait_ != Wait::HangUp) return;
    hangUpSettled_ = true;
    settleHangUp();
}

void ModemChannel::settleHangUp() {
    // Pause and answer may come in either order, and the later one ends the wait. For a 3 s pause,
    // an "OK" after 1 s ends it at 3 s; without any answer the reopen at about 4 s does.
    if (hangUpPaused_ && hangUpSettled_) endWait({});
}

// ---- Jobs ----

ModemJobHandle ModemChannel::enqueue(std::unique_ptr<ModemJob> job) {
    job->id_ = ++lastJobId_;
    const ModemJobHandle handle(this, job->id_);
    qCDebug(lcModem).noquote() << u"queued %1"_s.arg(jobName(job->kind()));
    if (job->kind() == ModemJob::Kind::Release || job->kind() == ModemJob::Kind::HangUp)
        queue_.push_front(std::move(job));
    else
        queue_.push_back(std::move(job));
    startNext();
    return handle;
}

void ModemChannel::cancel(quint64 id) {
    if (isRunning(id)) return endJob(Outcome::failed(Outcome::End::Cancelled));
    const auto it = std::find_if(queue_.begin(), queue_.end(), [id](const auto &job) { return job->id_ == id; });
    if (it == queue_.end()) return;  // ended already: it stays as it ended
    std::unique_ptr<ModemJob> job = std::move(*it);
    queue_.erase(it);
    tellUnrun(std::move(job), Outcome::failed(Outcome::End::Cancelled));
}

bool ModemChannel::ended(quint64 id) const {
    if (isRunning(id)) return false;
    return std::none_of(queue_.begin(), queue_.end(), [id](const auto &job) { return job->id_ == id; });
}

void ModemChannel::tellUnrun(std::unique_ptr<ModemJob> job, const Outcome &outcome) {
    qCDebug(lcModem).noquote() << u"%1 ends unrun: %2"_s.arg(jobName(job->kind()), endName(outcome));
    if (job->failed_) job->failed_(outcome);
}

void ModemChannel::failAll(Outcome::End running, Outcome::End waiting) {
    std::deque<std::unique_ptr<ModemJob>> jobs = std::exchange(queue_, {});
    failRunning(running);
    for (auto &job : jobs) tellUnrun(std::move(job), Outcome::failed(waiting));
}

bool ModemChannel::isQueued(ModemJob::Kind kind) const {
    return std::any_of(queue_.begin(), queue_.end(), [kind](const auto &job) { return job->kind() == kind; });
}

void ModemChannel::startNext() {
    if (running_ || ending_ != ModemJob::Kind::None || queue_.empty() || closing_ != Closing::No) return;
    // No job runs on a closed port: each fails as asked for.
    if (!port_.isOpen()) return failAll(Outcome::End::Closed, Outcome::End::Closed);
    running_ = std::move(queue_.front());
    queue_.pop_front();
    sent_.clear();
    early_.clear();
    // A job's replies may come slowly, a byte at a time: no line is cut
    // short by time while one runs.
    lines_->setTimed(false);
    qCDebug(lcModem).noquote() << u"%1 begins"_s.arg(jobName(running_->kind()));
    emit jobStarted(running_->kind());
    runJob();
}

void ModemChannel::runJob() {
    while (running_) {
        ModemJob *job = running_.get();
        if (job->next_ >= job->steps_.size()) return endJob({});
        // A copy: the step may add steps, which can move the list.
        const ModemJob::Step step = job->steps_[job->next_++];
        const Wait w = step();
        if (running_.get() != job) return;  // the step ended or dropped it
        const bool goesOn = w.failureGoesOn;
        const bool anyGoesOn = w.anyEndGoesOn;
        const auto resume = [this, job, goesOn, anyGoesOn](const Outcome &o) {
            if (running_.get() != job) return;
            job->lastOk_ = o.ok();
            // Only a refusal: no reply is the modem's silence, the probe's to judge.
            const bool refused = o.code == ModemLine::Code::Error;
            if (o.ok() || anyGoesOn || (goesOn && refused))
                runJob();
            else
                endJob(o);
        };
        switch (w.kind) {
        case Wait::None: continue;
        case Wait::Fail: return endJob(w.failure);
        case Wait::Ok: return awaitOk(resume, w.timeoutMs);
        case Wait::OkLine: return awaitOkLine(resume, w.timeoutMs);
        case Wait::Pause: return pause(w.seconds, resume);
        case Wait::HangUp:
            beginWait(Wait::HangUp, resume, kHangUpReplyMs);
            hangUpPaused_ = !(w.seconds > 0);
            hangUpSettled_ = false;
            hangUpMisses_ = 0;
            if (!hangUpPaused_) pauseTimer_->start(pauseMs(w.seconds, clock_));
            return;
        }
    }
}

void ModemChannel::endJob(const Outcome &outcome) {
    if (!running_) return;
    cancelWait();
    // Called back while still the running job: what its callback reads is its own.
    std::unique_ptr<ModemJob> job = std::move(running_);
    running_ = nullptr;
    early_.clear();
    const ModemJob::Kind kind = job->kind();
    qCDebug(lcModem).noquote() << u"%1 ends: %2"_s.arg(jobName(kind), endName(outcome));
    ending_ = kind;
    if (outcome.ok()) {
        if (job->finished_) job->finished_();
    } else if (job->failed_) {
        job->failed_(outcome);
    }
    ending_ = ModemJob::Kind::None;
    emit jobEnded(kind, outcome.ok());
    if (!running_) lines_->setTimed(true);
    startNext();
}

void ModemChannel::failRunning(Outcome::End why) {
    // Without a running job there is nobody to tell, so callers need not check first.
    if (running_) endJob(Outcome::failed(why));
}

void ModemChannel::trace(const char *arrow, QByteArrayView bytes, bool byTime) const {
    // Spares the formatting of each line when nobody reads the trace.
    if (!lcModem().isDebugEnabled()) return;
    QString text = QLatin1StringView(arrow) + QLatin1Char(' ') + shown(bytes);
    if (byTime) text += u"   (no line end: made whole)"_s;
    qCDebug(lcModem).noquote() << text;
}

}  // namespace klaxor
